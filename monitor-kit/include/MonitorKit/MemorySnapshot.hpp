#pragma once

#include <cstdint>

namespace MonitorKit {

/// Memory of one monitor tick, in bytes (see Platform::VmStatistics for where each
/// figure comes from on Linux).
struct MemorySnapshot {
    /// Physical memory of the machine (SystemInfo::totalMemory).
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    /// Application memory: the anonymous pages (Active(anon) + Inactive(anon)).
    std::uint64_t active = 0;
    /// Cached files, the reclaimable part (Active(file) + Inactive(file)).
    std::uint64_t inactive = 0;
    /// Kernel memory that can be neither paged out nor reclaimed.
    std::uint64_t wired = 0;
    /// RAM occupied by compressed memory (zswap, zram).
    std::uint64_t compressed = 0;
    /// active + wired + compressed.
    std::uint64_t used = 0;

    /// used ÷ total; 0 when total is 0.
    double usedFraction() const {
        return total == 0 ? 0.0 : static_cast<double>(used) / static_cast<double>(total);
    }
    /// free ÷ total; 0 when total is 0.
    double freeFraction() const {
        return total == 0 ? 0.0 : static_cast<double>(free) / static_cast<double>(total);
    }

    bool operator==(const MemorySnapshot&) const = default;
};

}  // namespace MonitorKit
