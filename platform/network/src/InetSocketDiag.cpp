/*
 * Lists the listening TCP sockets and the UDP sockets in any state, for IPv4 and IPv6, by asking
 * the kernel through netlink socket diagnostics. Four requests, one per pair of family and
 * protocol, share one netlink socket, and their replies are appended to one vector. The result is
 * all or nothing: when the socket cannot be opened or the dumps do not succeed, the caller gets an
 * empty optional rather than a partial list.
 */
#include "Platform/InetSocketDiag.hpp"

#include "SockDiagDump.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

namespace Platform {

namespace {

// A state number that serves as a bit position in the request's state mask: 1u << 10 is 0x400,
// which selects listening sockets alone.
constexpr std::uint32_t kTcpListen = 10;

SockDiag::Dump dump(int fd, std::uint8_t family, std::uint8_t protocol, std::uint32_t states,
                    std::uint32_t sequence, std::vector<InetSocket>& out) {
    inet_diag_req_v2 request{};
    request.sdiag_family = family;
    request.sdiag_protocol = protocol;
    request.idiag_states = states;
    return SockDiag::dump(fd, request, sequence, [&](const nlmsghdr&, const inet_diag_msg& diag) {
        InetSocket socket;
        socket.inode = diag.idiag_inode;
        socket.protocol = protocol;
        socket.isIPv6 = diag.idiag_family == AF_INET6;
        socket.state = diag.idiag_state;
        // The address stays in network byte order, and an IPv4 one fills only the first 4 bytes.
        std::memcpy(socket.localAddress.data(), diag.id.idiag_src, socket.isIPv6 ? 16 : 4);
        // Ports arrive big-endian: port 80 is the bytes 00 50, which ntohs turns into host order.
        socket.localPort = ntohs(diag.id.idiag_sport);
        socket.remotePort = ntohs(diag.id.idiag_dport);
        socket.uid = diag.idiag_uid;
        out.push_back(socket);
        return true;
    });
}

}  // namespace

std::optional<std::vector<InetSocket>> readInetSockets() {
    SockDiag::Socket netlink;
    if (netlink.fd() < 0) return std::nullopt;
    std::vector<InetSocket> sockets;
    struct Request {
        std::uint8_t family;
        std::uint8_t protocol;
        std::uint32_t states;
    };
    // Unconnected UDP sockets sit in TCP_CLOSE, connected ones in TCP_ESTABLISHED;
    // take every state and let the caller look at the peer port.
    static constexpr Request requests[] = {{AF_INET, IPPROTO_TCP, 1u << kTcpListen},
                                           {AF_INET, IPPROTO_UDP, ~0u},
                                           {AF_INET6, IPPROTO_TCP, 1u << kTcpListen},
                                           {AF_INET6, IPPROTO_UDP, ~0u}};
    const bool answered = SockDiag::dumpAll(std::size(requests), [&](std::size_t n, std::uint32_t sequence) {
        const Request& r = requests[n];
        return dump(netlink.fd(), r.family, r.protocol, r.states, sequence, sockets);
    });
    if (!answered) return std::nullopt;
    // An empty vector means the kernel answered but reported no matching socket, unlike the empty
    // optional of a failure.
    return sockets;
}

}  // namespace Platform
