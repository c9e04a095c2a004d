#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// QML access to the design components' geometry (ArcGauge, ChartGeometry, ShapePaths):
/// the components bind to these functions and only draw what they return. Angles are
/// degrees in screen space, 0° at 3 o'clock growing clockwise. Stateless; GUI thread.
class DesignGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DesignGeometry(QObject* parent = nullptr);

    Q_INVOKABLE double arcProgress(double value, const QList<double>& ladder, bool isIdle) const;
    Q_INVOKABLE double arcNeedleAngle(double progress, double startAngle, double totalSweep) const;
    /// Ticks as objects { angle, isMajor }.
    Q_INVOKABLE QVariantList arcTickItems(int stopCount, double startAngle, double totalSweep,
                                          int minorPerSegment) const;
    /// Labels as objects { angle, text }.
    Q_INVOKABLE QVariantList arcLabelItems(const QList<double>& ladder, double startAngle, double totalSweep) const;

    Q_INVOKABLE double clampUnit(double fraction) const;
    Q_INVOKABLE double ringOverlayRotation(double value) const;
    Q_INVOKABLE double barFillWidth(double fraction, double width) const;
    /// Sparkline points as a list of points (where the latest value's dot goes).
    Q_INVOKABLE QVariantList sparklinePoints(const QList<double>& values, double width, double height) const;

    /// SVG path data of a rounded rectangle.
    Q_INVOKABLE QString roundedRectPath(double x, double y, double width, double height, double radius) const;
};

}  // namespace ZelkorPro
