#pragma once

#include <chrono>

namespace HealthKit {

using MonotonicTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

/// One reading of the time: the monotonic instant measures hold times and cooldowns
/// (it never jumps when the wall clock is set), the wall time is what events and
/// samples show and export.
struct Moment {
    MonotonicTime monotonic;
    WallTime wall;
};

/// Where the health engines get "now" from; tests inject their own.
class HealthClock {
public:
    virtual ~HealthClock() = default;
    virtual Moment now() const = 0;
};

/// The real clocks: steady_clock and system_clock read together. Thread-safe.
class SystemHealthClock final : public HealthClock {
public:
    static const SystemHealthClock& shared();
    Moment now() const override;
};

/// Seconds from `from` to `to` (negative when `to` is earlier).
inline double secondsBetween(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace HealthKit
