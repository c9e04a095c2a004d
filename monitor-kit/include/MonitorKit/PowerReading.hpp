#pragma once

#include <optional>

namespace MonitorKit {

/// Power figures in watts; each absent when it is not known this tick.
struct PowerReading {
    std::optional<double> cpuWatts;    ///< CPU package
    std::optional<double> gpuWatts;
    std::optional<double> aneWatts;    ///< neural accelerator
    std::optional<double> totalWatts;  ///< whole system

    /// Whether the machine gave any of the figures: a reading of none is no reading.
    bool hasAnyFigure() const { return cpuWatts || gpuWatts || aneWatts || totalWatts; }

    bool operator==(const PowerReading&) const = default;
};

}  // namespace MonitorKit
