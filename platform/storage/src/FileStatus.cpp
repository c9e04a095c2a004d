// Reads one file's status, attributes and inode flags, and what file system holds it.
#include "Platform/FileStatus.hpp"

#include "Platform/FileHandles.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

namespace {

// The mount id sits at byte 144 of the kernel's record; older C library headers keep
// that place as padding.
std::uint64_t mountIdIn(const struct statx& sx) {
    // The id takes 8 bytes from offset 144, so the record must be at least 152 bytes long.
    static_assert(sizeof(struct statx) >= 152, "statx records reach past the mount id");
    std::uint64_t id;
    std::memcpy(&id, reinterpret_cast<const char*>(&sx) + 144, sizeof id);
    return id;
}

// Shared by the three public status calls, which differ in folder, name and flags. A link as the
// last component is described itself, and looking at a path does not trigger an automount there.
std::optional<FileStatus> statusOf(int folder, const char* name, int flags = 0) {
    struct statx sx {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | flags,
                STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    FileStatus s;
    s.mode = sx.stx_mode;
    s.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.inode = sx.stx_ino;
    s.size = static_cast<std::int64_t>(sx.stx_size);
    s.links = sx.stx_nlink;
    s.uid = sx.stx_uid;
    s.gid = sx.stx_gid;
    s.blocks = static_cast<std::int64_t>(sx.stx_blocks);
    // A bit outside the mask means the file system does not report that attribute, so its value is
    // dropped.
    s.attributes = sx.stx_attributes & sx.stx_attributes_mask;
    // The kernel marks in stx_mask what it filled in. Without the mark the mount id, like the
    // birth time below, keeps the value FileStatus starts with.
    if (sx.stx_mask & STATX_MNT_ID) s.mount = mountIdIn(sx);
    s.mountRoot =
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    s.modified = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    s.changed = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    if (sx.stx_mask & STATX_BTIME) s.born = timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    return s;
}

FileSystemKind kindOf(const struct statfs& sf) {
    if (sf.f_type == BTRFS_SUPER_MAGIC) return FileSystemKind::btrfs;
    if (sf.f_type == XFS_SUPER_MAGIC) return FileSystemKind::xfs;
    return FileSystemKind::other;
}

}  // namespace

std::optional<FileStatus> fileStatusAt(int folder, const std::string& name) {
    return statusOf(folder, name.c_str());
}

// With AT_EMPTY_PATH the empty name makes statx describe the descriptor itself, so a rename cannot
// change which file is meant.
std::optional<FileStatus> fileStatusOf(int fd) {
    return statusOf(fd, "", AT_EMPTY_PATH);
}

std::optional<FileStatus> fileStatus(const std::string& path) {
    return statusOf(AT_FDCWD, path.c_str());
}

std::optional<std::uint64_t> mountIdOf(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
        return mountIdIn(sx);
    return std::nullopt;
}

// A failed request also gives 0, so a caller cannot tell a file without flags from a file system
// that has none to offer.
std::uint32_t inodeFlagsOf(int fd) {
    unsigned int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return flags;
}

// Writes the whole flag word as zero, so every flag the kernel lets a caller change is cleared
// together.
bool clearInodeFlags(int fd) {
    unsigned int none = 0;
    return ::ioctl(fd, FS_IOC_SETFLAGS, &none) == 0;
}

// `unknown` means the query failed; `other` means it succeeded but named neither btrfs nor XFS.
FileSystemKind fileSystemKindOf(int fd) {
    struct statfs sf {};
    if (::fstatfs(fd, &sf) != 0) return FileSystemKind::unknown;
    return kindOf(sf);
}

FileSystemKind fileSystemKindAt(const std::string& path) {
    struct statfs sf {};
    if (::statfs(path.c_str(), &sf) != 0) return FileSystemKind::unknown;
    return kindOf(sf);
}

// Picks the id in order: the statfs id for btrfs, else the superblock UUID folded to 64 bits, else
// the statfs id again when the kernel or file system gives no UUID.
std::optional<std::uint64_t> volumeIdOf(int fd) {
    struct statfs sf {};
    if (::fstatfs(fd, &sf) != 0) return std::nullopt;
    std::uint64_t fsid = 0;
    static_assert(sizeof sf.f_fsid == sizeof fsid);
    std::memcpy(&fsid, &sf.f_fsid, sizeof fsid);
    if (kindOf(sf) == FileSystemKind::btrfs) return fsid;
    // The UUID the file system keeps in its own superblock (FS_IOC_GETFSUUID, not in
    // every kernel's headers): the same on whatever device the disk is attached.
    struct {
        std::uint8_t length;
        std::uint8_t bytes[16];
    } uuid{};
    // The request number includes the size of the structure, 17 bytes here, so changing its layout
    // would make it a different request.
    constexpr unsigned long kGetUuid = _IOR(0x15, 0, decltype(uuid));
    if (::ioctl(fd, kGetUuid, &uuid) == 0 && uuid.length > 0 && uuid.length <= sizeof uuid.bytes) {
        std::uint64_t folded = 0;
        // Bytes eight apart share a place: bytes 0 and 8 are XORed into the lowest eight bits,
        // bytes 1 and 9 into the next. All 16 bytes thus take part in the result.
        for (std::uint8_t i = 0; i < uuid.length; ++i) folded ^= std::uint64_t{uuid.bytes[i]} << (8 * (i % 8));
        return folded;
    }
    return fsid;
}

// False covers both a file system without reflink and any failure to find out.
bool xfsHasReflink(const std::string& path) {
    if (fileSystemKindAt(path) != FileSystemKind::xfs) return false;
    // The XFS geometry (v5): its flag word sits at byte 92 and holds
    // XFS_FSOP_GEOM_FLAGS_REFLINK when the file system was made with reflink=1.
    struct Geometry {
        unsigned char bytes[256];
    } geometry{};
    constexpr unsigned long kFsGeometry = _IOR('X', 126, Geometry);
    // O_NONBLOCK keeps the open from waiting when the path names a pipe.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int rc = ::ioctl(fd, kFsGeometry, &geometry);
    ::close(fd);
    if (rc != 0) return false;
    std::uint32_t flags;
    // Copied out bytewise because the geometry is held as a plain byte array with no alignment for
    // a 32-bit read.
    std::memcpy(&flags, geometry.bytes + 92, sizeof flags);
    return (flags & 0x100000) != 0;
}

}  // namespace Platform
