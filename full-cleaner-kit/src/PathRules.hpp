#pragma once

#include <filesystem>
#include <vector>

namespace FullCleanerKit {

/// For each path, whether it lies inside another path of the list, or equals one that
/// comes earlier: such an item is removed together with that other one and must be
/// neither moved nor counted separately.
std::vector<bool> containedInAnother(const std::vector<std::filesystem::path>& paths);

/// Canonical forms of whitelist entries (those that cannot be resolved are kept as
/// written, lexically normal).
std::vector<std::filesystem::path> canonicalEntries(const std::vector<std::filesystem::path>& entries);

/// Whether `item` equals, lies below or lies above one of the canonical `entries`.
/// The item is resolved now, so a rename since the scan is seen.
bool isProtected(const std::filesystem::path& item, const std::vector<std::filesystem::path>& entries);

}  // namespace FullCleanerKit
