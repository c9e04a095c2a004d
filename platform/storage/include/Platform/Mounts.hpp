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
    /// The mount's own options ("rw,relatime"), not the file system's.
    std::string options = {};
    /// The device the mount's files are on (st_dev); btrfs subvolumes and overlays show
    /// an anonymous device of major 0.
    std::uint32_t deviceMajor = 0;
    std::uint32_t deviceMinor = 0;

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

/// Whether the mount's own options make it read-only.
bool isReadOnlyMount(const MountEntry& entry);

/// The mount that holds `path` (an absolute path with its links resolved): the one
/// with the longest mount point containing it, the later one of two on the same
/// point (it hides the earlier). Null when none does.
const MountEntry* mountHolding(std::string_view path, const std::vector<MountEntry>& mounts);

/// Whether a mount could hold what a disk benchmark measures: a block device
/// (/dev/...) mounted read-write, outside the system's boot and snap areas (/boot,
/// /efi, /snap, /var/snap and below).
bool isBenchmarkCandidate(const MountEntry& entry);

/// Whether this process can create a file in `folder`. Tries it: a nameless file
/// where the file system allows one, else a probe file of a random name, removed
/// at once.
bool canCreateFileIn(const std::filesystem::path& folder);

/// The user's own folders a disk benchmark may put its test files in, in order of
/// preference; an empty path is skipped.
struct UserFolders {
    std::filesystem::path cache;
    std::filesystem::path home;
};

/// A volume the user running this process can measure with the disk benchmark.
struct BenchmarkVolume {
    std::string mountPoint;
    /// "/" for the root file system, else the mount point's last component.
    std::string label;
    /// Where this user's test files go on it: the cache or the home folder when it
    /// lies on this volume (and is the user's and writable), else the volume's root
    /// when the user can create a file there, else the first folder (by name) at the
    /// volume's top that is the user's own and writable.
    std::string testFolder;

    bool operator==(const BenchmarkVolume&) const = default;
};

/// The benchmark candidates of `mounts` that have a test folder for this user, in
/// mount order, one per device (the first that has one).
std::vector<BenchmarkVolume> benchmarkVolumes(const std::vector<MountEntry>& mounts, const UserFolders& folders);

/// benchmarkVolumes of this process's mount table for the user's cache and home
/// folders; empty when the table cannot be read.
std::vector<BenchmarkVolume> readBenchmarkVolumes(const SystemRoots& roots = {});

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
