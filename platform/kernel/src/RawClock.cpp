/*
 * Reads the kernel's raw monotonic clock, which NTP does not slew, as fractional seconds.
 */
#include "Platform/RawClock.hpp"

#include <time.h>

namespace Platform {

double rawMonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace Platform
