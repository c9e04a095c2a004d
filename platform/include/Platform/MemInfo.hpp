#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The fields of a /proc/meminfo text. Figures with the "kB" unit are converted to
/// bytes; figures without a unit (the HugePages_ counts) are kept as they are.
/// Malformed lines are skipped.
std::map<std::string, std::uint64_t, std::less<>> parseMemInfo(std::string_view text);

/// Page counts in the shape of the virtual-memory statistics the monitor engine
/// expects, derived from /proc/meminfo (sizes divided by the page size, rounded down):
///   free       = MemFree
///   active     = Active(anon) + Inactive(anon)
///                (application memory: every anonymous page, recently used or not;
///                tmpfs and shared memory live on these lists too)
///   inactive   = Active(file) + Inactive(file)
///                (cached files: the part the kernel reclaims when memory runs short)
///   wire       = Unevictable + SUnreclaim + KernelStack + PageTables
///                (memory the kernel can neither page out nor reclaim)
///   compressor = Zswap (the compressed swap cache in RAM) plus the RAM used by
///                every zram device (mm_stat mem_used_total)
/// so that "used" = active + wire + compressor leaves the page cache out and agrees
/// with `free`'s used (MemTotal − MemAvailable) to within the kernel's reserves.
struct VmStatistics {
    std::uint64_t freeCount = 0;
    std::uint64_t activeCount = 0;
    std::uint64_t inactiveCount = 0;
    std::uint64_t wireCount = 0;
    std::uint64_t compressorPageCount = 0;

    bool operator==(const VmStatistics&) const = default;
};

/// Builds the statistics from parsed meminfo fields and the zram figure; absent
/// when `pageSize` is 0 or MemFree or one of the four anon/file list sizes is missing.
std::optional<VmStatistics> makeVmStatistics(const std::map<std::string, std::uint64_t, std::less<>>& memInfo,
                                             std::uint64_t zramBytes, std::uint64_t pageSize);

/// Reads <proc>/meminfo and the zram devices under <sys>/block; absent when meminfo
/// cannot be read or lacks the required fields, or when `pageSize` is 0.
std::optional<VmStatistics> readVmStatistics(std::uint64_t pageSize, const SystemRoots& roots = {});

/// RAM used by all zram devices together (third column of <sys>/block/zram*/mm_stat);
/// 0 when there are none.
std::uint64_t readZramMemoryBytes(const SystemRoots& roots = {});

/// The system's page size in bytes (sysconf); absent when the C library cannot say.
std::optional<std::uint64_t> pageSize();

/// MemTotal of <proc>/meminfo in bytes: the RAM the kernel manages; absent when
/// unreadable.
std::optional<std::uint64_t> readPhysicalMemoryBytes(const SystemRoots& roots = {});

/// Swap space in bytes (SwapTotal, SwapFree, and used = total − free, never below 0).
struct SwapUsage {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t used = 0;

    bool operator==(const SwapUsage&) const = default;
};

/// Reads the swap figures of <proc>/meminfo; absent when unreadable. A machine
/// without swap reports zeros.
std::optional<SwapUsage> readSwapUsage(const SystemRoots& roots = {});

}  // namespace Platform
