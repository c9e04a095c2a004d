/*
 * Lists the TCP sockets of both address families with their byte counters, taken from the tcp_info
 * block that the kernel attaches to each sock_diag record. dumpAll runs dumpFamily for IPv4 and
 * then IPv6 on one netlink socket, and both append to the same vector. A refused family is merely
 * absent from the result, while a failed dump discards everything collected and gives nullopt.
 */
#include "Platform/TcpSocketCounters.hpp"

#include "SockDiagDump.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace Platform {

namespace {

// Both counters sit past the original tcp_info; an older kernel sends a shorter
// block, and its sockets then count as carrying no bytes.
constexpr std::size_t kInfoNeeded = offsetof(tcp_info, tcpi_bytes_received) + sizeof(std::uint64_t);

SockDiag::Dump dumpFamily(int fd, std::uint8_t family, std::uint32_t sequence, std::vector<TcpSocketCounters>& out) {
    inet_diag_req_v2 request{};
    request.sdiag_family = family;
    request.sdiag_protocol = IPPROTO_TCP;
    // One bit per TCP state, all set, so listening and closing sockets are reported along with
    // established ones.
    request.idiag_states = ~0u;
    // Extension numbers start at 1 but their bits at 0: INET_DIAG_INFO is 2, so the mask is 1 << 1
    // = 2.
    request.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    return SockDiag::dump(fd, request, sequence, [&out](const nlmsghdr& part, const inet_diag_msg& diag) {
        // Sockets in TIME_WAIT, for one, no longer have an inode. Returning false leaves them
        // uncounted as kept.
        if (diag.idiag_inode == 0) return false;
        TcpSocketCounters socket;
        socket.inode = diag.idiag_inode;
        socket.isIPv6 = diag.idiag_family == AF_INET6;
        std::uint64_t cookie = 0;
        // The kernel sends the cookie as two 32-bit words. They are joined in memory order, so on
        // a little-endian machine {1, 2} becomes 0x200000001.
        std::memcpy(&cookie, diag.id.idiag_cookie, sizeof cookie);
        socket.cookie = cookie;

        int attributesLength = static_cast<int>(part.nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
        auto* attribute = reinterpret_cast<rtattr*>(const_cast<inet_diag_msg*>(&diag) + 1);
        for (; RTA_OK(attribute, attributesLength); attribute = RTA_NEXT(attribute, attributesLength)) {
            if (attribute->rta_type != INET_DIAG_INFO) continue;
            if (RTA_PAYLOAD(attribute) < kInfoNeeded) break;
            tcp_info info{};
            // The smaller size wins: a longer block from a newer kernel is cut, and a shorter one
            // leaves the tail of info zero.
            std::memcpy(&info, RTA_DATA(attribute), std::min<std::size_t>(RTA_PAYLOAD(attribute), sizeof info));
            socket.bytesReceived = info.tcpi_bytes_received;
            socket.bytesAcked = info.tcpi_bytes_acked;
        }
        out.push_back(socket);
        return true;
    });
}

}  // namespace

std::optional<std::vector<TcpSocketCounters>> readTcpSocketCounters() {
    SockDiag::Socket netlink;
    if (netlink.fd() < 0) return std::nullopt;
    std::vector<TcpSocketCounters> sockets;
    static constexpr std::uint8_t families[] = {AF_INET, AF_INET6};
    const bool answered = SockDiag::dumpAll(std::size(families), [&](std::size_t n, std::uint32_t sequence) {
        return dumpFamily(netlink.fd(), families[n], sequence, sockets);
    });
    if (!answered) return std::nullopt;
    return sockets;
}

}  // namespace Platform
