#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Parses the kernel's CPU list format ("0-3,8,10-11\n"), as found in
/// /sys/devices/system/cpu/online and the PMU "cpus" files, into ascending unique
/// CPU numbers. An empty (or all-blank) text is an empty list; anything malformed
/// (a reversed range, a non-digit, a number out of range) gives no value.
std::optional<std::vector<int>> parseCpuList(std::string_view text);

/// The processors this process may run on, ascending; empty when it cannot be told.
std::vector<int> processorsAllowedToThisProcess();

/// The CPUs of each kind of core on a hybrid processor, whose kernel lists them in
/// <sys>/devices/cpu_core/cpus (performance) and <sys>/devices/cpu_atom/cpus
/// (efficiency).
struct HybridCpus {
    std::vector<int> performance;
    std::vector<int> efficiency;
    bool operator==(const HybridCpus&) const = default;
};

/// Absent on a processor with one kind of core (either list missing, empty or
/// malformed).
std::optional<HybridCpus> readHybridCpus(const SystemRoots& roots = {});

}  // namespace Platform
