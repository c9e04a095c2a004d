#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace DedupKit::detail {

/// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

/// A path split into an opened parent folder and a leaf name. Every action on a
/// user's file goes through the parent descriptor with the leaf not followed, so a
/// component swapped for a symbolic link cannot redirect it.
struct PathAt {
    UniqueFd parent;
    std::string name;

    /// "/proc/self/fd/<parent>/<name>": for the calls that take only a path (the
    /// l*xattr family); intermediate components resolve through the held descriptor.
    std::string procPath() const;
};

/// Opens the parent folder of an absolute path without following any symbolic link
/// on the way (openat2 RESOLVE_NO_SYMLINKS where the kernel has it). Absent for a
/// relative path, a path ending in "/", "." or "..", or a parent that cannot be opened.
std::optional<PathAt> openAt(const std::string& path);

/// Opens a regular file read-only through its parent, never following the leaf;
/// an invalid descriptor when it is missing, unreadable or not a regular file.
UniqueFd openRegularFile(const std::string& path);
UniqueFd openRegularFileAt(const PathAt& at, int extraFlags = 0);

/// statx's mount id (STATX_MNT_ID), at byte 144 of the kernel's record; older C
/// library headers keep that place as padding.
inline std::uint64_t statxMountId(const struct statx& sx) {
    static_assert(sizeof(struct statx) >= 152, "statx records reach past the mount id");
    std::uint64_t id;
    std::memcpy(&id, reinterpret_cast<const char*>(&sx) + 144, sizeof id);
    return id;
}

/// Whether a statx answer says it is the root of a mount: a mount point, a bind mount
/// of a folder or of a single file. Kernels that cannot tell say no.
inline bool statxIsMountRoot(const struct statx& sx) {
    return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

/// The folder part of a path ("/" for "/x").
std::string parentPath(const std::string& path);
/// The last component of a path.
std::string lastComponent(const std::string& path);

}  // namespace DedupKit::detail
