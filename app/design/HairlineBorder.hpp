#pragma once

#include "PaintedShape.hpp"

#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// A 0.5 px border drawn inside a rounded rectangle of the item's size, white fading
/// from `topOpacity` at the top edge to `bottomOpacity` at the bottom edge. Place it
/// over the shape it borders (anchors.fill).
class HairlineBorder : public PaintedShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double topOpacity READ topOpacity WRITE setTopOpacity NOTIFY shapeChanged)
    Q_PROPERTY(double bottomOpacity READ bottomOpacity WRITE setBottomOpacity NOTIFY shapeChanged)
    Q_PROPERTY(double lineWidth READ lineWidth CONSTANT)

public:
    explicit HairlineBorder(QQuickItem* parent = nullptr);

    double radius() const { return m_radius; }
    void setRadius(double radius) { assign(m_radius, radius); }
    double topOpacity() const { return m_topOpacity; }
    void setTopOpacity(double opacity) { assign(m_topOpacity, opacity); }
    double bottomOpacity() const { return m_bottomOpacity; }
    void setBottomOpacity(double opacity) { assign(m_bottomOpacity, opacity); }
    static constexpr double lineWidth() { return 0.5; }

    void paint(QPainter* painter) override;

private:
    double m_radius = 20;
    double m_topOpacity = 0.14;
    double m_bottomOpacity = 0.05;
};

}  // namespace ZelkorPro
