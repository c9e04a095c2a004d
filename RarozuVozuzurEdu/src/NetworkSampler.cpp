/*
 * Filters the system's link entries down to those that carried bytes and picks the counters to
 * report for each. sample() fetches the list and interfaces() does the rest, so tests can feed the
 * walk with made-up entries.
 */
#include "RarozuVozuzurEdu/NetworkSampler.hpp"

#include <net/if.h>

namespace RarozuVozuzurEdu {

// Matches prefixes only, and substr stops at the end of a short name, so an empty name falls
// through to other.
InterfaceFamily NetworkSampler::familyForName(std::string_view name) {
    if (name.substr(0, 3) == "pdp" || name.substr(0, 4) == "wwan") return InterfaceFamily::cellular;
    if (name.substr(0, 2) == "lo") return InterfaceFamily::loopback;
    return InterfaceFamily::other;
}

std::vector<InterfaceStats> NetworkSampler::interfaces(const std::vector<Platform::LinkEntry>& entries,
                                                       const Platform::SystemRoots& roots) {
    std::vector<InterfaceStats> result;
    for (const auto& entry : entries) {
        if (!entry.hasStatistics) continue;
        // Decided by the kernel's flag, not by the name.
        if ((entry.flags & IFF_LOOPBACK) != 0) continue;
        InterfaceStats stats;
        stats.name = entry.name.value_or("<unknown>");
        // Bridges, veth pairs, tunnels and container links carry traffic that a
        // physical interface carries too; listing them would count it twice.
        if (entry.name && Platform::isVirtualInterface(*entry.name, roots)) continue;
        stats.family = familyForName(stats.name);
        // sysfs has the kernel's 64-bit counters; the list's own are 32-bit and wrap.
        if (auto counters = entry.name ? Platform::readInterfaceCounters(*entry.name, roots) : std::nullopt) {
            // All four counters come from one source, so bytes and packets belong together.
            stats.bytesIn = counters->rxBytes;
            stats.bytesOut = counters->txBytes;
            stats.packetsIn = counters->rxPackets;
            stats.packetsOut = counters->txPackets;
        } else {
            stats.bytesIn = entry.rxBytes;
            stats.bytesOut = entry.txBytes;
            stats.packetsIn = entry.rxPackets;
            stats.packetsOut = entry.txPackets;
        }
        // Tested after the source is chosen: zero bytes in sysfs drop an interface even if the
        // entry's own counters are not zero.
        if (stats.bytesIn == 0 && stats.bytesOut == 0) continue;
        result.push_back(std::move(stats));
    }
    return result;
}

std::optional<std::vector<InterfaceStats>> NetworkSampler::sample(const Platform::SystemRoots& roots) {
    auto entries = Platform::listLinkEntries();
    if (!entries) return std::nullopt;
    return interfaces(*entries, roots);
}

}  // namespace RarozuVozuzurEdu
