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
        // The line's shape in one opaque colour, then the gradient over it where it lies
        // (source-in keeps the shape's coverage): the same pixels as a gradient fill of the
        // shape, at a tenth of the cost. Qt's raster engine fetches the gradient for every
        // span of an antialiased edge, a pixel each, and hands any fill of more than about a
        // hundred spans to its thread pool and waits; a ring's arc is a thousand such spans,
        // and a ring that moved repainted so every second. The gradient goes on in bands of
        // rows few enough to stay on this thread.
        const QPainterPath outline =
            ShapePaths::strokedArc(m_centerX, m_centerY, m_radius, m_startAngle, m_sweep, m_lineWidth);
        painter->fillPath(outline, Qt::black);
        QLinearGradient gradient(m_gradientStart, m_gradientEnd);
        gradient.setColorAt(0, m_gradientStartColor);
        gradient.setColorAt(1, m_gradientEndColor);
        painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
        constexpr int bandRows = 64;
        const QRect box = outline.boundingRect().toAlignedRect();
        for (int top = box.top(); top <= box.bottom(); top += bandRows)
            painter->fillRect(QRect(box.left(), top, box.width(), std::min(bandRows, box.bottom() + 1 - top)), gradient);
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
