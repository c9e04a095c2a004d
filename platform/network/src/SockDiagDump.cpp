/*
 * Sends one sock_diag dump request over netlink and walks the multi-part answer, handing each
 * socket record to the caller's callback. dumpAll gives each request its own sequence number, and
 * dump drops every answer part that carries another number, so leftovers of an earlier dump cannot
 * mix in. Dumps on one descriptor have to run one after the other, because each reads and discards
 * whatever arrives until its own end marker.
 */
#include "SockDiagDump.hpp"

#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

namespace Platform::SockDiag {

Socket::Socket() : m_fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
    if (m_fd.valid()) {
        // The limit holds for each single receive, not for the whole dump. When it expires,
        // recvmsg in dump fails with EAGAIN and the dump ends as failed instead of blocking for
        // good.
        timeval timeout{2, 0};
        ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
}

Dump dump(int fd, const inet_diag_req_v2& request, std::uint32_t sequence,
          const std::function<bool(const nlmsghdr& part, const inet_diag_msg& socket)>& onSocket) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.header.nlmsg_seq = sequence;
    message.request = request;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = ::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message)) return Dump::failed;

    bool keptAny = false;
    // One buffer per thread that dumps, made on its first dump. Not a thread_local
    // array: that would sit in the static TLS block that glibc zero-fills in every
    // thread the process starts, keeping 64 KiB resident in each of them.
    constexpr std::size_t bufferSize = 65536;
    static thread_local std::unique_ptr<std::uint8_t[]> ownBuffer(new std::uint8_t[bufferSize]);
    // The buffer is shared by every dump on this thread and overwritten by the next receive. The
    // references given to onSocket point into it, so a callback must copy what it keeps and must
    // not start another dump.
    std::uint8_t* const buffer = ownBuffer.get();
    for (;;) {
        iovec vector{buffer, bufferSize};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &header, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0 || (header.msg_flags & MSG_TRUNC)) return Dump::failed;

        auto length = static_cast<unsigned>(received);
        for (auto* part = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(part, length);
             part = NLMSG_NEXT(part, length)) {
            if (part->nlmsg_seq != sequence) continue;
            if (part->nlmsg_type == NLMSG_DONE) return Dump::done;
            // Once the caller holds sockets, an error means a partial list. Answering refused then
            // would let dumpAll go on and present that list as whole.
            if (part->nlmsg_type == NLMSG_ERROR) return keptAny ? Dump::failed : Dump::refused;
            if (part->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            if (part->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return Dump::failed;
            if (onSocket(*part, *static_cast<const inet_diag_msg*>(NLMSG_DATA(part)))) keptAny = true;
        }
    }
}

bool dumpAll(std::size_t count,
             const std::function<Dump(std::size_t request, std::uint32_t sequence)>& dumpOne) {
    bool anyDone = false;
    for (std::size_t request = 0; request < count; ++request) {
        switch (dumpOne(request, static_cast<std::uint32_t>(request + 1))) {
            case Dump::done:
                anyDone = true;
                break;
            case Dump::refused:
                break;
            case Dump::failed:
                // Whatever earlier requests collected stays with the caller, who has to discard it
                // on false.
                return false;
        }
    }
    return anyDone;
}

}  // namespace Platform::SockDiag
