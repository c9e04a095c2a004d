#include "MonitorKit/NetworkSampler.hpp"

#include <net/if.h>

#include <algorithm>

namespace MonitorKit {

InterfaceFamily NetworkSampler::familyForName(std::string_view name) {
    if (name.substr(0, 3) == "pdp" || name.substr(0, 4) == "wwan") return InterfaceFamily::cellular;
    if (name.substr(0, 2) == "lo") return InterfaceFamily::loopback;
    return InterfaceFamily::other;
}

std::vector<InterfaceStats> NetworkSampler::interfaces(const Platform::NetworkPathState& path) {
    std::vector<InterfaceStats> result;
    for (const auto& link : path.links) {
        if (!link.counters) continue;
        if ((link.flags & IFF_LOOPBACK) != 0) continue;
        // The kernel names the driver of every software device; hardware has none.
        if (!link.kind.empty()) {
            const bool carriesDefaultRoute =
                std::any_of(path.defaultRoutes.begin(), path.defaultRoutes.end(),
                            [&](const Platform::DefaultRoute& route) { return route.outputIndex == link.index; });
            if (!carriesDefaultRoute) continue;
        }
        InterfaceStats stats;
        stats.name = link.name.empty() ? "<unknown>" : link.name;
        stats.family = familyForName(stats.name);
        stats.bytesIn = link.counters->rxBytes;
        stats.bytesOut = link.counters->txBytes;
        stats.packetsIn = link.counters->rxPackets;
        stats.packetsOut = link.counters->txPackets;
        if (stats.bytesIn == 0 && stats.bytesOut == 0) continue;
        result.push_back(std::move(stats));
    }
    return result;
}

std::optional<std::vector<InterfaceStats>> NetworkSampler::sample() {
    auto path = Platform::readNetworkPathState();
    if (!path) return std::nullopt;
    return interfaces(*path);
}

}  // namespace MonitorKit
