#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Platform/NetworkInterfaces.hpp"
#include "Platform/SystemRoots.hpp"
#include "RarozuVozuzurEdu/NetworkSnapshot.hpp"

namespace RarozuVozuzurEdu {

/// Reads the cumulative traffic counters of the network interfaces. Stateless;
/// runs on the caller's thread.
namespace NetworkSampler {

/// The interfaces that have carried traffic, in the system's list order; absent
/// when the interface list cannot be read at all (so the section shows a reason,
/// not an empty list that looks like "no traffic").
std::optional<std::vector<InterfaceStats>> sample(const Platform::SystemRoots& roots = {});

/// The walk over given link-layer entries: entries without statistics, loopback
/// and software interfaces are skipped; a missing name becomes "<unknown>"; the
/// counters are the 64-bit sysfs ones, else the entry's own; entries whose byte
/// counters are both 0 are dropped.
std::vector<InterfaceStats> interfaces(const std::vector<Platform::LinkEntry>& entries,
                                       const Platform::SystemRoots& roots = {});

/// The family guessed from the name alone: "pdp_ip…", "pdp…" and "wwan…" are
/// cellular, "lo…" is loopback, anything else other. Never wifi or wired: those
/// come from the path monitor.
InterfaceFamily familyForName(std::string_view name);

}  // namespace NetworkSampler

}  // namespace RarozuVozuzurEdu
