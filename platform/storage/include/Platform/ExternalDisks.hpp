#pragma once

#include <optional>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Whether a disk other than the system's own is mounted: anything mounted below
/// /media or /run/media (where desktops mount plugged-in disks), or a file system
/// whose source is a block device (/dev/<name>, looked up in <sys>/class/block) that
/// is removable or attached through USB. The root file system never counts. Absent
/// when the mount table cannot be read.
std::optional<bool> readExternalDiskMounted(const SystemRoots& roots = {});

}  // namespace Platform
