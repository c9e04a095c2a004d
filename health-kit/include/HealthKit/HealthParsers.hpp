#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "HealthKit/HealthInput.hpp"

namespace HealthKit::HealthParsers {

/// Pure readers of tool output; none throws, unreadable input gives an empty or absent
/// result. Property lists may be XML or binary.

/// The "DeviceIdentifier" of each top-level entry of "AllDisksAndPartitions" of a disk
/// list property list, in order; empty when the list is unreadable or malformed.
std::vector<std::string> wholeDisks(std::span<const std::uint8_t> diskutilList);

/// One disk from a disk-information property list; absent without a text
/// "DeviceIdentifier". SMART attributes come from the attribute dictionary
/// ("TEMPERATURE" in kelvin, "PERCENTAGE_USED", "AVAILABLE_SPARE", "MEDIA_ERRORS_0").
std::optional<DiskHealth> diskHealth(std::span<const std::uint8_t> diskutilPlist);

/// Status sentences of the integrity, disk-encryption and application-control tools,
/// matched case-insensitively after their marker phrase; absent when undecided.
std::optional<bool> systemIntegrityProtection(std::string_view text);
std::optional<bool> fileVault(std::string_view text);
std::optional<bool> gatekeeper(std::string_view text);
/// The number after "State = " (case-sensitive): above 0 on, 0 off.
std::optional<bool> firewall(std::string_view text);
/// The value of the first line starting with "condition:" (any case), trimmed.
std::optional<std::string> batteryCondition(std::string_view text);

}  // namespace HealthKit::HealthParsers
