#pragma once

#include <linux/inet_diag.h>
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Platform/UniqueFd.hpp"

namespace Platform::SockDiag {

/// A NETLINK_SOCK_DIAG socket with a 2 s receive time-out, closed on destruction;
/// fd() is negative when the kernel refused to open one.
class Socket {
  public:
    Socket();
    int fd() const { return m_fd.get(); }

  private:
    UniqueFd m_fd;
};

enum class Dump { done, refused, failed };

/// Sends one dump request and hands every socket message of it to `onSocket`, which
/// returns whether it kept the socket. `refused` is an error answer before any kept
/// socket (the kernel has no diagnostics for that family or protocol: IPv6 disabled,
/// udp_diag not built); `failed` is anything else that cut the dump short.
Dump dump(int fd, const inet_diag_req_v2& request, std::uint32_t sequence,
          const std::function<bool(const nlmsghdr& part, const inet_diag_msg& socket)>& onSocket);

/// Runs `dumpOne` for the requests 0 .. count-1 in turn, numbering them from sequence
/// 1, and stops at the first that failed. True when none failed and at least one was
/// done: a refused family or protocol is left out, but all of them refused is no answer.
bool dumpAll(std::size_t count,
             const std::function<Dump(std::size_t request, std::uint32_t sequence)>& dumpOne);

}  // namespace Platform::SockDiag
