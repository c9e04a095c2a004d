#pragma once

#include <cstdint>

namespace MonitorKit {

/// Memory of one monitor tick, in bytes (see Platform::VmStatistics for where each
/// figure comes from on Linux).
struct MemorySnapshot {
    /// Physical memory of the machine (SystemInfo::totalMemory).
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    /// Application memory: the anonymous pages (Active(anon) + Inactive(anon)), the
    /// part of `used` that processes hold.
    std::uint64_t active = 0;
    /// What can be freed at once: the clean page cache (file pages neither dirty,
    /// under writeback nor mapped by a process). Not part of `used`.
    std::uint64_t inactive = 0;
    /// The rest of `used`: memory the kernel holds for itself or will not hand out.
    std::uint64_t wired = 0;
    /// RAM occupied by compressed memory (zswap, zram).
    std::uint64_t compressed = 0;
    /// What free(1) calls used, MemTotal − MemAvailable; equals active + wired + compressed.
    std::uint64_t used = 0;
    /// Whether the machine compresses memory at all (zswap enabled or a zram device);
    /// without it `compressed` is 0 and no figure to show.
    bool compressorPresent = false;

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
