#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "OptimizeKit/OptimizeRisk.hpp"
#include "Platform/SystemRoots.hpp"

namespace OptimizeKit {

/// Where a probe looks. The defaults are the live system; tests point them at
/// fixture trees, a private bus and a fixed address list.
struct RiskProbeSources {
    Platform::SystemRoots roots;
    /// D-Bus address where BlueZ is asked; absent means the system bus.
    std::optional<std::string> bluetoothBusAddress;
    /// The interfaces that hold an address; empty function means the live list.
    std::function<std::set<std::string>()> interfacesWithAddress;
};

/// The risks that hold at one moment.
struct RiskEnvironment {
    /// The risks found to hold. Empty: nothing forbids any task.
    std::set<OptimizeRisk> active;
    /// Risks whose state could not be checked where running blind is not acceptable
    /// (Bluetooth: resetting the stack would cut a device that may be in use). A
    /// task that a risk in here forbids is skipped as if the risk held.
    std::set<OptimizeRisk> unknown;

    RiskEnvironment() = default;
    explicit RiskEnvironment(std::set<OptimizeRisk> activeRisks, std::set<OptimizeRisk> unknownRisks = {})
        : active(std::move(activeRisks)), unknown(std::move(unknownRisks)) {}

    bool operator==(const RiskEnvironment&) const = default;

    /// Checks, in order: an external disk mounted, running on battery, a VPN tunnel
    /// up, a Bluetooth device connected. A check that cannot be made leaves its risk
    /// out, except Bluetooth, which then lands in `unknown`. Never sets lowDiskSpace.
    /// Blocks (reads sysfs/procfs and asks BlueZ with a short time-out); call it off
    /// the GUI thread. Never fails.
    static RiskEnvironment probe(const RiskProbeSources& sources = {});
};

}  // namespace OptimizeKit
