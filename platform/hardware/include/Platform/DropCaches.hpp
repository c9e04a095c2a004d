#pragma once

#include <optional>
#include <string>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Asks the kernel to drop its clean page cache, dentries and inodes (writes "3" to
/// <proc>/sys/vm/drop_caches; needs root). Absent on success, else why it failed, with
/// the file's path.
std::optional<std::string> dropPageCaches(const SystemRoots& roots = {});

}  // namespace Platform
