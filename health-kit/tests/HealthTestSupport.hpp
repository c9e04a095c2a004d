#pragma once

#include <chrono>

#include "HealthKit/HealthClock.hpp"

namespace HealthTest {

/// A moment `offsetSeconds` after an arbitrary monotonic origin; the wall time follows the
/// same offset from 2025-03-04T05:06:07Z.
inline HealthKit::Moment at(double offsetSeconds) {
    using namespace std::chrono;
    const auto offset = duration_cast<nanoseconds>(duration<double>(offsetSeconds));
    return {HealthKit::MonotonicTime(hours(1000)) + offset, HealthKit::WallTime(seconds(1741064767)) + offset};
}

/// A wall time `millis` milliseconds after the Unix epoch.
inline HealthKit::WallTime wallMillis(long long millis) {
    return HealthKit::WallTime(std::chrono::milliseconds(millis));
}

}  // namespace HealthTest
