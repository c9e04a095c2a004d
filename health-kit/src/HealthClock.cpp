/*
 * Reads the monotonic clock for measuring durations and the wall clock for timestamps, as one
 * Moment.
 */
#include "HealthKit/HealthClock.hpp"

namespace HealthKit {

const SystemHealthClock& SystemHealthClock::shared() {
    static const SystemHealthClock clock;
    return clock;
}

Moment SystemHealthClock::now() const {
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

}  // namespace HealthKit
