#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"

namespace DiskAnalyzerKit {

/// A one-way cancel signal shared by the thread that may cancel and every sizing
/// thread. Thread-safe.
class CancelFlag {
public:
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

/// Whole-directory reads and tree sizing: getdents64 into one 256 KiB buffer per
/// thread, then one statx per entry asking only for type, identity, size and
/// modification time. A walk opens every folder relative to its parent's descriptor,
/// so no path length limits it; it never follows symbolic links, never enters another
/// device than required nor a mount point below its start, counts each (device, inode) once (a file's hard
/// links, a folder bind-mounted again below itself), and counts the folders it could not read instead of
/// hiding them. Names are raw bytes throughout.
namespace BulkDirectoryWalker {

/// Bytes asked of the kernel per getdents64 call.
inline constexpr std::size_t bufferSize = 262'144;

/// One child of a directory.
struct Entry {
    /// The name as stored on disk, raw bytes (not necessarily UTF-8).
    std::string name;
    bool isDirectory = false;
    bool isSymlink = false;
    /// Allocated bytes (blocks × 512) of a regular file; 0 for anything else.
    std::int64_t allocatedSize = 0;
    std::optional<FileDate> modified;
    /// The entry's identity: a hard-linked file or a bind-mounted folder shows the same
    /// pair under two names.
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t linkCount = 1;
    /// Something is mounted here (the kernel's mount-root attribute): its contents
    /// belong to another mount, even one of the same device (a bind mount).
    bool isMountRoot = false;

    /// The name for display: invalid UTF-8 replaced by U+FFFD.
    std::string displayName() const;
    bool operator==(const Entry&) const = default;
};

struct Listing {
    /// Entries in the order the file system returned them; "." and ".." never appear.
    std::vector<Entry> entries;
    /// The directory's own device.
    dev_t device = 0;
    /// A read failed after the first one: entries are missing.
    bool truncated = false;
};

/// Lists `path` (which must be a directory and not a symbolic link). Absent when it
/// cannot be opened, is on another device than `requiredDevice`, is a kernel virtual
/// file system (proc, sysfs, cgroup, debugfs, tracefs, securityfs, bpf, autofs), or
/// its first read fails; a later failing read shortens the listing. With
/// `includeHidden` false, names starting with "." are left out. Entries whose status
/// cannot be read are skipped.
std::optional<Listing> readDirectory(const std::filesystem::path& path, bool includeHidden,
                                     std::optional<dev_t> requiredDevice);

/// Lists the directory open at `fd` (not closed), as readDirectory does.
std::optional<Listing> readDirectoryAt(int fd, bool includeHidden, std::optional<dev_t> requiredDevice);

/// The (device, inode) pairs one walk has counted; shared by every thread of the walk.
/// Thread-safe.
class SeenFiles {
public:
    SeenFiles();
    ~SeenFiles();
    SeenFiles(const SeenFiles&) = delete;
    SeenFiles& operator=(const SeenFiles&) = delete;
    /// True the first time a pair is offered, false ever after.
    bool claim(dev_t device, std::uint64_t inode);

private:
    struct Shards;
    std::unique_ptr<Shards> m_shards;
};

/// Sums the tree below `path`: files' allocation, file count (regular and special
/// files; symbolic links and folders are not counted) and the latest modification
/// time of any entry below (not `path` itself). Each (device, inode) counts once, as
/// `du -s` counts it. `fanOut` levels are walked in parallel (only where a folder has
/// two or more subfolders); below that, in sequence. Every level stays on its parent's
/// device. A folder that cannot be opened or read to the end adds to
/// `unreadableFolders`. The flag is checked before each folder is read: after a
/// cancel, folders not yet read contribute nothing.
FastDiskUsage::Usage measureTree(const std::filesystem::path& path, bool includeHidden, const CancelFlag& cancel,
                                 int fanOut, std::optional<dev_t> requiredDevice);

/// The same walk of the folder `name` inside the directory open at `parentFd`, sharing
/// `seen` with the rest of a larger walk. The folder itself is claimed in `seen`
/// first: one already counted gives zero.
FastDiskUsage::Usage measureTreeAt(int parentFd, const std::string& name, bool includeHidden, const CancelFlag& cancel,
                                   int fanOut, std::optional<dev_t> requiredDevice, SeenFiles& seen);

}  // namespace BulkDirectoryWalker
}  // namespace DiskAnalyzerKit
