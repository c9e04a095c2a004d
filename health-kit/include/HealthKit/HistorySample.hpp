#pragma once

#include <optional>

#include "HealthKit/HealthClock.hpp"

namespace HealthKit {

/// The headline figures of one monitoring tick; an absent field was not available.
struct HistorySample {
    WallTime time;
    /// 0...1.
    std::optional<double> cpuFraction;
    /// Memory in use, 0...1.
    std::optional<double> memoryFraction;
    std::optional<double> hottestCelsius;
    /// Whole-system power, W.
    std::optional<double> systemWatts;
    /// Over all interfaces, bytes per second.
    std::optional<double> networkInBytesPerSecond;
    std::optional<double> networkOutBytesPerSecond;

    bool operator==(const HistorySample&) const = default;
};

}  // namespace HealthKit
