#include "ArcStroke.hpp"

#include "ShapePaths.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace ZelkorPro {

ArcStroke::ArcStroke(QQuickItem* parent) : PaintedShape(parent) {}

void ArcStroke::paint(QPainter* painter) {
    if (!(m_sweep > 0) || !(m_lineWidth > 0) || !(m_radius >= 0)) return;
    painter->setRenderHint(QPainter::Antialiasing);

    if (m_gradientStroke) {
        QLinearGradient gradient(m_gradientStart, m_gradientEnd);
        gradient.setColorAt(0, m_gradientStartColor);
        gradient.setColorAt(1, m_gradientEndColor);
        painter->fillPath(ShapePaths::strokedArc(m_centerX, m_centerY, m_radius, m_startAngle, m_sweep, m_lineWidth),
                          gradient);
        return;
    }

    const double sweep = std::min(m_sweep, 360.0);
    const QRectF circle(m_centerX - m_radius, m_centerY - m_radius, 2 * m_radius, 2 * m_radius);
    // QPainterPath counts angles counter-clockwise; ours grow clockwise on screen.
    QPainterPath arc;
    arc.arcMoveTo(circle, -m_startAngle);
    arc.arcTo(circle, -m_startAngle, -sweep);
    QPen pen(m_strokeColor, m_lineWidth);
    pen.setCapStyle(m_roundCaps ? Qt::RoundCap : Qt::FlatCap);
    painter->strokePath(arc, pen);
}

}  // namespace ZelkorPro
