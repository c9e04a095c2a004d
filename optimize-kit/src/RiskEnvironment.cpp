/*
 * Samples the machine once and sorts the findings into active and unknown risks, which the planner
 * weighs per task. Disk, power and VPN readings that are missing count as inactive; Bluetooth
 * alone can end up in the unknown set, and lowDiskSpace is not probed here.
 */
#include "OptimizeKit/RiskEnvironment.hpp"

#include "Platform/BluetoothDevices.hpp"
#include "Platform/ExternalDisks.hpp"
#include "Platform/PowerSources.hpp"
#include "Platform/VpnInterfaces.hpp"

namespace OptimizeKit {

RiskEnvironment RiskEnvironment::probe(const RiskProbeSources& sources) {
    RiskEnvironment env;
    if (Platform::readExternalDiskMounted(sources.roots).value_or(false)) {
        env.active.insert(OptimizeRisk::externalDisk);
    }
    // One source on battery is enough; the set absorbs repeats from further ones.
    for (const auto& source : Platform::readPowerSources(sources.roots)) {
        if (source.powerSourceState == "Battery Power") {
            env.active.insert(OptimizeRisk::onBattery);
        }
    }
    const auto withAddress = sources.interfacesWithAddress ? sources.interfacesWithAddress()
                                                           : Platform::readInterfacesWithAddress();
    if (Platform::readVpnActive(withAddress, sources.roots).value_or(false)) {
        env.active.insert(OptimizeRisk::vpnActive);
    }
    const auto bluetooth = Platform::readBluetoothDeviceConnected(sources.bluetoothBusAddress);
    // Unknown is kept apart from "not connected" because the planner skips a task that lists an
    // unknown risk.
    if (!bluetooth) {
        env.unknown.insert(OptimizeRisk::bluetoothInUse);
    } else if (*bluetooth) {
        env.active.insert(OptimizeRisk::bluetoothInUse);
    }
    return env;
}

}  // namespace OptimizeKit
