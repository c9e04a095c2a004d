#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HealthKit/HealthCategory.hpp"
#include "HealthKit/HealthInput.hpp"

namespace HealthKit::LinuxHealthParsers {

/// Pure readers of the command output the check-up asks for; none throws.

/// One whole disk from lsblk.
struct BlockDisk {
    std::string name;
    std::string model;
    bool operator==(const BlockDisk&) const = default;
};

/// The whole disks of `lsblk -J -d -b` output, in order: entries of type "disk" whose
/// name is not a loop, zram or RAM device. Empty when the JSON is unreadable.
std::vector<BlockDisk> lsblkDisks(std::string_view json);

/// A disk's health from `smartctl -j -H -A` output: the overall assessment as
/// "Verified" / "Failing" ("Not Supported" when the drive has no SMART), the NVMe health
/// log (percentage used, available spare, media errors) or the ATA attribute table, the
/// current temperature. `device` names the disk; `model` is used when smartctl names
/// none. Absent when the text is not a JSON object.
std::optional<DiskHealth> smartctlDisk(std::string_view json, const std::string& device, const std::string& model);

/// Whether smartctl's exit status still comes with a report: its bits 0 and 1 mean the
/// command line or the device could not be used; higher bits report disk problems, the
/// very thing the check-up is after.
bool smartctlReported(std::int32_t exitCode);

/// Whether an `nft list ruleset` text filters incoming traffic of both IP families: for
/// IPv4 and for IPv6, a chain of an ip, ip6 or inet table hooked on input, prerouting or
/// ingress, or of a netdev table hooked on ingress, in which a packet of a new inbound
/// connection can reach a drop or reject: a rule's (a verdict map's entry included, or one
/// in a chain of its table it jumps or goes to), or the chain's drop policy. Rules are read
/// in order: an earlier rule that accepts everything of a family (nothing but counters,
/// logs or a family match before its "accept", or an unconditional jump to a chain that
/// does) leaves every later rule and the policy of that chain unreached for that family.
/// A rule counts for the families its matches leave ("ip saddr …" IPv4 only, "ip6 …" IPv6
/// only, an ip table's rules IPv4 only), and only when it can match: a rule for interfaces
/// ("iifname", "iif") of which none exists, or a device chain on missing devices, matches
/// nothing (`interfaces` lists the names that exist, a trailing "*" of a rule's name being
/// a prefix; without the list every name exists); a drop for "ct state invalid" (or other
/// states than new) meets no new connection. An input chain that accepts everything (only
/// accept, counter or log rules, policy accept), or none at all, filters nothing. Quoted
/// text (comments) is not read.
bool nftFiltersInput(std::string_view ruleset,
                     const std::optional<std::vector<std::string>>& interfaces = std::nullopt);

/// The state words of `systemctl is-active <units>` output, one per line; absent unless
/// every line is one of systemd's state words.
std::optional<std::vector<std::string>> unitStates(std::string_view text, std::size_t unitCount);

/// The thermal level of one zone: at or above its critical trip `critical`, its hot
/// trip `serious`, its passive trip `fair`, else `nominal`. Temperatures in m°C; trips
/// at or below 0 are ignored.
struct TripPoint {
    std::string type;
    std::int64_t milliCelsius = 0;
};
ThermalLevel zoneLevel(std::int64_t milliCelsius, const std::vector<TripPoint>& trips);

}  // namespace HealthKit::LinuxHealthParsers
