#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// A trip point of a thermal zone: the temperature (millidegrees Celsius) at which the
/// kernel acts, and how ("active", "passive", "hot", "critical", ...).
struct ThermalTrip {
    std::int64_t milliCelsius = 0;
    std::string type;
};

/// A kernel thermal zone (<sys>/class/thermal/thermal_zone*) with its temperature.
struct ThermalZone {
    std::string name;
    std::int64_t milliCelsius = 0;
    std::vector<ThermalTrip> trips;  ///< trip_point_0, 1, ... up to the first incomplete one
};

/// Every thermal zone that gives a temperature, in directory order.
std::vector<ThermalZone> readThermalZones(const SystemRoots& roots = {});

/// The CPUs' thermal throttle events since boot (core and package counters summed);
/// absent when no CPU has the counters.
std::optional<std::uint64_t> readCpuThrottleEvents(const SystemRoots& roots = {});

/// Where the kernel publishes the ACPI platform profile, below the sys root; the file
/// with "_choices" appended lists the profiles the firmware offers.
inline constexpr std::string_view acpiPlatformProfileBelowSys = "firmware/acpi/platform_profile";

/// The ACPI platform profile (<sys>/firmware/acpi/platform_profile), e.g. "low-power".
std::optional<std::string> readAcpiPlatformProfile(const SystemRoots& roots = {});

/// The profile power-profiles-daemon reports as active ("power-saver", "balanced",
/// "performance"), asked on the system bus with a short time-out; absent when the
/// daemon cannot be asked.
std::optional<std::string> readPowerProfilesDaemonProfile();

}  // namespace Platform
