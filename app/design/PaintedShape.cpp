/*
 * Holds back repaints while a shape is hidden: `repaint` leaves a mark, and `itemChange` turns it
 * into one `update` on showing, however many fields changed meanwhile.
 */
#include "PaintedShape.hpp"

namespace ZelkorPro {

PaintedShape::PaintedShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void PaintedShape::repaint() {
    if (isVisible()) {
        update();
        return;
    }
    m_repaintWhenShown = true;
}

void PaintedShape::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemVisibleHasChanged && data.boolValue && m_repaintWhenShown) {
        m_repaintWhenShown = false;
        update();
    }
    QQuickPaintedItem::itemChange(change, data);
}

}  // namespace ZelkorPro
