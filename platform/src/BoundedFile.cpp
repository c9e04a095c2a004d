/*
 * Reads a whole regular file into memory, or gives nullopt if it cannot be opened, is not a
 * regular file, exceeds the limit or ends before its reported size.
 */
#include "Platform/BoundedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace Platform {

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit, bool noFollow) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which the S_ISREG test
    // then rejects.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> out;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= limit) {
        std::string data(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t filled = 0;
        while (filled < data.size()) {
            const ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        if (filled == data.size()) out = std::move(data);
    }
    ::close(fd);
    return out;
}

}  // namespace Platform
