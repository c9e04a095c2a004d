#include "MonitorKit/NetworkSampler.hpp"

#include <net/if.h>

#include <algorithm>

#include "Platform/NetworkInterfaces.hpp"

namespace MonitorKit {

InterfaceFamily NetworkSampler::familyForName(std::string_view name) {
    if (name.substr(0, 3) == "pdp" || name.substr(0, 4) == "wwan") return InterfaceFamily::cellular;
    if (name.substr(0, 2) == "lo") return InterfaceFamily::loopback;
    return InterfaceFamily::other;
}

namespace {

// The counted interfaces of `path`; absent when a software link's default route
// decides and `path` was read without routes.
std::optional<std::vector<InterfaceStats>> countedInterfaces(const Platform::NetworkPathState& path,
                                                             const Platform::SystemRoots& roots, bool withRoutes) {
    auto carries = [](const Platform::NetworkLinkState& link) {
        return link.counters && (link.flags & IFF_LOOPBACK) == 0 &&
               (link.counters->rxBytes != 0 || link.counters->txBytes != 0);
    };
    // The kernel names the driver of every software device; a few out-of-tree ones
    // (VirtualBox, VMware host networks) name none but still live under virtual/net.
    // Asked once per link: the sysfs look-up is the costly part of a pass.
    std::vector<bool> software(path.links.size(), false);
    bool hardwareCarries = false;
    for (std::size_t i = 0; i < path.links.size(); ++i) {
        const auto& link = path.links[i];
        if (!carries(link)) continue;
        software[i] = !link.kind.empty() || Platform::isVirtualInterface(link.name, roots);
        hardwareCarries = hardwareCarries || !software[i];
    }
    std::vector<InterfaceStats> result;
    for (std::size_t i = 0; i < path.links.size(); ++i) {
        const auto& link = path.links[i];
        if (!carries(link)) continue;
        if (software[i]) {
            if (hardwareCarries) continue;
            if (!withRoutes) return std::nullopt;
            const bool carriesDefaultRoute =
                std::any_of(path.defaultRoutes.begin(), path.defaultRoutes.end(),
                            [&](const Platform::DefaultRoute& route) { return route.outputIndex == link.index; });
            if (!carriesDefaultRoute) continue;
        }
        InterfaceStats stats;
        stats.name = link.name.empty() ? "<unknown>" : link.name;
        stats.family = NetworkSampler::familyForName(stats.name);
        stats.bytesIn = link.counters->rxBytes;
        stats.bytesOut = link.counters->txBytes;
        stats.packetsIn = link.counters->rxPackets;
        stats.packetsOut = link.counters->txPackets;
        result.push_back(std::move(stats));
    }
    return result;
}

}  // namespace

std::vector<InterfaceStats> NetworkSampler::interfaces(const Platform::NetworkPathState& path,
                                                       const Platform::SystemRoots& roots) {
    return *countedInterfaces(path, roots, true);
}

std::optional<std::vector<InterfaceStats>> NetworkSampler::sample() {
    // The routes matter only when no hardware link carries traffic and a software one
    // does; every other second the links alone decide, one dump instead of three.
    auto links = Platform::readNetworkPathState(false);
    if (!links) return std::nullopt;
    if (auto decided = countedInterfaces(*links, {}, false)) return decided;
    auto path = Platform::readNetworkPathState(true);
    if (!path) return std::nullopt;
    return interfaces(*path);
}

}  // namespace MonitorKit
