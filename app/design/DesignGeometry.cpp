/*
 * Adapts the free functions of ArcGauge, ChartGeometry and ShapePaths to methods of a QObject that
 * speak in Qt types. The numeric rules stay in those functions; the work here is converting
 * arguments on the way in and results on the way out. Lists arrive as QList and leave as
 * QVariantList, holding either points or small maps with string keys. The methods use no state of
 * the object, so they can be called in any order.
 */
#include "DesignGeometry.hpp"

#include "ArcGaugeGeometry.hpp"
#include "ChartGeometry.hpp"
#include "ShapePaths.hpp"

#include <QVariantMap>

namespace ZelkorPro {

namespace {

// Wraps each point in a QVariant, keeping the order of the input.
QVariantList toPointList(const std::vector<QPointF>& points) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF& p : points) list.append(p);
    return list;
}

}  // namespace

DesignGeometry::DesignGeometry(QObject* parent) : QObject(parent) {}

double DesignGeometry::arcProgress(double value, const QList<double>& ladder, bool isIdle) const {
    // The span borrows the list's storage without copying it, which holds because the list
    // outlives this call and progress() returns a plain number.
    return ArcGauge::progress(value, std::span<const double>(ladder.constData(), static_cast<std::size_t>(ladder.size())),
                              isIdle);
}

double DesignGeometry::arcNeedleAngle(double progress, double startAngle, double totalSweep) const {
    return ArcGauge::needleAngle(progress, startAngle, totalSweep);
}

QVariantList DesignGeometry::arcTickItems(int stopCount, double startAngle, double totalSweep,
                                          int minorPerSegment) const {
    QVariantList list;
    // A negative count is raised to 0 before the cast, since -1 as an unsigned size would become
    // an enormous stop count. Zero then yields the single major tick at the start angle.
    const auto ticks =
        ArcGauge::tickItems(static_cast<std::size_t>(std::max(stopCount, 0)), startAngle, totalSweep, minorPerSegment);
    list.reserve(static_cast<qsizetype>(ticks.size()));
    // The keys repeat the field names of TickItem as plain strings, so renaming a field there does
    // not change what the caller looks up.
    for (const auto& tick : ticks)
        list.append(QVariantMap{{QStringLiteral("angle"), tick.angle}, {QStringLiteral("isMajor"), tick.isMajor}});
    return list;
}

QVariantList DesignGeometry::arcLabelItems(const QList<double>& ladder, double startAngle, double totalSweep) const {
    QVariantList list;
    // The labels own their angles and texts, so nothing in the result refers back to the ladder.
    const auto labels = ArcGauge::labelItems(
        std::span<const double>(ladder.constData(), static_cast<std::size_t>(ladder.size())), startAngle, totalSweep);
    list.reserve(static_cast<qsizetype>(labels.size()));
    for (const auto& label : labels)
        list.append(QVariantMap{{QStringLiteral("angle"), label.angle}, {QStringLiteral("text"), label.text}});
    return list;
}

double DesignGeometry::clampUnit(double fraction) const {
    return ChartGeometry::clampUnit(fraction);
}

double DesignGeometry::ringOverlayRotation(double value) const {
    return ChartGeometry::ringOverlayRotation(value);
}

double DesignGeometry::barFillWidth(double fraction, double width) const {
    return ChartGeometry::barFillWidth(fraction, width);
}

QVariantList DesignGeometry::sparklinePoints(const QList<double>& values, double width, double height) const {
    // The returned list can be shorter than the input, because values that are not finite are
    // dropped; its indices need not match those of the series.
    return toPointList(ChartGeometry::sparklinePoints(
        std::span<const double>(values.constData(), static_cast<std::size_t>(values.size())), width, height));
}

QString DesignGeometry::roundedRectPath(double x, double y, double width, double height, double radius) const {
    // The shape is built as a path first and then written out as SVG path data, so the caller
    // receives text rather than a path object.
    return ShapePaths::svgPathData(ShapePaths::roundedRect(x, y, width, height, radius));
}

}  // namespace ZelkorPro
