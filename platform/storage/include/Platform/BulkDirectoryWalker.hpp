#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

/// Whole-directory reads: every entry of a folder in one large read per 256 KiB, then
/// one status read per entry relative to the open folder. Names are raw bytes
/// throughout; symbolic links are never followed.
namespace BulkDirectoryWalker {

using FileDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

/// Bytes asked of the kernel per read of a folder's entries.
inline constexpr std::size_t bufferSize = 262'144;

/// One child of a directory.
struct Entry {
    /// The name as stored on disk, raw bytes (not necessarily UTF-8).
    std::string name;
    bool isDirectory = false;
    bool isSymlink = false;
    bool isRegular = false;
    /// Something is mounted here (the kernel's mount-root attribute): its contents
    /// belong to another mount, even one of the same device (a bind mount).
    bool isMountRoot = false;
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
    std::uint32_t owner = 0;
    /// The permission bits (mode & 07777); 0 where the status gave no mode.
    std::uint32_t permissions = 0;
    /// When its status last changed; absent when the file system does not tell.
    std::optional<FileDate> changed;
    /// The inode attribute bits the file system knows and has set, in the kernel's values.
    std::uint64_t attributes = 0;
    /// The mount it was reached through; 0 where the kernel has no mount ids.
    std::uint64_t mount = 0;

    /// The name for display: invalid UTF-8 replaced by U+FFFD.
    std::string displayName() const;
    bool operator==(const Entry&) const = default;
};

struct Listing {
    /// Entries in the order the file system returned them; "." and ".." never appear.
    std::vector<Entry> entries;
    /// The directory's own device.
    dev_t device = 0;
    /// A read failed after the first one, or a listed name could not be looked at:
    /// entries are missing.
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

/// Whether the folder open at `fd` lies on a kernel virtual file system, which no
/// listing enters.
bool isVirtualFileSystemAt(int fd);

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

/// How `walkBelow` goes through a tree.
struct WalkOptions {
    /// Threads reading folders at once, sharing one stack of folders still to read.
    unsigned workers = 1;
    /// Entries on another device are passed over; by default the root's own.
    std::optional<dev_t> device;
    bool includeHidden = true;
    /// Only regular files and folders (and entries whose type the listing leaves open)
    /// get a status read; links, devices, sockets and pipes are passed over unseen.
    bool foldersAndFilesOnly = false;
    /// Asked before each folder is read: once true, folders not yet read are dropped.
    std::function<bool()> cancelled;
};

/// Sees one entry of the walk with its full path; for a folder, returns whether the
/// walk goes into it. Called on walker threads, several at a time.
using WalkVisitor = std::function<bool(const std::string& path, const Entry& entry)>;

/// Walks everything below the folder `root` (already resolved, not followed) and
/// returns when every reachable folder has been read. The walk never leaves the
/// root's mount: each folder is opened relative to the root with the kernel refusing
/// any step across a mount point, an entry that is a mount root (a folder or a single
/// file mounted over a name) or that shows another mount id is not shown, whatever its
/// device. Folders that cannot be opened or read are passed over.
void walkBelow(const std::string& root, const WalkOptions& options, const WalkVisitor& visit);

}  // namespace BulkDirectoryWalker
}  // namespace Platform
