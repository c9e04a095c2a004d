#include "Platform/FileHandles.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace Platform {

namespace {

bool inMemory(const struct statfs& info) {
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

}  // namespace

int reopenUncached(int fd, int flags) {
    return reopenThroughDescriptor(fd, flags | O_DIRECT);
}

int reopenThroughDescriptor(int fd, int flags) {
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::open(self.c_str(), flags);
}

std::optional<std::filesystem::path> currentNameOf(int fd) {
    struct stat open {};
    if (fd < 0 || ::fstat(fd, &open) != 0 || open.st_nlink == 0) return std::nullopt;
    char target[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target || target[0] != '/') return std::nullopt;
    // The link's text marks an unlinked file and cannot say where a bind mount or another
    // root put it: the name counts only where it leads back to the same file.
    const std::filesystem::path name(std::string(target, static_cast<std::size_t>(n)));
    struct stat named {};
    if (::lstat(name.c_str(), &named) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return std::nullopt;
    return name;
}

bool isMemoryFileSystem(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && inMemory(info);
}

bool isMemoryFileSystem(const std::filesystem::path& path) {
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && inMemory(info);
}

UniqueFd openUnnamedFile(int folderFd, const char* name) {
    return UniqueFd(::openat(folderFd, name, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

bool commitVolume(const std::filesystem::path& path) {
    // Opened without following a link and without waiting on a device or a pipe: only
    // its volume is wanted.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    return fd && ::syncfs(fd.get()) == 0;
}

int reserveSpace(int fd, off_t offset, off_t length) {
    return ::fallocate(fd, 0, offset, length) == 0 ? 0 : errno;
}

}  // namespace Platform
