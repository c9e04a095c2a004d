#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

/// The interface of the default route the kernel would use: the IPv4 route of
/// `<procRoot>/net/route` that is up and has the lowest metric, else the IPv6 one of
/// `<procRoot>/net/ipv6_route` (loopback and unreachable catch-all routes left out).
/// The name is the kernel's text as it stands; absent when there is no such route or
/// neither file can be read.
std::optional<std::string> readDefaultRouteInterface(const std::filesystem::path& procRoot = "/proc");

}  // namespace Platform
