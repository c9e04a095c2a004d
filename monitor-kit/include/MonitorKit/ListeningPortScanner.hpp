#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/InetSocketDiag.hpp"
#include "Platform/ProcessSocketInodes.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ListeningPort.hpp"

/// Lists the sockets that wait for incoming traffic, with their processes.
/// Stateless; concurrent calls are independent.
namespace MonitorKit::ListeningPortScanner {

/// Listening TCP and unconnected bound UDP sockets of IPv4 and IPv6, in pid
/// order, then descriptor order. One entry per id (pid, protocol, port, family);
/// when a process holds the port on several local addresses the widest one is
/// kept ("*" over a specific address). Without privileges only the caller's own
/// processes can be matched to their sockets. Empty when the kernel's socket list
/// cannot be read. Blocking: call it off the GUI thread.
std::vector<ListeningPort> scan(const Platform::SystemRoots& roots = {});

/// The joining step of `scan`, on given kernel sockets and per-process socket inodes.
std::vector<ListeningPort> listeningPorts(const std::vector<Platform::InetSocket>& sockets,
                                          const std::vector<Platform::ProcessSocketInodes>& processes);

/// The text of a local address (IPv4 in the first 4 bytes): "*" for 0.0.0.0 and
/// "::", "?" when it cannot be formatted.
std::string addressText(const std::array<std::uint8_t, 16>& address, bool isIPv6);

}  // namespace MonitorKit::ListeningPortScanner
