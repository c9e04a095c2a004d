#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "Platform/KeptFile.hpp"
#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Cumulative tick counters of one logical CPU, folded into the four buckets that
/// the monitor engine works with. From the per-CPU lines of /proc/stat
/// ("cpuN user nice system idle iowait irq softirq steal guest guest_nice"):
///   user   = user
///   system = system + irq + softirq   (time spent in the kernel on the CPU's behalf)
///   nice   = nice
///   idle   = idle + iowait            (a CPU waiting for I/O is free to run work)
/// steal (time another guest ran) is neither busy nor idle for us and is left out;
/// guest and guest_nice are already contained in user and nice. All counters are
/// unsigned 64-bit; the sums wrap like the kernel's own counters would.
struct ProcessorTicks {
    /// The kernel's CPU number (N of "cpuN"). Offline CPUs have no line, so numbers
    /// can have gaps and the set can change between two reads.
    int processor = 0;
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t nice = 0;
    std::uint64_t idle = 0;

    bool operator==(const ProcessorTicks&) const = default;
};

/// Parses the per-CPU lines of a /proc/stat text, in file order. The aggregate
/// "cpu" line and every other line are ignored; a per-CPU line with a malformed or
/// missing counter among the first four is skipped. Counters beyond the ones a
/// line carries count as 0 (older kernels write fewer columns).
std::vector<ProcessorTicks> parseProcessorTicks(std::string_view statText);

/// Reads <proc>/stat; absent when it cannot be read or lists no CPU.
std::optional<std::vector<ProcessorTicks>> readProcessorTicks(const SystemRoots& roots = {});

/// What a reading the processor ticks fed is, when they could not be read: the file
/// that failed, as the interface names it.
inline constexpr const char* processorTicksUnreadable =
    BaseKit::RunTimeText::marked("/proc/stat could not be read");

/// readProcessorTicks for a sampler that asks again and again: <proc>/stat is read
/// through a KeptFile (on procfs the same descriptor, read again from its start, its
/// one record taken in a single read).
/// Not thread-safe: one owner.
class ProcessorTicksReader {
public:
    explicit ProcessorTicksReader(const SystemRoots& roots = {});
    /// As readProcessorTicks.
    std::optional<std::vector<ProcessorTicks>> read();

private:
    KeptFile m_stat;
    std::size_t m_lastCount = 0;
};

/// The "btime" line of a /proc/stat text: the boot moment in whole seconds since
/// 1970-01-01 UTC; absent when missing or malformed.
std::optional<std::int64_t> parseBootTime(std::string_view statText);

/// Reads the boot moment from <proc>/stat.
std::optional<std::int64_t> readBootTime(const SystemRoots& roots = {});

/// The first number of a /proc/uptime text: seconds since boot, suspend included,
/// to the hundredth; absent when malformed or negative.
std::optional<double> parseUptime(std::string_view uptimeText);

/// Reads <proc>/uptime.
std::optional<double> readUptime(const SystemRoots& roots = {});

}  // namespace Platform
