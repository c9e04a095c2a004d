#pragma once

#include <filesystem>
#include <vector>

namespace AICleanKit::ScanSupport {

/// Direct entries of `folder` whose names do not begin with ".", in listing order;
/// empty when the folder cannot be listed.
std::vector<std::filesystem::path> visibleEntries(const std::filesystem::path& folder);

/// Whether lexically normal `path` equals `base` or lies below it.
bool isSameOrBelow(const std::filesystem::path& path, const std::filesystem::path& base);

}  // namespace AICleanKit::ScanSupport
