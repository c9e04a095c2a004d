#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

/// The byte counters of one TCP socket (any state), as the kernel's
/// socket-diagnostics interface reports them with its tcp_info extension.
struct TcpSocketCounters {
    std::uint64_t inode = 0;   ///< matches the "socket:[inode]" links in /proc/<pid>/fd
    std::uint64_t cookie = 0;  ///< the kernel's socket cookie: unique for the boot, never reused
    bool isIPv6 = false;
    std::uint64_t bytesReceived = 0;  ///< tcpi_bytes_received
    std::uint64_t bytesAcked = 0;     ///< tcpi_bytes_acked: sent and acknowledged by the peer
    bool operator==(const TcpSocketCounters&) const = default;
};

/// Dumps every TCP socket of IPv4 and IPv6 of the caller's network namespace with
/// its counters. Sockets without an inode (time-wait, orphans) are left out. An
/// unsupported family (IPv6 disabled) contributes nothing; absent when netlink is
/// unavailable or a dump breaks off midway. UDP has no per-socket byte counters
/// in the kernel's diagnostics, so it is not read here. Blocking, bounded by a
/// 2-second receive time-out per message; any thread.
std::optional<std::vector<TcpSocketCounters>> readTcpSocketCounters();

}  // namespace Platform
