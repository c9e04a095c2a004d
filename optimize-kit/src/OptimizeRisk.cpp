/*
 * Maps a risk to its raw value and to two user-facing texts through switches, and finds a risk
 * from its raw value by searching allRisks.
 */
#include "OptimizeKit/OptimizeRisk.hpp"

#include "BaseKit/Sentence.hpp"

namespace OptimizeKit {

// The switch has no default, so a compiler with switch warnings on can point at a newly added
// risk. The empty view is returned only for a number outside the enum.
std::string_view rawValue(OptimizeRisk risk) {
    switch (risk) {
        case OptimizeRisk::vpnActive:
            return "vpnActive";
        case OptimizeRisk::externalDisk:
            return "externalDisk";
        case OptimizeRisk::bluetoothInUse:
            return "bluetoothInUse";
        case OptimizeRisk::onBattery:
            return "onBattery";
        case OptimizeRisk::lowDiskSpace:
            return "lowDiskSpace";
    }
    return {};
}

// Compares against rawValue() itself, so both directions share one spelling. For "onBattery" the
// fourth comparison matches; "onbattery" and empty text run through the whole list and give
// nullopt. A risk left out of allRisks could not be found here.
std::optional<OptimizeRisk> riskFromRawValue(std::string_view raw) {
    for (const auto risk : allRisks) {
        if (rawValue(risk) == raw) {
            return risk;
        }
    }
    return std::nullopt;
}

std::string_view displayName(OptimizeRisk risk) {
    switch (risk) {
        case OptimizeRisk::vpnActive:
            return BaseKit::RunTimeText::marked("VPN is active");
        case OptimizeRisk::externalDisk:
            return BaseKit::RunTimeText::marked("External disk mounted");
        case OptimizeRisk::bluetoothInUse:
            return BaseKit::RunTimeText::marked("Bluetooth device in use");
        case OptimizeRisk::onBattery:
            return BaseKit::RunTimeText::marked("Running on battery");
        case OptimizeRisk::lowDiskSpace:
            return BaseKit::RunTimeText::marked("Low disk space");
    }
    return {};
}

std::string_view unknownStateName(OptimizeRisk risk) {
    switch (risk) {
        case OptimizeRisk::vpnActive:
            return BaseKit::RunTimeText::marked("VPN state unknown");
        case OptimizeRisk::externalDisk:
            return BaseKit::RunTimeText::marked("External disk state unknown");
        case OptimizeRisk::bluetoothInUse:
            return BaseKit::RunTimeText::marked("Bluetooth state unknown");
        case OptimizeRisk::onBattery:
            return BaseKit::RunTimeText::marked("Power source unknown");
        case OptimizeRisk::lowDiskSpace:
            return BaseKit::RunTimeText::marked("Disk space unknown");
    }
    return {};
}

}  // namespace OptimizeKit
