#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/NetworkPathWatcher.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/NetworkSnapshot.hpp"

namespace MonitorKit {

/// Reads the cumulative traffic counters of the network interfaces. The functions are
/// stateless; a Reader keeps what a sampling loop need not ask the kernel for every
/// pass. Everything runs on the caller's thread.
namespace NetworkSampler {

/// The interfaces of this process's network namespace that have carried traffic,
/// in the kernel's link order, from one rtnetlink read of links (64-bit counters)
/// and default routes; absent when rtnetlink refuses (so the section shows a
/// reason, not an empty list that looks like "no traffic").
std::optional<std::vector<InterfaceStats>> sample();

/// The walk over one rtnetlink view. Each packet is counted once, at the bottom of
/// the stack it passes: on hardware links. A bridge, bond, VLAN, tunnel or veth (a
/// link whose driver names a kind, or whose sysfs entry below `roots` lives under
/// devices/virtual/net) carries packets a hardware link below it counts too — a
/// bridge or bond its ports' (enslaved hardware links count), a VLAN its parent's, a
/// VPN tunnel the encrypted copies on the wire — so a software link counts only as
/// the namespace's way out: when it carries a default route and no hardware link has
/// traffic (a container's veth, a bridge over veths). Loopback links, links without
/// counters and links whose byte counters are both 0 are dropped; a missing name
/// becomes "<unknown>".
std::vector<InterfaceStats> interfaces(const Platform::NetworkPathState& path, const Platform::SystemRoots& roots = {});

/// sample() and interfaces() for a sampling loop that asks again and again, with the
/// same results: the links come from a Platform::NetworkLinkReader kept from pass to
/// pass, and whether a link without a driver kind is a software device (a sysfs
/// look-up below the reader's roots) is remembered per link. A link is known by its
/// index and name: a renamed link, or one replaced by another of the same name (a new
/// index), is looked up afresh, as is every link once the kernel announced a link
/// change, and any link whose answer is `recheckInterval` old. Not thread-safe: one
/// owner.
class Reader {
public:
    using Clock = std::chrono::steady_clock;
    /// Whether a link is a software device is fixed when the kernel creates it; the
    /// bound only covers a link deleted and created again under the same index and
    /// name without an announcement reaching this reader.
    static constexpr std::chrono::seconds recheckInterval{60};

    explicit Reader(Platform::SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);
    ~Reader();

    /// As NetworkSampler::sample().
    std::optional<std::vector<InterfaceStats>> sample();
    /// As NetworkSampler::interfaces(path, roots) with the remembered answers.
    std::vector<InterfaceStats> interfaces(const Platform::NetworkPathState& path);

private:
    struct Known {
        std::string name;
        bool isVirtual = false;
        Clock::time_point checked;
    };

    bool isVirtual(const Platform::NetworkLinkState& link);
    void forgetAbsent(const Platform::NetworkPathState& path);

    Platform::SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    std::unique_ptr<Platform::NetworkLinkReader> m_links;
    std::uint64_t m_generation = 0;
    std::map<int, Known> m_known;  ///< by link index
};

/// The family guessed from the name alone: "pdp_ip…", "pdp…" and "wwan…" are
/// cellular, "lo…" is loopback, anything else other. Never wifi or wired: those
/// come from the path monitor.
InterfaceFamily familyForName(std::string_view name);

}  // namespace NetworkSampler

}  // namespace MonitorKit
