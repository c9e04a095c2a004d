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
// decides and `path` was read without routes. `isVirtual` answers the sysfs question
// for a link whose driver names no kind.
template <typename IsVirtual>
std::optional<std::vector<InterfaceStats>> countedInterfaces(const Platform::NetworkPathState& path,
                                                             IsVirtual&& isVirtual, bool withRoutes) {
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
        software[i] = !link.kind.empty() || isVirtual(link);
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
    auto fromSysfs = [&](const Platform::NetworkLinkState& link) { return Platform::isVirtualInterface(link.name, roots); };
    return *countedInterfaces(path, fromSysfs, true);
}

std::optional<std::vector<InterfaceStats>> NetworkSampler::sample() {
    // The routes matter only when no hardware link carries traffic and a software one
    // does; every other second the links alone decide, one dump instead of three.
    const Platform::SystemRoots roots;
    auto fromSysfs = [&](const Platform::NetworkLinkState& link) { return Platform::isVirtualInterface(link.name, roots); };
    auto links = Platform::readNetworkPathState(false);
    if (!links) return std::nullopt;
    if (auto decided = countedInterfaces(*links, fromSysfs, false)) return decided;
    auto path = Platform::readNetworkPathState(true);
    if (!path) return std::nullopt;
    return interfaces(*path);
}

NetworkSampler::Reader::Reader(Platform::SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(std::move(roots)), m_now(std::move(now)) {}

NetworkSampler::Reader::~Reader() = default;

bool NetworkSampler::Reader::isVirtual(const Platform::NetworkLinkState& link) {
    const auto now = m_now();
    auto known = m_known.find(link.index);
    if (known != m_known.end() && known->second.name == link.name && now - known->second.checked < recheckInterval)
        return known->second.isVirtual;
    const bool answer = Platform::isVirtualInterface(link.name, m_roots);
    m_known[link.index] = Known{link.name, answer, now};
    return answer;
}

void NetworkSampler::Reader::forgetAbsent(const Platform::NetworkPathState& path) {
    // A link gone from the namespace takes its answer along: its index may come back
    // on another link.
    std::erase_if(m_known, [&](const auto& entry) {
        return std::none_of(path.links.begin(), path.links.end(),
                            [&](const Platform::NetworkLinkState& link) { return link.index == entry.first; });
    });
}

std::vector<InterfaceStats> NetworkSampler::Reader::interfaces(const Platform::NetworkPathState& path) {
    forgetAbsent(path);
    return *countedInterfaces(path, [this](const Platform::NetworkLinkState& link) { return isVirtual(link); }, true);
}

std::optional<std::vector<InterfaceStats>> NetworkSampler::Reader::sample() {
    if (!m_links) m_links = std::make_unique<Platform::NetworkLinkReader>();
    auto path = m_links->read(false);
    if (!path) return std::nullopt;
    if (m_links->generation() != m_generation) {
        // The kernel announced a change to the links: every answer is asked again.
        m_generation = m_links->generation();
        m_known.clear();
    }
    forgetAbsent(*path);
    auto remembered = [this](const Platform::NetworkLinkState& link) { return isVirtual(link); };
    if (auto decided = countedInterfaces(*path, remembered, false)) return decided;
    auto routes = m_links->readDefaultRoutes();
    if (!routes) return std::nullopt;
    path->defaultRoutes = std::move(*routes);
    return *countedInterfaces(*path, remembered, true);
}

}  // namespace MonitorKit
