/*
 * Reads a regular file whole or not at all, through one descriptor, so the file checked is the
 * file read.
 */
#include "Platform/BoundedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "Platform/UniqueFd.hpp"

namespace Platform {

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit, LastLink lastLink) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before S_ISREG can turn it
    // down.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (lastLink == LastLink::refuse ? O_NOFOLLOW : 0);
    const UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit)
        return std::nullopt;
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // Short when the file shrank after fstat or a read failed; bytes appended since then are left
    // out.
    if (filled != data.size()) return std::nullopt;
    return data;
}

}  // namespace Platform
