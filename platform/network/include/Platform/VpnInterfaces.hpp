#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The interfaces that carry a default route, IPv4 (/proc/net/route text) and IPv6
/// (/proc/net/ipv6_route text). Malformed lines are left out.
std::set<std::string> parseDefaultRouteInterfaces(std::string_view ipv4RouteText,
                                                  std::string_view ipv6RouteText);

/// The names of the interfaces that hold at least one IPv4 or IPv6 address right
/// now (getifaddrs); empty when the list cannot be read.
std::set<std::string> readInterfacesWithAddress();

/// Whether a VPN tunnel is up: an interface that is a TUN device (not TAP), a
/// WireGuard link or a PPP link, administratively up, and holding an address or
/// carrying a default route. `withAddress` lists the interfaces that have an
/// address (readInterfacesWithAddress() on the live system). Absent when the
/// interface list under <sys>/class/net cannot be read.
std::optional<bool> readVpnActive(const std::set<std::string>& withAddress, const SystemRoots& roots = {});

}  // namespace Platform
