#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ZelkorTest {

/// Pages of the file the page cache holds, by mincore over a mapping of it; 0 where the
/// file cannot be mapped.
inline std::size_t cachedPages(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path, ec));
    if (ec || size == 0) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    std::size_t count = 0;
    if (::mincore(map, size, resident.data()) == 0)
        for (unsigned char r : resident) count += r & 1;
    ::munmap(map, size);
    return count;
}

}  // namespace ZelkorTest
