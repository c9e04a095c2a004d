#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "Platform/KeptFile.hpp"
#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The fields of a /proc/meminfo text. Figures with the "kB" unit are converted to
/// bytes; figures without a unit (the HugePages_ counts) are kept as they are.
/// Malformed lines are skipped.
std::map<std::string, std::uint64_t, std::less<>> parseMemInfo(std::string_view text);

/// Page counts in the shape of the virtual-memory statistics the monitor engine
/// expects, derived from /proc/meminfo (sizes divided by the page size, rounded down).
/// "used" is what free(1) calls used, MemTotal − MemAvailable (without MemAvailable:
/// MemTotal − MemFree − Buffers − Cached − SReclaimable), and its three parts are
/// defined to add up to it exactly:
///   compressor = Zswap (the compressed swap cache in RAM) plus the RAM used by
///                every zram device (mm_stat mem_used_total), at most "used"
///   active     = Active(anon) + Inactive(anon) (application memory: every anonymous
///                page, tmpfs and shared memory too), at most what is left of "used"
///   wire       = the rest of "used": the kernel's own memory (slab it cannot
///                reclaim, stacks, page tables, vmalloc, drivers) and the cache and
///                reserves it would not hand out
/// and the two figures outside "used":
///   free       = MemFree
///   inactive   = the clean page cache, Active(file) + Inactive(file) less Dirty,
///                Writeback and Mapped (what can be freed without writing or taking
///                a page from a process)
struct VmStatistics {
    std::uint64_t freeCount = 0;
    std::uint64_t activeCount = 0;
    std::uint64_t inactiveCount = 0;
    std::uint64_t wireCount = 0;
    std::uint64_t compressorPageCount = 0;
    /// Whether the machine compresses memory at all: zswap is enabled or a zram device
    /// exists. Without either, compressorPageCount is no figure of the machine's.
    bool compressorPresent = false;

    bool operator==(const VmStatistics&) const = default;
};

/// Builds the statistics from parsed meminfo fields and the zram figure; absent
/// when `pageSize` is 0 or MemTotal, MemFree or one of the four anon/file list sizes
/// is missing.
std::optional<VmStatistics> makeVmStatistics(const std::map<std::string, std::uint64_t, std::less<>>& memInfo,
                                             std::uint64_t zramBytes, std::uint64_t pageSize);

/// The statistics of a /proc/meminfo text, reading only the fields they are made of
/// (the first well-formed line of each, as parseMemInfo keeps them); absent as
/// makeVmStatistics says.
std::optional<VmStatistics> parseVmStatistics(std::string_view memInfo, std::uint64_t zramBytes,
                                              std::uint64_t pageSize);

/// Reads <proc>/meminfo, the zram devices under <sys>/block and whether zswap is enabled
/// (<sys>/module/zswap/parameters/enabled); absent when meminfo cannot be read or lacks
/// the required fields, or when `pageSize` is 0.
std::optional<VmStatistics> readVmStatistics(std::uint64_t pageSize, const SystemRoots& roots = {});

/// What a reading the memory statistics fed is, when they could not be read: the file
/// that failed, as the interface names it.
inline constexpr const char* vmStatisticsUnreadable =
    BaseKit::RunTimeText::marked("/proc/meminfo could not be read");

/// readVmStatistics for a sampler that asks again and again, with the same results:
/// meminfo is read through a KeptFile (one record, one read) and parsed without a
/// table of its fields, and the zram devices are listed once and then only every
/// `zramRelistInterval`, after a device's mm_stat failed to read, or after
/// relistZram(); between two listings the listed devices' mm_stat files are read
/// (kept in the same way). So a zram device set up while the sampler
/// runs counts from the first read at least `zramRelistInterval` after the previous
/// listing, and one taken away stops counting at once (its file no longer reads).
/// Everything it keeps belongs to its own roots. Not thread-safe: one owner.
class VmStatisticsReader {
public:
    using Clock = std::chrono::steady_clock;
    /// zram devices come and go with a swap set-up (zramctl, systemd's zram
    /// generator), a rare event; 30 s bounds how late a new one is counted.
    static constexpr std::chrono::seconds zramRelistInterval{30};

    explicit VmStatisticsReader(SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);

    /// As readVmStatistics.
    std::optional<VmStatistics> read(std::uint64_t pageSize);
    /// As readZramMemoryBytes.
    std::uint64_t readZramMemoryBytes();
    /// Lists the zram devices again at the next read.
    void relistZram() { m_listedAt.reset(); }

private:
    void listZram();

    SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    KeptFile m_memInfo;
    std::vector<KeptFile> m_zram;  ///< mm_stat of each listed device
    std::string m_block;           ///< <sys>/block, made once
    std::optional<Clock::time_point> m_listedAt;
    bool m_zswapEnabled = false;   ///< read with each listing of the zram devices
};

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

/// Reads the swap figures of <proc>/meminfo (for the real /proc: sysinfo(2), which
/// gives the same two figures without generating the whole meminfo text); absent when
/// unreadable. A machine without swap reports zeros.
std::optional<SwapUsage> readSwapUsage(const SystemRoots& roots = {});

}  // namespace Platform
