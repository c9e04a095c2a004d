#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace BenchmarkKit {

/// Numeric thermal states, mildest first.
enum class ThermalLevel { nominal = 0, fair = 1, serious = 2, critical = 3 };

/// The text of a numeric state: 1 "fair", 2 "serious", 3 "critical"; 0 and any
/// other value "nominal".
std::string thermalStateText(int level);

/// The more severe of two thermal-state texts by the rank nominal 0, fair 1,
/// serious 2, critical 3 (any other text 0): `b` when it ranks strictly higher,
/// otherwise `a`.
std::string worstThermalState(const std::string& a, const std::string& b);

/// Thermal state of this machine from the kernel's thermal zones and the CPU
/// throttle counters.
///
/// A zone at or above one of its trip points gives: an "active" trip (fans
/// spinning up) "fair", a "passive" trip (the kernel throttles) "serious", a
/// "hot" or "critical" trip "critical". Throttle events counted by the CPUs
/// since the previous reading of the same reader give at least "serious".
/// A machine without zones or counters reads "nominal".
class ThermalStateReader {
  public:
    explicit ThermalStateReader(Platform::SystemRoots roots = {});

    ThermalLevel read();

  private:
    ThermalLevel zonesLevel() const;
    std::optional<std::uint64_t> throttleEvents() const;

    Platform::SystemRoots m_roots;
    std::mutex m_mutex;
    std::optional<std::uint64_t> m_lastThrottleEvents;
};

/// The current thermal state of the machine as text, from one process-wide reader.
std::string thermalStateString();

/// The profile that power-profiles-daemon reports as active ("power-saver",
/// "balanced", "performance"), or none when the daemon cannot be asked.
std::optional<std::string> readPowerProfilesDaemonProfile();

/// Low-power mode: the daemon's profile is "power-saver" when it answered;
/// otherwise the ACPI platform profile (<sys>/firmware/acpi/platform_profile)
/// reads "low-power". False when neither is known.
bool lowPowerModeFrom(const std::optional<std::string>& daemonProfile, const Platform::SystemRoots& roots);

/// `lowPowerModeFrom` with the live daemon and the real /sys.
bool lowPowerModeEnabled();

}  // namespace BenchmarkKit
