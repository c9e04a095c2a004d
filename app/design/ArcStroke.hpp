/*
 * Declares a Quick item that holds the description of one arc and paints it on demand. Setters
 * pass their field and the new value to assign(), and the properties share shapeChanged as their
 * notify signal, so a new property that affects the drawing should follow the same pattern.
 * paint() then reads the stored fields and takes one of two routes, chosen by gradientStroke.
 */
#pragma once

#include "PaintedShape.hpp"

#include <QColor>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The line of an ArcShape: the arc of `radius` around (`centerX`, `centerY`) from
/// `startAngle` through `sweep` degrees clockwise (0° at 3 o'clock), in item
/// coordinates. Stroked in `strokeColor` with flat or round caps, or, with
/// `gradientStroke`, filled with a linear gradient from `gradientStartColor` at
/// `gradientStart` to `gradientEndColor` at `gradientEnd` (then always with round caps).
/// A sweep of 0 or less draws nothing; more than a full turn draws one turn.
class ArcStroke : public PaintedShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double centerX READ centerX WRITE setCenterX NOTIFY shapeChanged)
    Q_PROPERTY(double centerY READ centerY WRITE setCenterY NOTIFY shapeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double startAngle READ startAngle WRITE setStartAngle NOTIFY shapeChanged)
    Q_PROPERTY(double sweep READ sweep WRITE setSweep NOTIFY shapeChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY shapeChanged)
    Q_PROPERTY(bool roundCaps READ roundCaps WRITE setRoundCaps NOTIFY shapeChanged)
    Q_PROPERTY(bool gradientStroke READ gradientStroke WRITE setGradientStroke NOTIFY shapeChanged)
    Q_PROPERTY(QColor gradientStartColor READ gradientStartColor WRITE setGradientStartColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor gradientEndColor READ gradientEndColor WRITE setGradientEndColor NOTIFY shapeChanged)
    Q_PROPERTY(QPointF gradientStart READ gradientStart WRITE setGradientStart NOTIFY shapeChanged)
    Q_PROPERTY(QPointF gradientEnd READ gradientEnd WRITE setGradientEnd NOTIFY shapeChanged)

public:
    explicit ArcStroke(QQuickItem* parent = nullptr);

    double centerX() const { return m_centerX; }
    void setCenterX(double v) { assign(m_centerX, v); }
    double centerY() const { return m_centerY; }
    void setCenterY(double v) { assign(m_centerY, v); }
    double radius() const { return m_radius; }
    // Stored as given; paint() draws nothing for a negative or NaN radius.
    void setRadius(double v) { assign(m_radius, v); }
    double startAngle() const { return m_startAngle; }
    // Grows clockwise, while QPainterPath counts the other way, so the plain stroke negates it
    // when painting: 30 becomes -30.
    void setStartAngle(double v) { assign(m_startAngle, v); }
    double sweep() const { return m_sweep; }
    // The value is not capped here. After setSweep(400), sweep() still returns 400 while the plain
    // stroke draws 360.
    void setSweep(double v) { assign(m_sweep, v); }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double v) { assign(m_lineWidth, v); }
    QColor strokeColor() const { return m_strokeColor; }
    // Has no effect while gradientStroke is on, because that route reads the two gradient colours
    // instead.
    void setStrokeColor(const QColor& v) { assign(m_strokeColor, v); }
    bool roundCaps() const { return m_roundCaps; }
    void setRoundCaps(bool v) { assign(m_roundCaps, v); }
    bool gradientStroke() const { return m_gradientStroke; }
    void setGradientStroke(bool v) { assign(m_gradientStroke, v); }
    QColor gradientStartColor() const { return m_gradientStartColor; }
    void setGradientStartColor(const QColor& v) { assign(m_gradientStartColor, v); }
    QColor gradientEndColor() const { return m_gradientEndColor; }
    void setGradientEndColor(const QColor& v) { assign(m_gradientEndColor, v); }
    QPointF gradientStart() const { return m_gradientStart; }
    // Both gradient points are in item coordinates, not relative to the arc, so moving the centre
    // or changing the radius leaves them where they were.
    void setGradientStart(const QPointF& v) { assign(m_gradientStart, v); }
    QPointF gradientEnd() const { return m_gradientEnd; }
    void setGradientEnd(const QPointF& v) { assign(m_gradientEnd, v); }

    // The gradient route first fills the shape in opaque black and then recolours its bounding box
    // in source-in mode. It relies on the target being transparent around the arc, since pixels
    // already painted inside that box would take the gradient too. The painter is left in
    // source-in mode on return.
    void paint(QPainter* painter) override;

private:
    double m_centerX = 0;
    double m_centerY = 0;
    double m_radius = 0;
    double m_startAngle = 0;
    // A full turn by default, so an arc that sets no sweep closes into a ring.
    double m_sweep = 360;
    double m_lineWidth = 1;
    QColor m_strokeColor = Qt::white;
    bool m_roundCaps = false;
    bool m_gradientStroke = false;
    QColor m_gradientStartColor = Qt::white;
    QColor m_gradientEndColor = Qt::white;
    QPointF m_gradientStart;
    QPointF m_gradientEnd;
};

}  // namespace ZelkorPro
