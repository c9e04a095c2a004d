#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace OptimizeKit {

/// A condition under which running some maintenance could disturb the user.
enum class OptimizeRisk { vpnActive, externalDisk, bluetoothInUse, onBattery, lowDiskSpace };

/// Every risk, in declaration order.
inline constexpr std::array<OptimizeRisk, 5> allRisks{OptimizeRisk::vpnActive, OptimizeRisk::externalDisk,
                                                      OptimizeRisk::bluetoothInUse, OptimizeRisk::onBattery,
                                                      OptimizeRisk::lowDiskSpace};

/// The raw value: the case name ("vpnActive", ...).
std::string_view rawValue(OptimizeRisk risk);
/// The risk of a raw value; absent for any other text (case-sensitive).
std::optional<OptimizeRisk> riskFromRawValue(std::string_view raw);
/// Fixed English name shown to the user ("VPN is active", ...).
std::string_view displayName(OptimizeRisk risk);
/// Fixed English text for a risk whose state could not be checked ("Bluetooth state unknown", ...).
std::string_view unknownStateName(OptimizeRisk risk);

}  // namespace OptimizeKit
