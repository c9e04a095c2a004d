#pragma once

#include <filesystem>
#include <string>

#include "FullCleanerKit/KeptUserData.hpp"

namespace FullCleanerKit::sweep {

/// One walk of `entry` (not following a link at it) that sizes it as `du` counts what
/// moving it frees and, with `classify`, finds what of the user's it holds: by content,
/// and with `byNameRules` by the names only a person or a tool's conversations give
/// (`inCacheHome`: plain text too). `parallel` as FastDiskUsage::measure. Blocking.
Survey walkEntry(const std::filesystem::path& entry, bool parallel, bool classify, bool byNameRules = false,
                 bool inCacheHome = false);

/// The first folder below `root` that cannot be listed or searched, depth first; `root`
/// itself when none is found any more.
std::string firstUnreadableFolder(const std::string& root);

}  // namespace FullCleanerKit::sweep
