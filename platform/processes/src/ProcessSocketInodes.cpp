#include "Platform/ProcessSocketInodes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "Platform/UniqueFd.hpp"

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

namespace Platform {

namespace {

/// The socket inode a descriptor link names ("socket:[123]"), 0 for anything else.
std::uint64_t socketOfLink(int folderFd, const char* name) {
    char target[64];
    const ssize_t n = ::readlinkat(folderFd, name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return 0;
    std::string_view link(target, static_cast<std::size_t>(n));
    static constexpr std::string_view prefix = "socket:[";
    if (!link.starts_with(prefix) || !link.ends_with(']')) return 0;
    link.remove_prefix(prefix.size());
    link.remove_suffix(1);
    std::uint64_t inode = 0;
    auto [end, error] = std::from_chars(link.data(), link.data() + link.size(), inode);
    return error == std::errc{} && end == link.data() + link.size() ? inode : 0;
}

}  // namespace

SocketInodeCache::SocketInodeCache(SystemRoots roots) : m_roots(std::move(roots)), m_dirents(32 * 1024) {}

SocketInodeCache& SocketInodeCache::shared() {
    static auto* cache = new SocketInodeCache();
    return *cache;
}

std::size_t SocketInodeCache::lastFolderReads() const {
    std::lock_guard lock(m_mutex);
    return m_lastFolderReads;
}

std::size_t SocketInodeCache::lastLinkReads() const {
    std::lock_guard lock(m_mutex);
    return m_lastLinkReads;
}

std::size_t SocketInodeCache::lastLinkReads(pid_t pid) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(pid);
    return found == m_entries.end() ? 0 : found->second.linkReads;
}

bool SocketInodeCache::listDescriptors(int folderFd, std::vector<int>& numbers) {
    numbers.clear();
    for (;;) {
        const ssize_t n = ::getdents64(folderFd, m_dirents.data(), m_dirents.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(m_dirents.data() + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            int number = 0;
            auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
            if (error == std::errc{} && end == name.data() + name.size()) numbers.push_back(number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return true;
}

std::size_t SocketInodeCache::readLinks(int folderFd, Entry& entry, const Entry* kept,
                                       const std::unordered_set<std::uint64_t>& wanted) {
    // A descriptor number the process held at the last pass is taken as holding the
    // same file: the number set is what one getdents pass tells, on every kernel. A
    // descriptor closed and reopened under its number in between is found by the search
    // for wanted sockets that nobody holds, and one kept as a wanted socket is read
    // again: the lowest free number is the one the next open gets, so a process that
    // closed a socket another process still holds would otherwise stay its holder.
    static const std::vector<std::pair<int, std::uint64_t>> none;
    const auto& before = kept ? kept->descriptors : none;
    auto known = before.begin();
    std::size_t unknown = 0;
    for (auto& [number, inode] : entry.descriptors) {
        while (known != before.end() && known->first < number) ++known;
        const bool held = known != before.end() && known->first == number;
        if (held) {
            inode = known->second;
            if (inode == 0 || !wanted.contains(inode)) continue;
        } else {
            ++unknown;
        }
        char name[16];
        auto [end, error] = std::to_chars(name, name + sizeof name - 1, number);
        *end = '\0';
        inode = socketOfLink(folderFd, name);
        ++entry.linkReads;
        ++m_lastLinkReads;
    }
    return unknown;
}

bool SocketInodeCache::stillHoldsWanted(int procFd, pid_t pid, Entry& entry,
                                        const std::unordered_set<std::uint64_t>& wanted) {
    for (const auto& [number, inode] : entry.descriptors) {
        if (inode == 0 || !wanted.contains(inode)) continue;
        char relative[48];
        auto [end, error] = std::to_chars(relative, relative + 16, pid);
        std::memcpy(end, "/fd/", 4);
        auto [numberEnd, numberError] = std::to_chars(end + 4, relative + sizeof relative - 1, number);
        *numberEnd = '\0';
        ++entry.linkReads;
        ++m_lastLinkReads;
        if (socketOfLink(procFd, relative) != inode) return false;
    }
    return true;
}

std::vector<ProcessSocketInodes> SocketInodeCache::read(const std::unordered_set<std::uint64_t>& wanted) {
    std::lock_guard lock(m_mutex);
    m_lastFolderReads = 0;
    m_lastLinkReads = 0;
    const auto pids = listProcessIds(m_roots);
    const UniqueFd proc(::open(m_roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::unordered_map<pid_t, Entry> entries;
    entries.reserve(pids.size());
    std::vector<int> numbers;
    const auto openFolder = [&](pid_t pid) {
        char relative[32];
        auto [end, error] = std::to_chars(relative, relative + 16, pid);
        std::memcpy(end, "/fd", 4);
        return ::openat(proc.get(), relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    // Since Linux 6.2 a descriptor folder's size is its descriptor count: a folder of the
    // same process lifetime (same inode) with the same count is taken as unchanged
    // without listing it, the cheapest test there is. Where the size tells nothing (0
    // before 6.2, and on anything but procfs) the listing decides.
    struct statfs filesystem {};
    const bool sizeCounts =
        proc.get() >= 0 && ::fstatfs(proc.get(), &filesystem) == 0 && filesystem.f_type == PROC_SUPER_MAGIC;
    if (proc.get() >= 0) {
        for (pid_t pid : pids) {
            const auto kept = m_entries.find(pid);
            char relative[32];
            auto [end, error] = std::to_chars(relative, relative + 16, pid);
            std::memcpy(end, "/fd", 4);
            struct stat info {};
            if (::fstatat(proc.get(), relative, &info, 0) != 0) continue;
            if (sizeCounts && info.st_size > 0 && kept != m_entries.end() &&
                kept->second.folderInode == info.st_ino &&
                kept->second.descriptors.size() == static_cast<std::size_t>(info.st_size)) {
                // As many descriptors may be other ones: a socket closed and a file
                // opened in its place keep the count. The wanted sockets it is taken to
                // hold are read again; any that changed makes the folder listed.
                kept->second.linkReads = 0;
                if (stillHoldsWanted(proc.get(), pid, kept->second, wanted)) {
                    entries.emplace(pid, std::move(kept->second));
                    continue;
                }
            }
            const UniqueFd folder(::openat(proc.get(), relative, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 ||
                !listDescriptors(folder.get(), numbers))
                continue;
            Entry entry;
            entry.folderInode = info.st_ino;
            entry.descriptors.reserve(numbers.size());
            for (int number : numbers) entry.descriptors.emplace_back(number, 0);
            // A pid reused by a newcomer has another start time: nothing of the old set is
            // kept. The same folder inode is the same lifetime; another one may be only
            // procfs reissuing it after memory pressure reclaimed the old, which the start
            // time tells apart (read once per lifetime and per reissue).
            bool same = kept != m_entries.end() && kept->second.folderInode == entry.folderInode;
            entry.startTicks =
                same ? kept->second.startTicks : readProcessStartTicksAt(proc.get(), pid).value_or(0);
            if (!same && kept != m_entries.end() && entry.startTicks != 0)
                same = kept->second.startTicks == entry.startTicks;
            const std::size_t unknown = readLinks(folder.get(), entry, same ? &kept->second : nullptr, wanted);
            if (!same || (unknown > 0 && unknown == entry.descriptors.size())) ++m_lastFolderReads;
            entries.emplace(pid, std::move(entry));
        }
    }

    std::unordered_set<std::uint64_t> held;
    for (const auto& [pid, entry] : entries)
        for (const auto& [number, inode] : entry.descriptors)
            if (inode != 0) held.insert(inode);
    std::unordered_set<std::uint64_t> missing;
    for (auto inode : wanted)
        if (!held.contains(inode) && !m_unowned.contains(inode)) missing.insert(inode);
    if (missing.empty()) m_searched.clear();

    // Wanted sockets nobody is known to hold: every link of the processes that hold
    // sockets is read again (the likeliest place), then of every other one, at most
    // `searchBudget` folders a pass; the search goes on at the next pass where it
    // stopped, so a busy machine never costs a read of every descriptor of every process
    // in one pass.
    bool finished = true;
    if (!missing.empty()) {
        std::vector<pid_t> order;
        for (int holders = 1; holders >= 0; --holders)
            for (pid_t pid : pids) {
                const auto found = entries.find(pid);
                if (found == entries.end() || m_searched.contains(pid)) continue;
                const bool holds =
                    std::any_of(found->second.descriptors.begin(), found->second.descriptors.end(),
                                [](const auto& d) { return d.second != 0; });
                if (holds == (holders == 1) && found->second.linkReads < found->second.descriptors.size())
                    order.push_back(pid);
            }
        std::size_t searched = 0;
        for (pid_t pid : order) {
            if (missing.empty()) break;
            if (searched == searchBudget) {
                finished = false;
                break;
            }
            const UniqueFd folder(openFolder(pid));
            if (folder.get() < 0) continue;
            Entry& entry = entries[pid];
            readLinks(folder.get(), entry, nullptr, wanted);
            ++m_lastFolderReads;
            ++searched;
            m_searched.insert(pid);
            for (const auto& [number, inode] : entry.descriptors) missing.erase(inode);
        }
    }
    // What a whole search found in no readable folder (another user's process) is held
    // by nobody we can see; it stays so while it is wanted, and costs no search again.
    std::unordered_set<std::uint64_t> unowned;
    if (finished) {
        unowned = missing;
        m_searched.clear();
    }
    for (auto inode : m_unowned)
        if (wanted.contains(inode) && !held.contains(inode)) unowned.insert(inode);
    m_unowned = std::move(unowned);
    m_entries = std::move(entries);

    std::vector<ProcessSocketInodes> result;
    for (pid_t pid : pids) {
        const auto found = m_entries.find(pid);
        if (found == m_entries.end()) continue;
        ProcessSocketInodes sockets{pid, {}};
        for (const auto& [number, inode] : found->second.descriptors)
            if (inode != 0) sockets.inodes.push_back(inode);
        if (!sockets.inodes.empty()) result.push_back(std::move(sockets));
    }
    return result;
}

}  // namespace Platform
