#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace Platform {

/// Parses the kernel's CPU list format ("0-3,8,10-11\n"), as found in
/// /sys/devices/system/cpu/online and the PMU "cpus" files, into ascending unique
/// CPU numbers. An empty (or all-blank) text is an empty list; anything malformed
/// (a reversed range, a non-digit, a number out of range) gives no value.
std::optional<std::vector<int>> parseCpuList(std::string_view text);

}  // namespace Platform
