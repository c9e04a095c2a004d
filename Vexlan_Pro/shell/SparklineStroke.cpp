/*
 * Paints a list of values as a small line chart over a vertical gradient fill. ChartGeometry turns
 * the values into points for the area inside the margin, and the painter is then shifted by that
 * margin.
 */
#include "SparklineStroke.hpp"

#include "ChartGeometry.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <span>

namespace ZelkorPro {

SparklineStroke::SparklineStroke(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void SparklineStroke::paint(QPainter* painter) {
    // With a margin of 2, an item 100 wide leaves 96 for the chart. The margin gives room to the
    // stroke, which reaches 1 px beyond its path.
    const double chartWidth = width() - 2 * m_margin;
    const double chartHeight = height() - 2 * m_margin;
    std::vector<QPointF> points = ChartGeometry::sparklinePoints(
        std::span<const double>(m_values.constData(), static_cast<std::size_t>(m_values.size())), chartWidth,
        chartHeight);
    // A line needs two points; with fewer, nothing is drawn, fill included.
    if (points.size() < 2) return;

    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(m_margin, m_margin);

    const std::vector<QPointF> area = ChartGeometry::sparklineArea(points, chartHeight);
    QLinearGradient fill(0, 0, 0, chartHeight);
    fill.setColorAt(0, m_fillTopColor);
    fill.setColorAt(1, m_fillBottomColor);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // The fill goes first so that the line lies on top of it.
    painter->drawPolygon(QPolygonF(QList<QPointF>(area.begin(), area.end())));

    QPen line(m_lineColor, 2);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    painter->setPen(line);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(QPolygonF(QList<QPointF>(points.begin(), points.end())));
}

}  // namespace ZelkorPro
