#pragma once

#include <sys/types.h>

#include <cstdint>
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

}  // namespace Platform
