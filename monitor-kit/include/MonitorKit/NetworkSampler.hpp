#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Platform/NetworkPathWatcher.hpp"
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

/// The walk over one rtnetlink view: loopback links and links without counters
/// are skipped, and so are software links (veth, bridges, tunnels, … whose traffic
/// a physical link carries too) unless one carries a default route: then it is
/// the machine's way out, as for a container's only veth. A missing name becomes
/// "<unknown>"; links whose byte counters are both 0 are dropped.
std::vector<InterfaceStats> interfaces(const Platform::NetworkPathState& path);

/// The family guessed from the name alone: "pdp_ip…", "pdp…" and "wwan…" are
/// cellular, "lo…" is loopback, anything else other. Never wifi or wired: those
/// come from the path monitor.
InterfaceFamily familyForName(std::string_view name);

}  // namespace NetworkSampler

}  // namespace MonitorKit
