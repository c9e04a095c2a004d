#pragma once

#include "PaintedShape.hpp"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The drawing of a Sparkline: `values` (oldest first) as a 2-wide line in `lineColor`
/// over the area beneath it, filled from `fillTopColor` at the chart's top to
/// `fillBottomColor` at its bottom. The chart is the item inset by `margin` on every side,
/// so that the line's round ends are not cut at the item's edge. A dot 5 wide in
/// `dotColor` (transparent: none) marks the newest value. Fewer than two values draw nothing.
class SparklineStroke : public PaintedShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY shapeChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor fillTopColor READ fillTopColor WRITE setFillTopColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor fillBottomColor READ fillBottomColor WRITE setFillBottomColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor dotColor READ dotColor WRITE setDotColor NOTIFY shapeChanged)
    Q_PROPERTY(double margin READ margin WRITE setMargin NOTIFY shapeChanged)

public:
    explicit SparklineStroke(QQuickItem* parent = nullptr);

    QList<double> values() const { return m_values; }
    void setValues(const QList<double>& v) { assign(m_values, v); }
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& v) { assign(m_lineColor, v); }
    QColor fillTopColor() const { return m_fillTopColor; }
    void setFillTopColor(const QColor& v) { assign(m_fillTopColor, v); }
    QColor fillBottomColor() const { return m_fillBottomColor; }
    void setFillBottomColor(const QColor& v) { assign(m_fillBottomColor, v); }
    QColor dotColor() const { return m_dotColor; }
    void setDotColor(const QColor& v) { assign(m_dotColor, v); }
    double margin() const { return m_margin; }
    void setMargin(double v) { assign(m_margin, v); }

    void paint(QPainter* painter) override;

private:
    QList<double> m_values;
    QColor m_lineColor = Qt::white;
    QColor m_fillTopColor = Qt::transparent;
    QColor m_fillBottomColor = Qt::transparent;
    QColor m_dotColor = Qt::transparent;
    double m_margin = 2;
};

}  // namespace ZelkorPro
