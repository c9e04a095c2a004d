#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The base of the design system's drawn shapes (arcs, sparklines, borders): painted once
/// into the item's own image and drawn from there until a field changes. The software
/// renderer redraws a path shape, or a layer, in full whenever anything near it changes,
/// which on a live screen means every second; an image is only redrawn where it must be.
/// A shape that is not shown (itself or an item it lies in is hidden) is not repainted
/// when a field changes, only once it shows again: Qt Quick repaints a hidden painted item
/// all the same, and a live screen changes its hidden sparklines every second.
class PaintedShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit PaintedShape(QQuickItem* parent = nullptr);

signals:
    /// Any field of the shape changed.
    void shapeChanged();

protected:
    template <typename T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit shapeChanged();
        repaint();
    }

    /// Repaints now when shown, else once the shape shows again.
    void repaint();
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    bool m_repaintWhenShown = false;
};

}  // namespace ZelkorPro
