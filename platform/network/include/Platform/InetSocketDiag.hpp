#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

/// One TCP or UDP socket of the caller's network namespace, as the kernel's
/// socket-diagnostics interface (NETLINK_SOCK_DIAG) reports it.
struct InetSocket {
    std::uint64_t inode = 0;  ///< matches the "socket:[inode]" links in /proc/<pid>/fd
    int protocol = 0;         ///< IPPROTO_TCP or IPPROTO_UDP
    bool isIPv6 = false;
    std::uint8_t state = 0;  ///< kernel TCP state (TCP_LISTEN 10; unconnected UDP is TCP_CLOSE 7)
    /// Local address in network order; an IPv4 address fills the first 4 bytes.
    std::array<std::uint8_t, 16> localAddress{};
    std::uint16_t localPort = 0;   ///< host order
    std::uint16_t remotePort = 0;  ///< host order; 0 when the socket has no peer
    uid_t uid = 0;

    bool operator==(const InetSocket&) const = default;
};

/// Dumps the listening TCP sockets and all UDP sockets of IPv4 and IPv6. A family
/// or protocol the kernel has no diagnostics for (IPv6 disabled) contributes
/// nothing; absent when the netlink interface is unavailable, refuses every dump,
/// or a dump breaks off midway (a partial list would look like closed ports).
/// Blocking, bounded by a 2-second receive time-out per message; any thread.
std::optional<std::vector<InetSocket>> readInetSockets();

}  // namespace Platform
