#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// A 0.5 px border drawn inside a rounded rectangle of the item's size, white fading
/// from `topOpacity` at the top edge to `bottomOpacity` at the bottom edge. Place it
/// over the shape it borders (anchors.fill).
///
/// Painted once into the item's own image and drawn from there: a path shape over a
/// whole card would have the software renderer redraw the entire card whenever anything
/// inside it changes, which on a live screen means every card on every sample.
class HairlineBorder : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double topOpacity READ topOpacity WRITE setTopOpacity NOTIFY topOpacityChanged)
    Q_PROPERTY(double bottomOpacity READ bottomOpacity WRITE setBottomOpacity NOTIFY bottomOpacityChanged)
    Q_PROPERTY(double lineWidth READ lineWidth CONSTANT)

public:
    explicit HairlineBorder(QQuickItem* parent = nullptr);

    double radius() const { return m_radius; }
    void setRadius(double radius);
    double topOpacity() const { return m_topOpacity; }
    void setTopOpacity(double opacity);
    double bottomOpacity() const { return m_bottomOpacity; }
    void setBottomOpacity(double opacity);
    static constexpr double lineWidth() { return 0.5; }

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();
    void topOpacityChanged();
    void bottomOpacityChanged();

private:
    double m_radius = 20;
    double m_topOpacity = 0.14;
    double m_bottomOpacity = 0.05;
};

}  // namespace ZelkorPro
