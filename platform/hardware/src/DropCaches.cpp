/*
 * Asks the kernel to drop its clean caches by writing to a control file below the proc root, and
 * returns nothing on success or a readable message on failure.
 */
#include "Platform/DropCaches.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Platform {

std::optional<std::string> dropPageCaches(const SystemRoots& roots) {
    const std::filesystem::path file = roots.proc / "sys/vm/drop_caches";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot open " + file.string() + ": " + std::strerror(errno);
    ssize_t written;
    do {
        written = ::write(fd, "3\n", 2);
    } while (written < 0 && errno == EINTR);
    // close may overwrite errno, so the error of the write is kept before it.
    const int writeErrno = errno;
    ::close(fd);
    if (written != 2)
        return "cannot write " + file.string() + ": " +
               (written < 0 ? std::strerror(writeErrno) : std::string("short write"));
    return std::nullopt;
}

}  // namespace Platform
