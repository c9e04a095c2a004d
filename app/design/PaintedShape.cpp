#include "PaintedShape.hpp"

namespace ZelkorPro {

PaintedShape::PaintedShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

}  // namespace ZelkorPro
