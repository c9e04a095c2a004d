#pragma once

#include <optional>
#include <string_view>

namespace MonitorKit {

/// The transport of a listening socket.
enum class PortProtocol { tcp, udp };

/// "TCP" or "UDP".
std::string_view rawValue(PortProtocol protocol);

/// The protocol of exactly "TCP" or "UDP" (case-sensitive); absent otherwise.
std::optional<PortProtocol> portProtocolFromRawValue(std::string_view raw);

}  // namespace MonitorKit
