/*
 * Builds fillable outlines for arcs and rounded rectangles, and writes a painter path as SVG path
 * data. Sizes that cannot be drawn give an empty path, which svgPathData() turns into an empty
 * string.
 */
#include "ShapePaths.hpp"

#include <QPainterPathStroker>

#include <algorithm>

namespace ZelkorPro::ShapePaths {

QPainterPath strokedArc(double centerX, double centerY, double radius, double startAngle, double sweep,
                        double lineWidth) {
    // Negated comparisons refuse NaN too. A radius of 0 is let through.
    if (!(sweep > 0) || !(lineWidth > 0) || !(radius >= 0)) return {};
    sweep = std::min(sweep, 360.0);
    const QRectF circle(centerX - radius, centerY - radius, 2 * radius, 2 * radius);
    // QPainterPath counts angles counter-clockwise (y up); ours grow clockwise on screen.
    QPainterPath arc;
    // Without this move, arcTo would first draw a line from the origin. Start 90 with sweep 90
    // becomes -90 and -90, which runs from 6 o'clock to 9 o'clock on screen.
    arc.arcMoveTo(circle, -startAngle);
    arc.arcTo(circle, -startAngle, -sweep);

    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(arc);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

QPainterPath roundedRect(double x, double y, double width, double height, double radius) {
    QPainterPath path;
    if (!(width > 0) || !(height > 0)) return path;
    // On a 40 by 20 box a radius of 50 is held to 10; a negative one becomes 0.
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
    path.addRoundedRect(QRectF(x, y, width, height), r, r);
    return path;
}

QString svgPathData(const QPainterPath& path) {
    QString data;
    data.reserve(path.elementCount() * 24);
    const auto number = [&](double v) {
        data += QString::number(v, 'f', 3);
        data += QLatin1Char(' ');
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Each later move closes the subpath before it; the last subpath is closed after the
            // loop.
            if (i > 0) data += QStringLiteral("Z ");
            data += QStringLiteral("M ");
            number(e.x);
            number(e.y);
            break;
        case QPainterPath::LineToElement:
            data += QStringLiteral("L ");
            number(e.x);
            number(e.y);
            break;
        case QPainterPath::CurveToElement:
            data += QStringLiteral("C ");
            number(e.x);
            number(e.y);
            break;
        // Qt stores a cubic as one curve element followed by two data elements, so these pairs
        // complete the "C" already written and need no letter.
        case QPainterPath::CurveToDataElement:
            number(e.x);
            number(e.y);
            break;
        }
    }
    if (!data.isEmpty()) data += QLatin1Char('Z');
    return data;
}

}  // namespace ZelkorPro::ShapePaths
