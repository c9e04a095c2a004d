#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "MonitorKit/ANEReading.hpp"
#include "MonitorKit/CoreCluster.hpp"
#include "MonitorKit/FanReading.hpp"
#include "MonitorKit/GPUReading.hpp"
#include "MonitorKit/PowerReading.hpp"
#include "MonitorKit/ProcessGroup.hpp"
#include "MonitorKit/ProcessReading.hpp"
#include "MonitorKit/SensorStatus.hpp"
#include "MonitorKit/TemperatureReading.hpp"

namespace MonitorKit {

/// How long a sensor snapshot counts as fresh.
namespace SensorFreshness {
inline constexpr std::chrono::duration<double> maxAge{6.0};
/// True when `now` lies more than `maxAge` after `sampledAt` (exactly `maxAge` is fresh).
inline bool isStale(std::chrono::steady_clock::time_point sampledAt, std::chrono::steady_clock::time_point now,
                    std::chrono::duration<double> age = maxAge) {
    return std::chrono::duration<double>(now - sampledAt) > age;
}
}  // namespace SensorFreshness

/// One tick of the hardware side of the monitor engine. A plain value, safe to
/// hand between threads.
struct SensorSnapshot {
    /// Wall-clock end of the controller reads of this tick (for display).
    std::chrono::system_clock::time_point timestamp{};
    /// The same moment on the monotonic clock; freshness is judged on this one,
    /// as the wall clock can jump.
    std::chrono::steady_clock::time_point monotonicTime{};
    std::vector<FanReading> fans;                 ///< fan-index order
    std::vector<TemperatureReading> temperatures; ///< ascending key order, plausible ones only
    std::optional<PowerReading> power;            ///< absent when no figure at all is known
    std::optional<GPUReading> gpu;
    std::optional<ANEReading> ane;
    std::vector<CoreCluster> coreClusters;
    std::vector<ProcessReading> topProcesses;     ///< busiest first, at most the monitor's limit
    std::vector<ProcessGroup> processGroups;
    SensorStatus status;

    /// True when fans, temperatures, clusters or processes are listed, or power,
    /// GPU or accelerator is present (groups and status do not count).
    bool hasAnyReading() const;
    /// The hottest reading (the first of equals); absent without readings.
    std::optional<TemperatureReading> hottest() const;
    /// One summary per group with readings, in group order.
    std::vector<TemperatureGroupSummary> temperatureSummaries() const;
    /// True more than 6 s after this snapshot was taken (exactly 6 s is fresh).
    bool isStale(std::chrono::steady_clock::time_point now) const {
        return SensorFreshness::isStale(monotonicTime, now);
    }

    bool operator==(const SensorSnapshot&) const = default;
};

}  // namespace MonitorKit
