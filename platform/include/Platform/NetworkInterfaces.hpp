#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One link-layer entry of the interface address list (getifaddrs, AF_PACKET), with
/// the kernel's 32-bit link statistics that come with it.
struct LinkEntry {
    /// Absent when the entry carries no name.
    std::optional<std::string> name;
    /// IFF_* flags.
    unsigned int flags = 0;
    /// Whether the entry carried a statistics record; the counters are 0 otherwise.
    bool hasStatistics = false;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t rxPackets = 0;
    std::uint64_t txPackets = 0;

    bool operator==(const LinkEntry&) const = default;
};

/// The link-layer entries of getifaddrs in list order; absent when the call fails.
std::optional<std::vector<LinkEntry>> listLinkEntries();

/// An interface's cumulative 64-bit counters from
/// <sys>/class/net/<name>/statistics/{rx_bytes,tx_bytes,rx_packets,tx_packets}.
struct InterfaceCounters {
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t rxPackets = 0;
    std::uint64_t txPackets = 0;

    bool operator==(const InterfaceCounters&) const = default;
};

/// Absent when any of the four files cannot be read (the interface is gone, or the
/// sysfs seen by this process belongs to another network namespace).
std::optional<InterfaceCounters> readInterfaceCounters(const std::string& name,
                                                       const SystemRoots& roots = {});

/// Whether the interface is a software device: its sysfs entry lives below
/// devices/virtual/net (loopback, bridges, veth pairs, tun/tap, docker, dummy, …).
/// Their traffic is also seen on a physical interface, so totals leave them out.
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
