/*
 * Describes the machine's batteries from the power supply class in sysfs. Both public functions
 * start from one filtered, sorted list of supplies. The first reports the charge and power state
 * of the batteries, using the external supplies to tell whether the machine runs on mains, and the
 * second returns the wear figures of a single battery.
 */
#include "Platform/PowerSources.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "SysfsRead.hpp"

namespace Platform {

namespace {

struct Supply {
    std::filesystem::path path;
    std::string type;
};

// Supplies in name order, without device-scoped ones (peripherals report their own
// batteries through the same class).
std::vector<Supply> systemSupplies(const SystemRoots& roots) {
    std::vector<Supply> supplies;
    // With the error code, a missing directory gives an empty list instead of an exception.
    std::error_code error;
    std::filesystem::directory_iterator it(roots.sys / "class/power_supply", error);
    if (error) return supplies;
    for (const auto& entry : it) {
        auto type = SysfsRead::text(entry.path() / "type");
        if (!type) continue;
        if (SysfsRead::text(entry.path() / "scope").value_or("") == "Device") continue;
        supplies.push_back({entry.path(), *type});
    }
    // Directory order is unspecified, so sorting keeps the battery order stable between calls. It
    // compares text, which puts BAT10 before BAT2.
    std::sort(supplies.begin(), supplies.end(),
              [](const Supply& a, const Supply& b) { return a.path.filename() < b.path.filename(); });
    return supplies;
}

bool isExternalSupply(std::string_view type) {
    static constexpr std::array<std::string_view, 8> types = {"Mains",      "USB",     "USB_C",   "USB_PD",
                                                              "USB_PD_DRP", "USB_DCP", "BrickID", "Wireless"};
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::optional<std::int64_t> value(const std::filesystem::path& supply, const char* name) {
    return SysfsRead::signedValue(supply / name);
}

}  // namespace

std::vector<PowerSourceDescription> readPowerSources(const SystemRoots& roots) {
    auto supplies = systemSupplies(roots);
    bool hasExternal = false;
    bool externalOnline = false;
    for (const auto& supply : supplies) {
        if (!isExternalSupply(supply.type)) continue;
        hasExternal = true;
        // An unreadable "online" counts as offline, and one online supply is enough for the whole
        // machine.
        if (value(supply.path, "online").value_or(0) > 0) externalOnline = true;
    }

    std::vector<PowerSourceDescription> sources;
    for (const auto& supply : supplies) {
        if (supply.type != "Battery") continue;
        // This skips a battery only on an explicit 0: a missing attribute is an empty optional,
        // which does not equal 0.
        if (value(supply.path, "present") == 0) continue;
        PowerSourceDescription source;
        source.type = "InternalBattery";
        // Current and maximum are taken from the same kind of reading so that their ratio means
        // something. A capacity of 57 becomes 57 of 100, while energy_now 30000000 is paired with
        // energy_full, say 50000000, which is 60 percent.
        if (auto percent = value(supply.path, "capacity")) {
            source.currentCapacity = percent;
            source.maxCapacity = 100;
        } else if (auto energy = value(supply.path, "energy_now")) {
            source.currentCapacity = energy;
            source.maxCapacity = value(supply.path, "energy_full");
        } else if (auto charge = value(supply.path, "charge_now")) {
            source.currentCapacity = charge;
            source.maxCapacity = value(supply.path, "charge_full");
        }
        // A listed external supply decides the state for every battery, and the battery's own
        // status is read only when there is none. An unlisted status leaves the state as it was
        // constructed.
        if (hasExternal) {
            source.powerSourceState = externalOnline ? "AC Power" : "Battery Power";
        } else if (auto status = SysfsRead::text(supply.path / "status")) {
            if (*status == "Discharging")
                source.powerSourceState = "Battery Power";
            else if (*status == "Charging" || *status == "Full" || *status == "Not charging")
                source.powerSourceState = "AC Power";
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

std::optional<SmartBatteryProperties> readSmartBattery(const SystemRoots& roots) {
    for (const auto& supply : systemSupplies(roots)) {
        if (supply.type != "Battery") continue;
        SmartBatteryProperties properties;
        properties.batteryInstalled = value(supply.path, "present");
        properties.designCapacity = value(supply.path, "energy_full_design");
        if (!properties.designCapacity) properties.designCapacity = value(supply.path, "charge_full_design");
        properties.rawMaxCapacity = value(supply.path, "energy_full");
        if (!properties.rawMaxCapacity) properties.rawMaxCapacity = value(supply.path, "charge_full");
        properties.cycleCount = value(supply.path, "cycle_count");
        // The first battery in name order ends the search, even when its "present" reads 0,
        // because batteryInstalled carries that to the caller.
        return properties;
    }
    return std::nullopt;
}

}  // namespace Platform
