#pragma once

#include <vector>

namespace MonitorKit {

/// CPU load of one monitor tick, as fractions (1 = busy all the time).
struct CPUSnapshot {
    /// Busy share of all logical CPUs together.
    double overallUsage = 0;
    /// Busy fraction of each logical CPU, in the kernel's processor order.
    std::vector<double> perCoreUsage;
    /// Number of logical CPUs sampled; equals perCoreUsage.size().
    int coreCount = 0;

    bool operator==(const CPUSnapshot&) const = default;
};

}  // namespace MonitorKit
