#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One entry of the power-source list, described the way the monitor engine reads
/// power sources. Built from <sys>/class/power_supply:
/// - every supply of type "Battery" whose scope is not "Device" (a mouse or headset
///   battery) and whose "present" is not 0 becomes a source of type
///   "InternalBattery";
/// - current/max capacity are "capacity" (percent) over 100; without that file,
///   energy_now/energy_full, else charge_now/charge_full;
/// - the power-source state is "AC Power" when an external supply (type Mains, USB,
///   Wireless, …, scope not Device) is online, "Battery Power" when such supplies
///   exist and none is online; without any, it follows the battery's "status"
///   (Discharging → "Battery Power"; Charging, Full, Not charging → "AC Power";
///   anything else leaves it unknown).
struct PowerSourceDescription {
    std::string type;
    std::optional<std::int64_t> currentCapacity;
    std::optional<std::int64_t> maxCapacity;
    std::optional<std::string> powerSourceState;

    bool operator==(const PowerSourceDescription&) const = default;
};

/// The power-source list in supply-name order (BAT0 before BAT1); empty on a
/// machine without a system battery or when the class folder cannot be read.
std::vector<PowerSourceDescription> readPowerSources(const SystemRoots& roots = {});

/// The properties of the machine's battery as a battery controller reports them,
/// from the first system battery (type "Battery", scope not "Device") in name order,
/// whether present or not:
///   batteryInstalled      "present" (0 or 1)
///   designCapacity        energy_full_design (µWh), else charge_full_design (µAh)
///   rawMaxCapacity        energy_full, else charge_full (same unit)
///   nominalChargeCapacity not reported by Linux
///   cycleCount            cycle_count
struct SmartBatteryProperties {
    std::optional<std::int64_t> batteryInstalled;
    std::optional<std::int64_t> designCapacity;
    std::optional<std::int64_t> rawMaxCapacity;
    std::optional<std::int64_t> nominalChargeCapacity;
    std::optional<std::int64_t> cycleCount;

    bool operator==(const SmartBatteryProperties&) const = default;
};

/// Absent when the machine has no system battery entry at all.
std::optional<SmartBatteryProperties> readSmartBattery(const SystemRoots& roots = {});

}  // namespace Platform
