#include "Platform/FileHandles.hpp"

#include <fcntl.h>
#include <linux/magic.h>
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
