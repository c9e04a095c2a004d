#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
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
    bool isRegular = false;
    /// Allocated bytes (blocks × 512) of the entry itself: a file's data, a folder's own
    /// blocks (not what it holds), a long link target's block.
    std::int64_t allocatedSize = 0;
    /// Length in bytes of a regular file; 0 for anything else.
    std::int64_t length = 0;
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

/// Sees every entry a walk lists (hidden ones as the walk includes them): the folder's
/// descriptor (open only for the call), the folder's path and the entry. Called from
/// the walk's threads, so it must be thread-safe; it must not close the descriptor.
using EntryVisitor = std::function<void(int folderFd, const std::string& folderPath, const Entry& entry)>;

/// Sums the tree below `path`: files' allocation, file count (regular and special
/// files; symbolic links and folders are not counted) and the latest modification
/// time of any entry below (not `path` itself). Each (device, inode) counts once, as
/// `du -s` counts it. `fanOut` levels are walked in parallel (only where a folder has
/// two or more subfolders); below that, in sequence. Every level stays on its parent's
/// device; an entry below on another volume is not entered, and the result names it
/// (`otherVolume`). A folder that cannot be opened or read to the end adds to
/// `unreadableFolders`. The flag is checked before each folder is read: after a
/// cancel, folders not yet read contribute nothing. With a visitor, every entry the
/// walk lists is shown to it as well, so one walk both sizes and looks.
FastDiskUsage::Usage measureTree(const std::filesystem::path& path, bool includeHidden, const CancelFlag& cancel,
                                 int fanOut, std::optional<dev_t> requiredDevice,
                                 const EntryVisitor* visitor = nullptr);

/// The same walk of the folder `name` inside the directory open at `parentFd`, sharing
/// `seen` with the rest of a larger walk. The folder itself is claimed in `seen`
/// first: one already counted gives zero. With `listed` (the folder as its parent's
/// listing showed it), a name that now leads elsewhere (a mount or another folder put
/// in its place) counts as one unreadable folder; a link is never followed.
FastDiskUsage::Usage measureTreeAt(int parentFd, const std::string& name, bool includeHidden, const CancelFlag& cancel,
                                   int fanOut, std::optional<dev_t> requiredDevice, SeenFiles& seen,
                                   const Entry* listed = nullptr);

}  // namespace BulkDirectoryWalker
}  // namespace DiskAnalyzerKit
