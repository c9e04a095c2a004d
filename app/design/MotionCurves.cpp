/*
 * Describes a damped spring released at rest by its settling time, its position at a moment, or a
 * cubic spline for Qt. Each spring function builds a `Spring`, which holds its inputs to a
 * workable range and evaluates the motion in closed form; `springSpline` samples it across the
 * settling time.
 */
#include "MotionCurves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZelkorPro::MotionCurves {

namespace {

// The floor above zero keeps the logarithm and the stepping loop in `settleTime` finite; NaN would
// pass through the clamp, so it is replaced.
double heldTolerance(double tolerance) {
    return std::isfinite(tolerance) ? std::clamp(tolerance, 1e-6, 0.5) : settleTolerance;
}

// The fields must stay in this order: members are initialised as declared, and `omegaD` reads the
// other two.
struct Spring {
    double omega;    // undamped angular frequency
    double zeta;     // damping fraction, held to (0, 1]
    double omegaD;   // damped angular frequency (0 when critically damped)

    Spring(double response, double dampingFraction)
        : omega(2 * std::numbers::pi / std::max(response, 1e-3)),
          zeta(std::clamp(dampingFraction, 0.05, 1.0)),
          omegaD(zeta < 1 ? omega * std::sqrt(1 - zeta * zeta) : 0) {}

    double position(double t) const {
        const double decay = std::exp(-zeta * omega * t);
        if (omegaD == 0) return 1 - decay * (1 + omega * t);
        return 1 - decay * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
    }

    // The exact derivative of `position`, which the spline needs for its slopes.
    double velocity(double t) const {
        const double decay = std::exp(-zeta * omega * t);
        if (omegaD == 0) return omega * omega * t * decay;
        return omega * omega / omegaD * decay * std::sin(omegaD * t);
    }

    double settleTime(double tolerance) const {
        if (omegaD == 0) {
            // (1 + ωt)·e^(−ωt) has no closed inverse; walk forward in small steps.
            double t = 0;
            while ((1 + omega * t) * std::exp(-omega * t) > tolerance) t += 0.001;
            return t;
        }
        // Bounds the decaying envelope, not the swing itself, so no later swing leaves the
        // tolerance. With response 0.5, damping 0.5 and tolerance 0.001 the amplitude is about
        // 1.155 and the time about 1.12 s.
        const double ratio = zeta * omega / omegaD;
        const double amplitude = std::sqrt(1 + ratio * ratio);
        return std::max(0.0, std::log(amplitude / tolerance) / (zeta * omega));
    }
};

}  // namespace

std::vector<double> easeOut() {
    return {0, 0, 0.58, 1, 1, 1};
}

double springDuration(double response, double dampingFraction, double tolerance) {
    return Spring(response, dampingFraction).settleTime(heldTolerance(tolerance));
}

double springPosition(double response, double dampingFraction, double seconds) {
    return Spring(response, dampingFraction).position(std::max(seconds, 0.0));
}

std::vector<double> springSpline(double response, double dampingFraction, int segments, double tolerance) {
    const Spring spring(response, dampingFraction);
    const double duration = spring.settleTime(heldTolerance(tolerance));
    const int n = std::clamp(segments, 1, maxSplineSegments);
    const double step = 1.0 / n;
    std::vector<double> points;
    points.reserve(static_cast<std::size_t>(n) * 6);
    double x0 = 0;
    double v0 = 0;
    for (int k = 1; k <= n; ++k) {
        const double tau0 = step * (k - 1);
        // The last joint is set exactly, as rounding could miss 1 and the spring is still slightly
        // off its target there.
        const double tau1 = k == n ? 1.0 : step * k;
        const double x1 = k == n ? 1 : spring.position(tau1 * duration);
        const double v1 = k == n ? 0 : spring.velocity(tau1 * duration);
        // Hermite to Bézier: velocities are per second, the spline's time runs 0...1.
        points.insert(points.end(), {tau0 + step / 3, x0 + v0 * duration * step / 3, tau1 - step / 3,
                                     x1 - v1 * duration * step / 3, tau1, x1});
        // Each piece starts with the end values of the one before, so position and slope carry on
        // without a kink.
        x0 = x1;
        v0 = v1;
    }
    return points;
}

}  // namespace ZelkorPro::MotionCurves
