#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "HealthKit/HealthLevel.hpp"

namespace HealthKit {

/// The figures the alert engine looks at in one tick. Every field is optional: absent
/// means it was not measured in this tick.
struct MetricSnapshot {
    /// The process with the highest CPU share of the tick.
    struct ProcessLoad {
        std::int32_t pid = 0;
        std::string name;
        /// Percent of one core, so above 100 for multi-threaded load.
        double cpuPercent = 0;
        bool operator==(const ProcessLoad&) const = default;
    };

    /// Whole-machine CPU load, 0...1.
    std::optional<double> cpuFraction;
    /// Hottest temperature sensor, °C.
    std::optional<double> hottestCelsius;
    /// Swap in use, bytes.
    std::optional<std::uint64_t> swapBytes;
    std::optional<MemoryPressureLevel> memoryPressure;
    /// Free share of the system volume, 0...1.
    std::optional<double> systemVolumeFreeFraction;
    /// Battery charge in percent.
    std::optional<std::int64_t> batteryPercent;
    /// The machine runs on battery power.
    std::optional<bool> onBattery;
    std::optional<ProcessLoad> busiestProcess;

    bool operator==(const MetricSnapshot&) const = default;
};

}  // namespace HealthKit
