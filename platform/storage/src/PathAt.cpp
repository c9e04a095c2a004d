// Names files by descriptors it holds (/proc/self/fd): race-free access to the user's files.
#include "Platform/PathAt.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

std::string PathAt::procPath() const {
    return "/proc/self/fd/" + std::to_string(parent.get()) + "/" + name;
}

std::string parentPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<PathAt> openAt(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string name = lastComponent(path);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string dir = parentPath(path);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, dir.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EAGAIN);
    if (fd < 0 && errno == ENOSYS) fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return PathAt{UniqueFd(fd), std::move(name)};
}

UniqueFd openFolderForLookup(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd openRegularFileAt(const PathAt& at, int extraFlags) {
    // O_NONBLOCK keeps a FIFO swapped in under the name from blocking the open.
    int fd = ::openat(at.parent.get(), at.name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags);
    if (fd < 0) return {};
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return owned;
}

UniqueFd openRegularFile(const std::string& path) {
    auto at = openAt(path);
    if (!at) return {};
    return openRegularFileAt(*at);
}

UniqueFd openRegularFileUnnoticed(const std::string& path) {
    auto at = openAt(path);
    if (!at) return {};
    // Reading a file the user did not open must not make it look used; on a volume
    // whose access times are kept, each update is also a metadata write the next
    // commit pays for.
    errno = 0;
    if (UniqueFd fd = openRegularFileAt(*at, O_NOATIME)) return fd;
    if (errno != EPERM) return {};
    return openRegularFileAt(*at);
}

}  // namespace Platform
