#pragma once

#include <QPainterPath>
#include <QString>

namespace ZelkorPro {

/// Outlines for the design system's shapes, as QPainterPath for the painted shapes and as
/// SVG path data for QtQuick.Shapes (PathSvg). A gradient stroke is drawn by filling the
/// stroke's outline with the gradient, which both can do. Angles are degrees in
/// screen space (0° at 3 o'clock, growing clockwise). Pure functions, safe on any thread.
namespace ShapePaths {

/// The region a line of `lineWidth` with round caps covers along the arc of `radius` around
/// (`centerX`, `centerY`) from `startAngle` through `sweep` degrees clockwise. Overlapping
/// parts (caps meeting after a full turn) need the non-zero fill rule. Empty for a sweep of 0
/// or less, or a line width of 0 or less; a sweep beyond a full turn is held to one turn.
QPainterPath strokedArc(double centerX, double centerY, double radius, double startAngle, double sweep,
                        double lineWidth);

/// A rectangle with corners rounded by `radius` (held to half the shorter side).
QPainterPath roundedRect(double x, double y, double width, double height, double radius);

/// The path as SVG path data ("M x y L x y C ... Z") for filling: every subpath is closed.
/// Numbers are written in the C locale.
QString svgPathData(const QPainterPath& path);

}  // namespace ShapePaths
}  // namespace ZelkorPro
