#pragma once

#include <vector>

namespace ZelkorPro {

/// Timing curves of the design system's animations, as the control points that Qt's
/// `Easing.BezierSpline` takes: for each cubic segment c1x, c1y, c2x, c2y, endX, endY, with the
/// curve starting at (0, 0) and ending at (1, 1). Pure functions, safe on any thread.
namespace MotionCurves {

/// The standard ease-out timing curve (control points 0, 0 and 0.58, 1).
std::vector<double> easeOut();

/// How close to its target, as a share of the whole move, a spring counts as settled
/// unless the caller says otherwise: 0.1 %.
inline constexpr double settleTolerance = 0.001;

/// The time in seconds a spring animation with `response` (seconds of one undamped
/// oscillation) and `dampingFraction` (1 = critical) takes to stay within `tolerance` (a share
/// of the whole move, held to 1e-6...0.5) of its target.
double springDuration(double response, double dampingFraction, double tolerance = settleTolerance);

/// The position, 0 at the start and 1 at the target, of that spring `seconds` after it was
/// released at rest; it may overshoot 1 when the spring is under-damped.
double springPosition(double response, double dampingFraction, double seconds);

/// The most cubic pieces a spline for Qt's `Easing.BezierSpline` may have: Qt 6.4 keeps a
/// curve's pieces in buffers of ten and writes past them for a longer curve, corrupting the heap
/// the first time such an animation runs.
inline constexpr int maxSplineSegments = 10;

/// The spring's motion over `springDuration` (with the same `tolerance`) as a spline of
/// `segments` cubic pieces (from one to `maxSplineSegments`) that match its position and
/// velocity at every joint; the last joint is the target, so a larger tolerance ends the
/// motion sooner by the remaining step of at most that share of the move.
std::vector<double> springSpline(double response, double dampingFraction, int segments = maxSplineSegments,
                                 double tolerance = settleTolerance);

}  // namespace MotionCurves
}  // namespace ZelkorPro
