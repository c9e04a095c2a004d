#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace MonitorKit {

/// One value of a GPU's published performance statistics.
using GPUStatisticValue = std::variant<double, std::int64_t, std::string>;
/// A GPU's performance statistics by name ("Device Utilization %", "Renderer
/// Utilization %", "Tiler Utilization %", "Alloc system memory", "In use system memory").
using GPUStatistics = std::map<std::string, GPUStatisticValue>;

/// The load and memory of one GPU.
struct GPUReading {
    double utilizationPercent = 0;          ///< device utilisation, 0 to 100
    std::optional<double> rendererPercent;  ///< as published, unbounded
    std::optional<double> tilerPercent;     ///< as published, unbounded
    std::optional<std::uint64_t> allocatedBytes;  ///< system memory allocated by the driver
    std::optional<std::uint64_t> inUseBytes;      ///< memory in use by the driver

    double utilizationFraction() const { return utilizationPercent / 100.0; }
    bool operator==(const GPUReading&) const = default;

    /// A reading from published statistics; absent when "Device Utilization %" is
    /// missing, not a number or outside 0 to 100. Memory figures below 0 become 0;
    /// one that is not finite or does not fit 64 bits is left absent.
    static std::optional<GPUReading> fromStatistics(const GPUStatistics& statistics);
};

}  // namespace MonitorKit
