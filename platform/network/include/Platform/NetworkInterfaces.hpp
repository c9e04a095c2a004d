#pragma once

#include <string>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The names of the network interfaces that exist: for the real /sys, those of this
/// process's network namespace (if_nameindex); for any other root, the entries of
/// <sys>/class/net. Empty when none can be listed.
std::vector<std::string> networkInterfaceNames(const SystemRoots& roots = {});

/// Whether the interface is a software device: its sysfs entry lives below
/// devices/virtual/net (loopback, bridges, veth pairs, tun/tap, docker, dummy, …).
/// False when the entry cannot be resolved.
bool isVirtualInterface(const std::string& name, const SystemRoots& roots = {});

/// What kind of link an interface is, from sysfs and the link's hardware type:
/// wireless when <sys>/class/net/<name> has "wireless" or "phy80211"; wwan when its
/// uevent says DEVTYPE=wwan; loopback for ARPHRD_LOOPBACK; ethernet for
/// ARPHRD_ETHER on a device that is not virtual; other for everything else (tunnels,
/// bridges, veth, dummy, PPP, …).
enum class LinkKind { wireless, wwan, ethernet, loopback, other };

LinkKind classifyLink(const std::string& name, unsigned short hardwareType, bool isSoftwareDevice,
                      const SystemRoots& roots = {});

}  // namespace Platform
