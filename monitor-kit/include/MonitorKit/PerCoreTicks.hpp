#pragma once

#include <cstdint>
#include <vector>

namespace MonitorKit {

/// The kernel's cumulative tick counters of every online logical CPU, in the
/// kernel's processor order. On Linux the buckets are folded from /proc/stat as
/// Platform::ProcessorTicks documents (system includes irq and softirq, idle
/// includes iowait).
struct PerCoreTicks {
    struct Core {
        /// The kernel's CPU number. CPUs can go offline, so two samples with the
        /// same number of cores are comparable only when these numbers match.
        int processor = 0;
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        std::uint64_t nice = 0;
        std::uint64_t idle = 0;

        bool operator==(const Core&) const = default;
    };

    std::vector<Core> cores;

    bool operator==(const PerCoreTicks&) const = default;
};

}  // namespace MonitorKit
