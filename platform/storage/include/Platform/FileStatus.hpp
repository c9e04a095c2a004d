#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

/// What the kernel tells of one directory entry, never following a symbolic link nor
/// triggering an automount.
struct FileStatus {
    std::uint32_t mode = 0;
    dev_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::uint32_t links = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::int64_t blocks = 0;  ///< allocated 512-byte units
    /// The inode attribute bits the file system both knows and has set (immutable,
    /// append-only, compressed, encrypted, verity, ...), in the kernel's values.
    std::uint64_t attributes = 0;
    /// The mount it was reached through; absent where the kernel has no mount ids.
    std::optional<std::uint64_t> mount;
    /// The name is itself a mount point (a folder or a single file mounted over it).
    bool mountRoot = false;
    timespec modified{};
    timespec changed{};
    std::optional<timespec> born;
};

/// The status of `name` in the folder open at `folder`; absent when it cannot be read.
std::optional<FileStatus> fileStatusAt(int folder, const std::string& name);
/// The status of `path` itself (a link as the link).
std::optional<FileStatus> fileStatus(const std::string& path);
/// The mount the open file or folder `fd` belongs to; absent where the kernel cannot tell.
std::optional<std::uint64_t> mountIdOf(int fd);

/// The per-inode flag word (immutable, append-only, no copy-on-write, ...) of the open
/// file `fd`, in the kernel's values; 0 where the file system keeps none.
std::uint32_t inodeFlagsOf(int fd);
/// Clears every inode flag of the open file `fd`; false when the kernel refuses.
bool clearInodeFlags(int fd);

/// The file systems whose storage facts differ for sharing files' data.
enum class FileSystemKind : std::uint8_t { btrfs, xfs, other, unknown };
FileSystemKind fileSystemKindOf(int fd);
FileSystemKind fileSystemKindAt(const std::string& path);
/// An id of the volume holding the open file `fd` that stays with the volume wherever it
/// is attached: where the device number is the disk's (XFS, ext4), its file system UUID
/// folded to 64 bits, so that a disk attached at another device keeps its id; on btrfs,
/// whose statfs id already stays and names the subvolume too (a snapshot's files keep
/// their inode numbers and birth times), that id. Absent when the kernel tells neither.
std::optional<std::uint64_t> volumeIdOf(int fd);
/// Whether the XFS volume holding `path` was made with its reflink feature (files may
/// share storage); false for any other volume or when it cannot be asked.
bool xfsHasReflink(const std::string& path);

}  // namespace Platform
