#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Platform/NetworkPathWatcher.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/NetworkSnapshot.hpp"

namespace MonitorKit {

/// Reads the cumulative traffic counters of the network interfaces. Stateless;
/// runs on the caller's thread.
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

/// The family guessed from the name alone: "pdp_ip…", "pdp…" and "wwan…" are
/// cellular, "lo…" is loopback, anything else other. Never wifi or wired: those
/// come from the path monitor.
InterfaceFamily familyForName(std::string_view name);

}  // namespace NetworkSampler

}  // namespace MonitorKit
