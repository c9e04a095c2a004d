#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace InstalledAppsKit {

/// Largest Info.plist read; real ones are a few KiB.
inline constexpr std::size_t infoPlistSizeLimit = 1 << 20;

/// The string values of a property list (XML or binary) whose top level is a
/// dictionary; values of other types are left out. Absent when it is not such a list
/// or is empty or larger than the limit.
std::optional<std::map<std::string, std::string>> parseInfoPlist(std::string_view data);

}  // namespace InstalledAppsKit
