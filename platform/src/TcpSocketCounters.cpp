/*
 * Lists TCP sockets with their byte counters by asking the kernel over a netlink diagnostics
 * socket. One socket serves two dumps, IPv4 and then IPv6, each with its own sequence number, and
 * both append to the same vector. A family the kernel refuses is passed over, whereas a dump that
 * breaks off makes the whole result absent.
 */
#include "Platform/TcpSocketCounters.hpp"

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

namespace Platform {

namespace {

// Owns the descriptor and cannot be copied, so it is closed once. The caller must check fd() for a
// negative value.
class DiagSocket {
  public:
    DiagSocket() : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
        if (m_fd >= 0) {
            // After two seconds without an answer recvmsg fails, which ends the dump as failed
            // instead of blocking forever.
            timeval timeout{2, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        }
    }
    ~DiagSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    DiagSocket(const DiagSocket&) = delete;
    DiagSocket& operator=(const DiagSocket&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

// "refused" means an error came before any socket of the family was added; "failed" means the list
// may be incomplete.
enum class Dump { done, refused, failed };

// Both counters sit past the original tcp_info; an older kernel sends a shorter
// block, and its sockets then count as carrying no bytes.
constexpr std::size_t kInfoNeeded = offsetof(tcp_info, tcpi_bytes_received) + sizeof(std::uint64_t);

Dump dumpFamily(int fd, std::uint8_t family, std::uint32_t sequence, std::vector<TcpSocketCounters>& out) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // Extension numbers start at 1 while bits start at 0, hence the minus one.
    message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message)) return Dump::failed;

    const auto countBefore = out.size();
    // Static per thread, this keeps 64 KiB off the stack and lets threads dump at the same time.
    // The alignment is needed for reading headers in place.
    alignas(nlmsghdr) static thread_local std::uint8_t buffer[65536];
    for (;;) {
        iovec vector{buffer, sizeof buffer};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &header, 0);
        if (received < 0 && errno == EINTR) continue;
        // A truncated datagram has lost records, so it counts as a failure and not as a shorter
        // list.
        if (received <= 0 || (header.msg_flags & MSG_TRUNC)) return Dump::failed;

        auto length = static_cast<unsigned>(received);
        for (auto* part = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(part, length);
             part = NLMSG_NEXT(part, length)) {
            // Replies carrying another sequence number belong to another request and must not end
            // or feed this dump.
            if (part->nlmsg_seq != sequence) continue;
            if (part->nlmsg_type == NLMSG_DONE) return Dump::done;
            // Compared with the size at entry, not with zero: after 40 IPv4 sockets, an immediate
            // IPv6 error still finds 40 and counts as refused.
            if (part->nlmsg_type == NLMSG_ERROR) return out.size() == countBefore ? Dump::refused : Dump::failed;
            if (part->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            if (part->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return Dump::failed;
            const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(part));
            // Inode 0 means no open file stands behind the socket, as in TIME_WAIT, so there is
            // nothing to match it by.
            if (diag->idiag_inode == 0) continue;
            TcpSocketCounters socket;
            socket.inode = diag->idiag_inode;
            socket.isIPv6 = diag->idiag_family == AF_INET6;
            std::uint64_t cookie = 0;
            // The kernel gives the cookie as two 32-bit words; copying their bytes joins them in
            // the machine's own order.
            std::memcpy(&cookie, diag->id.idiag_cookie, sizeof cookie);
            socket.cookie = cookie;

            int attributesLength = static_cast<int>(part->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
            auto* attribute = reinterpret_cast<rtattr*>(const_cast<inet_diag_msg*>(diag) + 1);
            for (; RTA_OK(attribute, attributesLength); attribute = RTA_NEXT(attribute, attributesLength)) {
                if (attribute->rta_type != INET_DIAG_INFO) continue;
                if (RTA_PAYLOAD(attribute) < kInfoNeeded) break;
                tcp_info info{};
                // The kernel's block may be longer or shorter than this tcp_info: the min cuts off
                // the excess, and the zeroed struct covers what is missing.
                std::memcpy(&info, RTA_DATA(attribute), std::min<std::size_t>(RTA_PAYLOAD(attribute), sizeof info));
                socket.bytesReceived = info.tcpi_bytes_received;
                socket.bytesAcked = info.tcpi_bytes_acked;
            }
            out.push_back(socket);
        }
    }
}

}  // namespace

std::optional<std::vector<TcpSocketCounters>> readTcpSocketCounters() {
    DiagSocket netlink;
    if (netlink.fd() < 0) return std::nullopt;
    std::vector<TcpSocketCounters> sockets;
    bool anyDone = false;
    std::uint32_t sequence = 1;
    for (std::uint8_t family : {std::uint8_t{AF_INET}, std::uint8_t{AF_INET6}}) {
        switch (dumpFamily(netlink.fd(), family, sequence++, sockets)) {
            case Dump::done:
                anyDone = true;
                break;
            case Dump::refused:
                break;
            case Dump::failed:
                // Sockets already collected are dropped, since a partial list would look like a
                // full one.
                return std::nullopt;
        }
    }
    // Tells "both families refused" from a finished dump without sockets, which returns an empty
    // vector.
    if (!anyDone) return std::nullopt;
    return sockets;
}

}  // namespace Platform
