#pragma once

#include <QPointF>

#include <span>
#include <vector>

namespace ZelkorPro {

/// The small numeric rules of the rings, bars and sparklines. Pure functions, safe on any
/// thread.
namespace ChartGeometry {

/// `fraction` held to 0...1; NaN counts as 0.
double clampUnit(double fraction);

/// The rotation in degrees that makes a ring's second segment start where its progress arc
/// ends: the clamped `value` of a full turn, less the quarter turn that puts 0 at the top.
double ringOverlayRotation(double value);

/// The filled width of a bar `width` wide at `fraction` (clamped to 0...1).
double barFillWidth(double fraction, double width);

/// The points of a sparkline drawn `width` × `height`: the series spans the full width, its
/// largest value lies 3 below the top and its smallest 3 above the bottom (y grows downwards);
/// a flat series lies on the bottom line. No points for fewer than two values or a width of
/// 0 or less. Values that are not finite are left out.
std::vector<QPointF> sparklinePoints(std::span<const double> values, double width, double height);

/// The outline of the area under a sparkline: from the bottom below the first point, along
/// every point, down to the bottom below the last one. Empty without points.
std::vector<QPointF> sparklineArea(const std::vector<QPointF>& points, double height);

}  // namespace ChartGeometry
}  // namespace ZelkorPro
