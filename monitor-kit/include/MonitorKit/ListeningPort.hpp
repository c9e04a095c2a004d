#pragma once

#include <cstdint>
#include <string>

#include "MonitorKit/PortProtocol.hpp"

namespace MonitorKit {

/// A socket waiting for traffic: a listening TCP socket or a bound UDP socket
/// without a peer, with the process that holds it.
struct ListeningPort {
    std::int32_t pid = 0;
    PortProtocol proto = PortProtocol::tcp;
    /// "*" for the unspecified address of either family, "?" when it cannot be
    /// formatted, else dotted IPv4 or shortened IPv6.
    std::string address;
    int port = 0;  ///< 1 to 65535, host order
    bool isIPv6 = false;

    /// "pid:PROTO:port:4" or "...:6"; the address is deliberately not part of it.
    std::string id() const {
        return std::to_string(pid) + ":" + std::string(rawValue(proto)) + ":" + std::to_string(port) + ":" +
               (isIPv6 ? "6" : "4");
    }

    bool operator==(const ListeningPort&) const = default;
};

}  // namespace MonitorKit
