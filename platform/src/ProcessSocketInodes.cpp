/*
 * Maps processes to the socket inodes they hold open by reading the links in each /proc/PID/fd
 * folder. readProcessSocketInodes reads the folders anew on every call, while SocketInodeCache
 * keeps the lists between calls and rereads a folder when its inode or descriptor count changed,
 * or when a wanted inode is found nowhere. One mutex guards the kept lists, the set of inodes
 * without an owner and the read counter, so concurrent read() calls run one after another.
 */
#include "Platform/ProcessSocketInodes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// An empty list stands for no sockets as well as for a folder that cannot be opened, such as that
// of a process that has exited.
std::vector<std::uint64_t> socketInodesOf(const std::filesystem::path& fdFolder) {
    std::vector<std::uint64_t> inodes;
    const int folderFd = ::open(fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return inodes;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folderFd));
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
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
        // A link that fills the buffer may be cut short, so it is skipped.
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
    // readdir promises no order; sorting the pairs lists the inodes by descriptor number.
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

namespace Platform {

SocketInodeCache::SocketInodeCache(SystemRoots roots) : m_roots(std::move(roots)) {}

SocketInodeCache& SocketInodeCache::shared() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* cache = new SocketInodeCache();
    return *cache;
}

std::size_t SocketInodeCache::lastFolderReads() const {
    std::lock_guard lock(m_mutex);
    return m_lastFolderReads;
}

std::vector<ProcessSocketInodes> SocketInodeCache::read(const std::unordered_set<std::uint64_t>& wanted) {
    std::lock_guard lock(m_mutex);
    m_lastFolderReads = 0;
    const auto pids = listProcessIds(m_roots);
    std::unordered_map<pid_t, Entry> entries;
    entries.reserve(pids.size());
    std::unordered_set<pid_t> fresh;
    const auto readFolder = [&](pid_t pid, Entry& entry) {
        entry.inodes = socketInodesOf(m_roots.proc / std::to_string(pid) / "fd");
        fresh.insert(pid);
        ++m_lastFolderReads;
    };
    for (pid_t pid : pids) {
        struct stat info {};
        if (::stat((m_roots.proc / std::to_string(pid) / "fd").c_str(), &info) != 0) continue;
        Entry entry;
        // Taken before the folder is read: a descriptor opened in between changes the next count
        // and forces a reread.
        entry.folderInode = info.st_ino;
        entry.descriptors = info.st_size;
        const auto kept = m_entries.find(pid);
        // A size of 0 gives no count to compare, so such a folder is read every time; another
        // folder inode can mean a reused pid.
        if (entry.descriptors > 0 && kept != m_entries.end() && kept->second.folderInode == entry.folderInode &&
            kept->second.descriptors == entry.descriptors)
            entry.inodes = std::move(kept->second.inodes);
        else
            readFolder(pid, entry);
        entries.emplace(pid, std::move(entry));
    }

    const auto missing = [&] {
        std::unordered_set<std::uint64_t> held;
        for (const auto& [pid, entry] : entries) held.insert(entry.inodes.begin(), entry.inodes.end());
        std::unordered_set<std::uint64_t> result;
        for (auto inode : wanted)
            if (!held.contains(inode) && !m_unowned.contains(inode)) result.insert(inode);
        return result;
    };
    // Same count, other sockets: most likely in a process that already held some.
    if (!missing().empty()) {
        for (auto& [pid, entry] : entries)
            if (!entry.inodes.empty() && !fresh.contains(pid)) readFolder(pid, entry);
        if (!missing().empty())
            for (auto& [pid, entry] : entries)
                if (!fresh.contains(pid)) readFolder(pid, entry);
    }
    // missing() leaves out inodes already known as unowned, so those still wanted are added back:
    // with 7 known, and 7 and 9 wanted but held by no process, it yields 9 and the loop adds 7.
    // Neither triggers the extra rereads next time.
    auto unowned = missing();
    for (auto inode : m_unowned)
        if (wanted.contains(inode)) unowned.insert(inode);
    m_unowned = std::move(unowned);
    m_entries = std::move(entries);

    std::vector<ProcessSocketInodes> result;
    // Walking pids rather than the unordered map keeps the order of listProcessIds.
    for (pid_t pid : pids) {
        const auto found = m_entries.find(pid);
        if (found != m_entries.end() && !found->second.inodes.empty()) result.push_back({pid, found->second.inodes});
    }
    return result;
}

}  // namespace Platform
