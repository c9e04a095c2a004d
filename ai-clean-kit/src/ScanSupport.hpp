#pragma once

#include <filesystem>
#include <vector>

namespace AICleanKit::ScanSupport {

/// Direct entries of `folder` whose names do not begin with ".", in listing order;
/// empty when the folder cannot be listed.
std::vector<std::filesystem::path> visibleEntries(const std::filesystem::path& folder);

}  // namespace AICleanKit::ScanSupport
