#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MonitorKit {

/// How long one core spent in each of its performance states during one interval.
struct RawCoreResidency {
    /// The core's channel: letters naming the cluster, "CPU", the core number ("ECPU2").
    std::string channel;
    /// The states' names, in channel order.
    std::vector<std::string> stateNames;
    /// Time per state, same order; only ratios matter, so any unit will do.
    std::vector<std::int64_t> residencies;

    bool operator==(const RawCoreResidency&) const = default;
};

}  // namespace MonitorKit
