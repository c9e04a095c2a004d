#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Time a CPU's frequency domain spent at one frequency since boot.
struct FrequencyResidency {
    std::uint64_t kHz = 0;
    std::uint64_t micros = 0;

    bool operator==(const FrequencyResidency&) const = default;
};

/// Cumulative residency counters of one online CPU.
struct CpuResidency {
    int cpu = 0;
    /// The CPU's kind as a letter: "P" and "E" for the fastest and slowest kind of
    /// a hybrid processor, "M", "N", … for kinds in between, "C" on a processor with
    /// one kind of core.
    std::string cluster;
    /// cpufreq/stats/time_in_state in file order (drivers list ascending or
    /// descending). Shared by all CPUs of one frequency policy.
    std::vector<FrequencyResidency> frequencies;
    /// Time the CPU itself sat idle: the sum of its cpuidle states' time, else the
    /// idle and iowait ticks of /proc/stat; absent when neither is readable.
    std::optional<std::uint64_t> idleMicros;

    bool operator==(const CpuResidency&) const = default;
};

/// One read of all online CPUs. `cpus` holds the CPUs whose residency statistics
/// could be read; when it is empty, `unavailableReason` says why in a sentence fit
/// for the screen.
struct CoreResidencies {
    std::vector<CpuResidency> cpus;
    std::string unavailableReason;
};

/// Parses a time_in_state text ("<kHz> <10 ms units>" per line) into micros, in
/// file order. Absent when a line is malformed or there is no line.
std::optional<std::vector<FrequencyResidency>> parseTimeInState(std::string_view text);

/// Reads <sys>/devices/system/cpu/cpuN/{cpufreq/stats/time_in_state,cpuidle,…} for
/// every online CPU (the idle fallback reads <proc>/stat). Any thread; touches only
/// the files named.
CoreResidencies readCoreResidencies(const SystemRoots& roots = {});

}  // namespace Platform
