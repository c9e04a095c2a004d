#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The sockets one process holds, by inode, in descriptor order.
struct ProcessSocketInodes {
    pid_t pid = 0;
    std::vector<std::uint64_t> inodes;

    bool operator==(const ProcessSocketInodes&) const = default;
};

/// Scans <proc>/<pid>/fd of every process for "socket:[inode]" links. Processes
/// in ascending pid order, descriptors in ascending number; a process whose
/// descriptor table cannot be read (another user's, without privileges) or that
/// holds no socket is left out. Blocking; safe from any thread.
std::vector<ProcessSocketInodes> readProcessSocketInodes(const SystemRoots& roots = {});

/// The same scan, remembering each process's sockets between calls so that a
/// process table of thousands of idle processes costs a stat (since Linux 6.2) or one
/// descriptor listing (getdents, before) of each process rather than a read of every
/// descriptor link.
///
/// A process's descriptors are kept while its descriptor folder is the same inode
/// (procfs gives every process lifetime its own, so a pid reused by a newcomer never
/// takes the old set). A folder whose size (its descriptor count since Linux 6.2) is
/// the count kept is taken as unchanged; any other is listed, and only the links of
/// descriptor numbers not held at the last pass are read, which works alike on every
/// kernel. A wanted socket a process is taken to hold is read again at every call: a
/// process that closed it and opened anything else in its place (the same count, or the
/// same number) is never reported as its holder while another process still holds it.
/// A socket closed and another opened under the same number between two calls
/// is not seen by the listing: any inode of `wanted` that no kept set holds makes the
/// processes that hold sockets read every link again, then every other process, at
/// most `searchBudget` folders a call (the search goes on at the next call); an inode
/// that a whole search finds in no readable folder (another user's process) is
/// remembered as unowned while it stays wanted, so it does not bring a search on
/// every call. Thread-safe; blocking.
class SocketInodeCache {
  public:
    /// How many descriptor folders one call reads in full looking for wanted sockets.
    static constexpr std::size_t searchBudget = 256;

    explicit SocketInodeCache(SystemRoots roots = {});
    /// The cache of the real /proc, shared by the listening scan and the traffic sample.
    static SocketInodeCache& shared();

    /// Every process holding a socket, as readProcessSocketInodes gives it.
    std::vector<ProcessSocketInodes> read(const std::unordered_set<std::uint64_t>& wanted = {});
    /// How many descriptor folders the last read() read in full (a new process, or a
    /// search for a wanted socket).
    std::size_t lastFolderReads() const;
    /// How many descriptor links the last read() read, in all and of one process.
    std::size_t lastLinkReads() const;
    std::size_t lastLinkReads(pid_t pid) const;

  private:
    struct Entry {
        std::uint64_t folderInode = 0;
        /// Clock ticks after boot the process started at: what tells one process
        /// lifetime from the next under a reused pid, since procfs hands the folder a new
        /// inode number whenever its cached inode was reclaimed.
        std::uint64_t startTicks = 0;
        /// (descriptor number, socket inode or 0 for any other file), ascending number.
        std::vector<std::pair<int, std::uint64_t>> descriptors;
        std::size_t linkReads = 0;  ///< at the last read()
    };
    bool listDescriptors(int folderFd, std::vector<int>& numbers);
    /// Fills `entry`'s descriptors from `kept` and the links of the others; returns how
    /// many it did not hold before.
    std::size_t readLinks(int folderFd, Entry& entry, const Entry* kept,
                          const std::unordered_set<std::uint64_t>& wanted);
    /// Whether every wanted socket `entry` is taken to hold is still behind its number.
    bool stillHoldsWanted(int procFd, pid_t pid, Entry& entry, const std::unordered_set<std::uint64_t>& wanted);

    SystemRoots m_roots;
    mutable std::mutex m_mutex;
    std::unordered_map<pid_t, Entry> m_entries;
    std::unordered_set<std::uint64_t> m_unowned;
    std::unordered_set<pid_t> m_searched;  ///< searched for the current missing sockets
    std::vector<char> m_dirents;           ///< getdents64 buffer, kept across calls
    std::size_t m_lastFolderReads = 0;
    std::size_t m_lastLinkReads = 0;
};

}  // namespace Platform
