/*
 * Computes the fractions, angles and points behind rings, bars and sparklines. clampUnit is the
 * shared guard: the ring and bar functions pass their input through it, so NaN or out-of-range
 * values cannot leak into them. A sparkline's points feed sparklineArea, which needs the same
 * height to close the shape at the bottom.
 */
#include "ChartGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace ZelkorPro::ChartGeometry {

namespace {
constexpr double minimumRange = 0.0001;
constexpr double verticalInset = 3;
}  // namespace

double clampUnit(double fraction) {
    // Tested first because std::clamp hands NaN back unchanged.
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

double ringOverlayRotation(double value) {
    // A value of 0.25 gives 90 - 90 = 0, which is 3 o'clock.
    return clampUnit(value) * 360 - 90;
}

double barFillWidth(double fraction, double width) {
    return std::max(width, 0.0) * clampUnit(fraction);
}

std::vector<QPointF> sparklinePoints(std::span<const double> values, double width, double height) {
    std::vector<double> finite;
    finite.reserve(values.size());
    std::copy_if(values.begin(), values.end(), std::back_inserter(finite), [](double v) { return std::isfinite(v); });
    // Counted after filtering, so the remaining values spread over the full width and the step
    // never divides by zero.
    if (finite.size() < 2 || !(width > 0)) return {};

    const auto [lowest, highest] = std::minmax_element(finite.begin(), finite.end());
    const double lo = *lowest;
    double range = *highest - lo;
    if (range <= minimumRange) range = minimumRange;

    const double step = width / static_cast<double>(finite.size() - 1);
    std::vector<QPointF> points;
    points.reserve(finite.size());
    for (std::size_t i = 0; i < finite.size(); ++i) {
        // For 10, 20, 30 at height 46, the middle value lands at 40 * 0.5 + 3 = 23.
        const double y = (height - 2 * verticalInset) * (1 - (finite[i] - lo) / range) + verticalInset;
        points.emplace_back(step * static_cast<double>(i), y);
    }
    return points;
}

std::vector<QPointF> sparklineArea(const std::vector<QPointF>& points, double height) {
    if (points.empty()) return {};
    std::vector<QPointF> area;
    area.reserve(points.size() + 2);
    area.emplace_back(points.front().x(), height);
    area.insert(area.end(), points.begin(), points.end());
    area.emplace_back(points.back().x(), height);
    return area;
}

}  // namespace ZelkorPro::ChartGeometry
