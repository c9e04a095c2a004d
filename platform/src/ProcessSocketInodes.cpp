#include "Platform/ProcessSocketInodes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

#include "Platform/ProcessRecord.hpp"

namespace Platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::vector<std::uint64_t> socketInodesOf(const std::filesystem::path& fdFolder) {
    std::vector<std::uint64_t> inodes;
    const int folderFd = ::open(fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return inodes;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folderFd));
    if (!dir) {
        ::close(folderFd);
        return inodes;
    }
    std::vector<std::pair<int, std::uint64_t>> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        int number = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error != std::errc{} || end != name.data() + name.size()) continue;

        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(dir.get()), entry->d_name, target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) continue;
        std::string_view link(target, static_cast<std::size_t>(n));
        static constexpr std::string_view kPrefix = "socket:[";
        if (!link.starts_with(kPrefix) || !link.ends_with(']')) continue;
        link.remove_prefix(kPrefix.size());
        link.remove_suffix(1);
        std::uint64_t inode = 0;
        auto [inodeEnd, inodeError] = std::from_chars(link.data(), link.data() + link.size(), inode);
        if (inodeError != std::errc{} || inodeEnd != link.data() + link.size()) continue;
        found.emplace_back(number, inode);
    }
    std::sort(found.begin(), found.end());
    inodes.reserve(found.size());
    for (const auto& [number, inode] : found) inodes.push_back(inode);
    return inodes;
}

}  // namespace

std::vector<ProcessSocketInodes> readProcessSocketInodes(const SystemRoots& roots) {
    std::vector<ProcessSocketInodes> result;
    for (pid_t pid : listProcessIds(roots)) {
        auto inodes = socketInodesOf(roots.proc / std::to_string(pid) / "fd");
        if (!inodes.empty()) result.push_back({pid, std::move(inodes)});
    }
    return result;
}

}  // namespace Platform
