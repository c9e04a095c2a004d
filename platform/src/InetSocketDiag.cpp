/*
 * Lists listening TCP sockets and UDP sockets, over IPv4 and IPv6, by asking the kernel through
 * sock_diag netlink. readInetSockets opens one netlink socket and runs dump four times, once per
 * family and protocol, with the results gathered in one vector. A request the kernel refuses is
 * passed over, while a broken exchange discards the whole result. Each request has its own
 * sequence number, by which dump knows its replies.
 */
#include "Platform/InetSocketDiag.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Platform {

namespace {

// The kernel's number for the listening state. Requests take a bit mask of states, so 1u << 10
// (0x400) selects listeners alone.
constexpr std::uint32_t kTcpListen = 10;

class NetlinkSocket {
  public:
    NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
        if (m_fd >= 0) {
            // A wait of two seconds without a reply makes recvmsg fail, and dump then returns
            // failed instead of blocking on.
            timeval timeout{2, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        }
    }
    ~NetlinkSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // reused.
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

// refused is an error reply before this dump added a socket; failed covers send and receive
// errors, cut-off messages and an error part-way through the list.
enum class DumpResult { done, refused, failed };

DumpResult dump(int fd, std::uint8_t family, std::uint8_t protocol, std::uint32_t states,
                std::uint32_t sequence, std::vector<InetSocket>& out) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = protocol;
    message.request.idiag_states = states;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message)) return DumpResult::failed;

    // out may already hold sockets from earlier dumps, so a refusal is told by growth, not by out
    // being empty.
    const auto countBefore = out.size();
    // Static storage keeps 64 KiB off the stack, and one buffer per thread lets threads dump at
    // the same time. Headers are read in place, hence the alignment.
    alignas(nlmsghdr) static thread_local std::uint8_t buffer[65536];
    for (;;) {
        iovec vector{buffer, sizeof buffer};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &header, 0);
        if (received < 0 && errno == EINTR) continue;
        // A truncated datagram has lost entries for good, so the list could not be completed.
        if (received <= 0 || (header.msg_flags & MSG_TRUNC)) return DumpResult::failed;

        auto length = static_cast<unsigned>(received);
        for (auto* part = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(part, length);
             part = NLMSG_NEXT(part, length)) {
            if (part->nlmsg_seq != sequence) continue;
            if (part->nlmsg_type == NLMSG_DONE) return DumpResult::done;
            // An error before any socket: the kernel has no diagnostics for this
            // family or protocol (IPv6 disabled, udp_diag not built).
            if (part->nlmsg_type == NLMSG_ERROR) {
                return out.size() == countBefore ? DumpResult::refused : DumpResult::failed;
            }
            if (part->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            if (part->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return DumpResult::failed;
            const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(part));
            InetSocket socket;
            socket.inode = diag->idiag_inode;
            socket.protocol = protocol;
            socket.isIPv6 = diag->idiag_family == AF_INET6;
            socket.state = diag->idiag_state;
            // idiag_src has room for 16 bytes; an IPv4 address fills just the first 4. Addresses
            // stay in network byte order, while the ports below are converted.
            std::memcpy(socket.localAddress.data(), diag->id.idiag_src, socket.isIPv6 ? 16 : 4);
            socket.localPort = ntohs(diag->id.idiag_sport);
            socket.remotePort = ntohs(diag->id.idiag_dport);
            socket.uid = diag->idiag_uid;
            out.push_back(socket);
        }
    }
}

}  // namespace

std::optional<std::vector<InetSocket>> readInetSockets() {
    NetlinkSocket netlink;
    if (netlink.fd() < 0) return std::nullopt;
    std::vector<InetSocket> sockets;
    std::uint32_t sequence = 1;
    bool anyDone = false;
    for (std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        // Unconnected UDP sockets sit in TCP_CLOSE, connected ones in TCP_ESTABLISHED;
        // take every state and let the caller look at the peer port.
        const std::pair<std::uint8_t, std::uint32_t> requests[] = {{IPPROTO_TCP, 1u << kTcpListen},
                                                                   {IPPROTO_UDP, ~0u}};
        for (const auto& [protocol, states] : requests) {
            switch (dump(netlink.fd(), family, protocol, states, sequence++, sockets)) {
                case DumpResult::done:
                    anyDone = true;
                    break;
                case DumpResult::refused:
                    break;
                case DumpResult::failed:
                    return std::nullopt;
            }
        }
    }
    // With all four requests refused, an empty list would wrongly read as "no sockets open".
    if (!anyDone) return std::nullopt;
    return sockets;
}

}  // namespace Platform
