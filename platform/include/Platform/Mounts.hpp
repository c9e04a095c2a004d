#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One line of /proc/<pid>/mountinfo. Paths are decoded (the kernel writes blanks,
/// tabs, newlines and backslashes as octal escapes such as "\040").
struct MountEntry {
    /// The path inside the file system that is mounted ("/" unless it is a bind mount
    /// of a sub-folder).
    std::string root;
    std::string mountPoint;
    std::string fsType;
    std::string source;

    bool operator==(const MountEntry&) const = default;
};

/// Parses a mountinfo text in file order; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

/// Reads <proc>/self/mountinfo; absent when it cannot be read.
std::optional<std::vector<MountEntry>> readMounts(const SystemRoots& roots = {});

/// Whether the file-system type reaches its data over the network (NFS, SMB/CIFS,
/// sshfs, Ceph, GlusterFS, 9p, AFS, WebDAV, …).
bool isNetworkFileSystem(std::string_view fsType);

/// Whether a mount is a volume a user thinks of as a disk: the root file system, or
/// a block-device or network file system mounted below /media/, /run/media/ or /mnt/
/// (where desktops and users attach removable and network volumes). Pseudo file
/// systems (tmpfs, proc, overlay, …) and bind mounts of sub-folders are not.
bool isUserVisibleVolume(const MountEntry& entry);

/// Capacity figures of a mounted file system in bytes (statvfs):
/// total = f_blocks × f_frsize, available = f_bavail × f_frsize (what an
/// unprivileged user may still write).
struct VolumeCapacity {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;

    bool operator==(const VolumeCapacity&) const = default;
};

/// statvfs of `mountPoint`; absent when it fails.
std::optional<VolumeCapacity> statVolume(const std::filesystem::path& mountPoint);

/// statvfs bounded in time, for mounts that may hang (a dead network server): the
/// call runs on a helper thread and is given up after `timeout`. While an earlier
/// call for the same path is still stuck in the kernel, no second one is started and
/// the result is absent at once, so a dead mount costs one blocked thread, not one
/// per call. Thread-safe.
std::optional<VolumeCapacity> statVolumeBounded(const std::filesystem::path& mountPoint,
                                                std::chrono::milliseconds timeout);

}  // namespace Platform
