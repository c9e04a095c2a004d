/*
 * Averages per-core loads over consecutive runs of cores, one run per cluster, and falls back to
 * ungrouped cores when the counts do not fit.
 */
#include "MonitorKit/CPUClusterUsage.hpp"

#include <cmath>
#include <limits>

namespace MonitorKit {

CPUClusterUsage CPUClusterUsage::make(const std::vector<double>& perCore,
                                      const std::vector<int>& clusterCounts) {
    long long sum = 0;
    for (int count : clusterCounts) {
        // A negative count could make a later cluster read past the last core.
        if (count < 0) return ungrouped(perCore);
        sum += count;
    }
    // The counts must cover the cores exactly, which keeps the running index below in bounds.
    // Loads 10, 30, 50 with counts 2, 1 give means 20 and 50.
    if (perCore.empty() || sum != static_cast<long long>(perCore.size())) return ungrouped(perCore);
    std::vector<double> means;
    means.reserve(clusterCounts.size());
    std::size_t next = 0;
    for (int count : clusterCounts) {
        double total = 0;
        for (int i = 0; i < count; ++i) total += perCore[next++];
        means.push_back(count == 0 ? std::numeric_limits<double>::quiet_NaN() : total / count);
    }
    return {std::move(means), perCore};
}

bool CPUClusterUsage::operator==(const CPUClusterUsage& other) const {
    if (perCore != other.perCore || perCluster.has_value() != other.perCluster.has_value()) return false;
    if (!perCluster) return true;
    if (perCluster->size() != other.perCluster->size()) return false;
    for (std::size_t i = 0; i < perCluster->size(); ++i) {
        double a = (*perCluster)[i];
        double b = (*other.perCluster)[i];
        // NaN marks a cluster without cores and never equals itself, so two such means are matched
        // explicitly; otherwise a usage would differ from its own copy.
        if (!(a == b || (std::isnan(a) && std::isnan(b)))) return false;
    }
    return true;
}

}  // namespace MonitorKit
