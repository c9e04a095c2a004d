#pragma once

#include <optional>
#include <vector>

namespace MonitorKit {

/// Per-core usage grouped by cluster for a caller that knows the cluster sizes.
struct CPUClusterUsage {
    /// Mean busy fraction of each cluster, in the order of the sizes given; absent
    /// when the sizes did not fit the cores.
    std::optional<std::vector<double>> perCluster;
    /// The per-core fractions it was made from.
    std::vector<double> perCore;

    /// Groups consecutive cores by `clusterCounts` (each 0 or more) when the counts
    /// add up to the number of cores and there is at least one core. A count of 0
    /// gives a not-a-number mean. Any negative count leaves the cores ungrouped.
    static CPUClusterUsage make(const std::vector<double>& perCore, const std::vector<int>& clusterCounts);
    /// No grouping: `perCluster` absent.
    static CPUClusterUsage ungrouped(const std::vector<double>& perCore) { return {std::nullopt, perCore}; }

    // Not defaulted: a NaN mean must compare equal to itself for the value to
    // equal its own copy.
    bool operator==(const CPUClusterUsage& other) const;
};

}  // namespace MonitorKit
