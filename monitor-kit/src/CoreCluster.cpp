/*
 * Summarises the cores of a cluster as the plain mean of their active fractions, 0 without cores,
 * and the highest known frequency, empty when no core has one.
 */
#include "MonitorKit/CoreCluster.hpp"

namespace MonitorKit {

double CoreCluster::averageActive() const {
    if (cores.empty()) return 0;
    double sum = 0;
    for (const auto& core : cores) sum += core.activeFraction;
    return sum / static_cast<double>(cores.size());
}

std::optional<double> CoreCluster::peakMHz() const {
    std::optional<double> peak;
    for (const auto& core : cores) {
        if (core.frequencyMHz && (!peak || *core.frequencyMHz > *peak)) peak = core.frequencyMHz;
    }
    return peak;
}

}  // namespace MonitorKit
