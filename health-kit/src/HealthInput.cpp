/*
 * Gathers the readings for a health check into one value and looks up a security setting's state
 * by its enumerator.
 */
#include "HealthKit/HealthInput.hpp"

#include <algorithm>

namespace HealthKit {

// An absent result means that the state could not be determined, which differs from false, meaning
// off. The final return covers a value outside the enumeration.
std::optional<bool> SecurityState::state(SecuritySetting setting) const {
    switch (setting) {
    case SecuritySetting::systemIntegrityProtection:
        return systemIntegrityProtection;
    case SecuritySetting::fileVault:
        return fileVault;
    case SecuritySetting::gatekeeper:
        return gatekeeper;
    case SecuritySetting::firewall:
        return firewall;
    }
    return std::nullopt;
}

// The vectors, strings and optional records are taken by value and moved into place. The core
// count is raised to at least 1, so the -1 that sysconf returns on failure, or a 0, is stored as
// 1. The other readings are kept as given, absent ones included.
HealthInput::HealthInput(std::vector<VolumeHealth> volumes_, std::vector<DiskHealth> disks_,
                         std::optional<BatteryHealth> battery_, std::optional<ThermalLevel> thermal_,
                         std::optional<double> hottestCelsius_, std::optional<MemoryPressureLevel> memoryPressure_,
                         std::optional<std::uint64_t> swapBytes_, std::optional<double> loadOneMinute_,
                         std::int64_t logicalCores_, std::optional<double> uptimeSeconds_,
                         std::vector<std::string> zombieProcessNames_, std::optional<SecurityState> security_)
    : volumes(std::move(volumes_)),
      disks(std::move(disks_)),
      battery(std::move(battery_)),
      thermal(thermal_),
      hottestCelsius(hottestCelsius_),
      memoryPressure(memoryPressure_),
      swapBytes(swapBytes_),
      loadOneMinute(loadOneMinute_),
      logicalCores(std::max<std::int64_t>(logicalCores_, 1)),
      uptimeSeconds(uptimeSeconds_),
      zombieProcessNames(std::move(zombieProcessNames_)),
      security(std::move(security_)) {}

}  // namespace HealthKit
