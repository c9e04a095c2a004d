/*
 * Paints a thin ring whose white fades from top to bottom, working out its shape afresh from the
 * fields and the item's current size on each `paint`.
 */
#include "HairlineBorder.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ZelkorPro {

HairlineBorder::HairlineBorder(QQuickItem* parent) : PaintedShape(parent) {}

void HairlineBorder::paint(QPainter* painter) {
    const QRectF outer(0, 0, width(), height());
    const double line = lineWidth();
    // Too small for a ring: nothing, rather than a filled blob.
    if (outer.width() <= 2 * line || outer.height() <= 2 * line) return;

    const double outerRadius = std::clamp(m_radius, 0.0, std::min(outer.width(), outer.height()) / 2);
    // Shrinking the corner by the line's width keeps the band even round the bend: a radius of 20
    // gives 19.5 inside.
    const double innerRadius = std::max(0.0, outerRadius - line);
    QPainterPath ring;
    // Odd-even filling leaves the area covered by both rectangles empty, so just the band between
    // them is painted.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(outer, outerRadius, outerRadius);
    ring.addRoundedRect(outer.adjusted(line, line, -line, -line), innerRadius, innerRadius);

    QLinearGradient fade(0, 0, 0, outer.height());
    fade.setColorAt(0, QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(m_topOpacity, 0.0, 1.0))));
    fade.setColorAt(1, QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(m_bottomOpacity, 0.0, 1.0))));

    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(ring, fade);
}

}  // namespace ZelkorPro
