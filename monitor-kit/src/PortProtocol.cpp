/*
 * Converts a port protocol to its text and back; parsing is case-sensitive, and other text gives
 * nullopt.
 */
#include "MonitorKit/PortProtocol.hpp"

namespace MonitorKit {

std::string_view rawValue(PortProtocol protocol) {
    return protocol == PortProtocol::tcp ? "TCP" : "UDP";
}

std::optional<PortProtocol> portProtocolFromRawValue(std::string_view raw) {
    if (raw == "TCP") return PortProtocol::tcp;
    if (raw == "UDP") return PortProtocol::udp;
    return std::nullopt;
}

}  // namespace MonitorKit
