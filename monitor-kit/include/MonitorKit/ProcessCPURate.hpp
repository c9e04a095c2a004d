#pragma once

#include <cstdint>

namespace MonitorKit {

/// The CPU-share formula of the process sampler. Pure.
namespace ProcessCPURate {

/// CPU time elapsed over wall time elapsed (both in the same unit) as a share of
/// one core; 0 when no wall time elapsed.
inline double fraction(std::uint64_t cpuTicks, std::uint64_t wallTicks) {
    if (wallTicks == 0) return 0;
    return static_cast<double>(cpuTicks) / static_cast<double>(wallTicks);
}

}  // namespace ProcessCPURate

}  // namespace MonitorKit
