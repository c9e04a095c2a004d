#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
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
/// process table of thousands of idle processes costs one stat of each descriptor
/// folder rather than a read of every descriptor link.
///
/// A process's set is kept while its descriptor folder is the same inode (procfs
/// gives every process lifetime its own, so a pid reused by a newcomer never takes
/// the old set) with the same number of open descriptors (its size since Linux 6.2;
/// a kernel that reports 0 gets every folder read, as readProcessSocketInodes
/// does). A socket closed and another opened between two calls keeps the count:
/// any inode of `wanted` that no kept set holds makes the processes that hold
/// sockets read again, then every other one; an inode that even this finds in no
/// readable folder (another user's process) is remembered as unowned while it
/// stays wanted, so it does not bring a full read on every call. Thread-safe;
/// blocking.
class SocketInodeCache {
  public:
    explicit SocketInodeCache(SystemRoots roots = {});
    /// The cache of the real /proc, shared by the listening scan and the traffic sample.
    static SocketInodeCache& shared();

    /// Every process holding a socket, as readProcessSocketInodes gives it.
    std::vector<ProcessSocketInodes> read(const std::unordered_set<std::uint64_t>& wanted = {});
    /// How many descriptor folders the last read() read in full.
    std::size_t lastFolderReads() const;

  private:
    struct Entry {
        std::uint64_t folderInode = 0;
        std::int64_t descriptors = 0;
        std::vector<std::uint64_t> inodes;
    };
    SystemRoots m_roots;
    mutable std::mutex m_mutex;
    std::unordered_map<pid_t, Entry> m_entries;
    std::unordered_set<std::uint64_t> m_unowned;
    std::size_t m_lastFolderReads = 0;
};

}  // namespace Platform
