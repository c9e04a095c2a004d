#include "SparklineStroke.hpp"

#include "ChartGeometry.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <span>

namespace ZelkorPro {

SparklineStroke::SparklineStroke(QQuickItem* parent) : PaintedShape(parent) {}

void SparklineStroke::paint(QPainter* painter) {
    const double chartWidth = width() - 2 * m_margin;
    const double chartHeight = height() - 2 * m_margin;
    std::vector<QPointF> points = ChartGeometry::sparklinePoints(
        std::span<const double>(m_values.constData(), static_cast<std::size_t>(m_values.size())), chartWidth,
        chartHeight);
    if (points.size() < 2) return;

    painter->translate(m_margin, m_margin);

    // Qt's raster engine hands any single fill of more than about a hundred spans to its
    // thread pool and waits for it; an antialiased line across the whole chart is such a
    // fill, and on a live screen that wake-up costs more than the drawing. So the area is
    // filled without antialiasing (its only slanted edge lies under the line) and the line
    // is drawn a segment at a time: round caps on every segment make the round joins.
    const std::vector<QPointF> area = ChartGeometry::sparklineArea(points, chartHeight);
    QLinearGradient fill(0, 0, 0, chartHeight);
    fill.setColorAt(0, m_fillTopColor);
    fill.setColorAt(1, m_fillBottomColor);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawPolygon(QPolygonF(QList<QPointF>(area.begin(), area.end())));

    painter->setRenderHint(QPainter::Antialiasing);
    QPen line(m_lineColor, 2);
    line.setCapStyle(Qt::RoundCap);
    painter->setPen(line);
    painter->setBrush(Qt::NoBrush);
    for (std::size_t i = 1; i < points.size(); ++i) painter->drawLine(points[i - 1], points[i]);

    if (m_dotColor.alpha() > 0) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_dotColor);
        painter->drawEllipse(points.back(), 2.5, 2.5);
    }
}

}  // namespace ZelkorPro
