#pragma once

#include <optional>
#include <string>
#include <vector>

namespace MonitorKit {

/// One core's figures over the last interval.
struct CoreFrequencyReading {
    int index = 0;              ///< the core number from its channel; also the id
    double activeFraction = 0;  ///< share of the interval in active states, 0 to 1
    /// Residency-weighted mean frequency of the active states with a table
    /// frequency; absent when there were none.
    std::optional<double> frequencyMHz;

    int id() const { return index; }
    bool operator==(const CoreFrequencyReading&) const = default;
};

/// One CPU cluster with its cores.
struct CoreCluster {
    std::string name;  ///< e.g. "Performance"; also the id
    std::string tag;   ///< one upper-case character for compact labels
    std::vector<CoreFrequencyReading> cores;  ///< ascending core number
    std::optional<double> ratedMaxMHz;        ///< the last entry of the cluster's table

    const std::string& id() const { return name; }
    /// Mean active fraction of the cores; 0 without cores.
    double averageActive() const;
    /// Highest core frequency; absent when no core has one.
    std::optional<double> peakMHz() const;

    bool operator==(const CoreCluster&) const = default;
};

}  // namespace MonitorKit
