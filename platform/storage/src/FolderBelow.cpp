/*
 * Opens folders below a root without following links or entering other mounts, and uses that to
 * tell whether a listed item was replaced. openFolderBelow normalizes the paths and opens the
 * root, then openFolderAt walks the rest, in one kernel call or, where that call does not exist,
 * one component at a time. Both walks report a link as ELOOP and a mount or a way out as EXDEV,
 * and swapRefusal words its answer by those codes.
 */
#include "Platform/FolderBelow.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "BaseKit/PathContainment.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Device and inode together identify a file. AT_STATX_DONT_SYNC accepts cached values, which
// spares a network file system a trip to its server.
std::optional<FileIdentity> identityAt(int fd, const char* name, int flags) {
    struct statx info {};
    if (::statx(fd, name, flags | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_INO, &info) != 0) return std::nullopt;
    return FileIdentity{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
}

bool isMountRoot(int fd) {
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &info) != 0) return false;
    // The mask is tested first: a kernel that does not report the mark makes this false, not an
    // error.
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// One component below `parent`, never through a link; a mount there is refused unless
// `crossing`. The kernel's mount-root mark tells a bind mount of the same device too.
int openStep(int parent, const std::string& name, bool crossing, int& error) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the fstatat below may overwrite errno. That call is needed because
        // O_DIRECTORY makes a link fail with ENOTDIR, just as a plain file does.
        error = errno;
        struct stat info {};
        if (error == ENOTDIR && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            error = ELOOP;
        return -1;
    }
    if (!crossing && isMountRoot(fd)) {
        ::close(fd);
        error = EXDEV;
        return -1;
    }
    return fd;
}

}  // namespace

// Returns a descriptor the caller must close, or -1 with `error` set; on success `error` is left
// alone.
int openFolderAt(int parent, const fs::path& relative, int& error) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    int fd;
    // EAGAIN: a rename elsewhere on the volume raced the lookup; the kernel asks to retry.
    do fd = static_cast<int>(::syscall(SYS_openat2, parent, relative.c_str(), &how, sizeof how));
    while (fd < 0 && errno == EAGAIN);
    if (fd >= 0) return fd;
    if (errno == ENOTDIR) {
        // A link as the last component is "not a folder" to O_DIRECTORY: told apart
        // from a file put there, it is the link it is.
        error = ENOTDIR;
        // O_PATH with O_NOFOLLOW opens a final link itself instead of failing on it, so fstat can
        // see its type.
        how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
        const UniqueFd last(static_cast<int>(::syscall(SYS_openat2, parent, relative.c_str(), &how, sizeof how)));
        struct stat info {};
        if (last.valid() && ::fstat(last.get(), &info) == 0 && S_ISLNK(info.st_mode)) error = ELOOP;
        return -1;
    }
    // Only ENOSYS, a kernel without openat2, leads on to the walk by hand; other errors are final.
    if (errno != ENOSYS) {
        error = errno;
        return -1;
    }
    // The walk replaces the descriptor it holds at each step, so it starts from a duplicate and
    // leaves the caller's `parent` open.
    UniqueFd at(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            error = EXDEV;
            return -1;
        }
        const int next = openStep(at.get(), part.native(), false, error);
        if (next < 0) return -1;
        at.reset(next);
    }
    return at.release();
}

std::optional<FileIdentity> identityOf(const fs::path& path) {
    return identityAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

// `error` may be null and is written only on failure. An invalid result means the folder was not
// opened.
UniqueFd openFolderBelow(const fs::path& root, const fs::path& path, int* error) {
    int failure = 0;
    const auto fail = [&](int e) {
        if (error) *error = e;
        return UniqueFd();
    };
    const std::string top = BaseKit::standardizedPath(root);
    const std::string target = BaseKit::standardizedPath(path);
    if (target != top && !BaseKit::isInside(target, top)) return fail(EXDEV);
    // The root is opened without O_NOFOLLOW, so it may itself be a link; the strict rules start
    // below it.
    UniqueFd at(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) return fail(errno);
    if (target == top) return at;
    fs::path relative = fs::path(target).lexically_relative(top);
    if (top == "/") {
        // Each top folder of "/" stands for its own volume: only its name must not be a link.
        const auto first = relative.begin();
        // For "/data/a/b" this opens "data" even if it is a mount, and "a/b" is then opened with
        // crossing refused.
        const int next = openStep(at.get(), first->native(), true, failure);
        if (next < 0) return fail(failure);
        at.reset(next);
        fs::path rest;
        for (auto it = std::next(first); it != relative.end(); ++it) rest /= *it;
        if (rest.empty()) return at;
        relative = rest;
    }
    const int fd = openFolderAt(at.get(), relative, failure);
    if (fd < 0) return fail(failure);
    return UniqueFd(fd);
}

// Gives a sentence only when a change was seen. Nullopt also covers an item that is gone or a
// folder that failed to open for another reason, so it does not prove the item is there.
std::optional<BaseKit::Sentence> swapRefusal(const fs::path& root, const fs::path& item,
                                             const std::optional<FileIdentity>& listed) {
    const fs::path normal = fs::path(BaseKit::standardizedPath(item));
    const fs::path name = normal.filename();
    if (name.empty()) return std::nullopt;
    int error = 0;
    // Only the parent is opened this way, so the item itself may be a link or a plain file.
    const UniqueFd folder = openFolderBelow(root, normal.parent_path(), &error);
    if (!folder.valid()) {
        if (error == ELOOP)
            return BaseKit::Sentence{
                BaseKit::RunTimeText::marked(
                    "A folder on the way to %1 became a symbolic link since it was listed; left as it is"),
                {item.string()}};
        if (error == EXDEV)
            return BaseKit::Sentence{
                BaseKit::RunTimeText::marked(
                    "A folder on the way to %1 became another volume since it was listed; left as it is"),
                {item.string()}};
        return std::nullopt;
    }
    // The action goes by name: the name must lead where the descriptors do.
    const std::optional<FileIdentity> byName = identityAt(AT_FDCWD, normal.parent_path().c_str(), 0);
    const std::optional<FileIdentity> held = identityAt(folder.get(), "", AT_EMPTY_PATH);
    const std::optional<FileIdentity> now = identityAt(folder.get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!now) return std::nullopt;
    // Without a listed identity only the folder is compared: the path must still reach the one
    // held open.
    if (byName != held || (listed && *now != *listed))
        return BaseKit::Sentence{
            BaseKit::RunTimeText::marked("%1 was replaced since it was listed; left as it is"),
            {item.string()}};
    return std::nullopt;
}

}  // namespace Platform
