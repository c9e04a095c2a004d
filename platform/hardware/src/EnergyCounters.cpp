/*
 * Gathers energy readings from accelerator hwmon folders, then from powercap zones, into one list.
 * A sensor that exists but gives no value is told apart from one that is absent, so that an empty
 * list can carry the fitting reason. One readable counter is enough to return the list without a
 * reason.
 */
#include "Platform/EnergyCounters.hpp"

#include <algorithm>

#include "SysfsRead.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// A folder that is missing or fails midway ends the loop, so callers get an empty or partial list
// instead of a filesystem exception. The sort gives a stable order, but by text: "hwmon10" comes
// before "hwmon2".
std::vector<fs::path> sortedEntries(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(prefix)) entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

EnergyCounters readEnergyCounters(const SystemRoots& roots) {
    EnergyCounters result;
    bool unreadable = false;
    bool present = false;

    for (const fs::path& accel : sortedEntries(roots.sys / "class/accel", "accel")) {
        for (const fs::path& hwmon : sortedEntries(accel / "device/hwmon", "hwmon")) {
            std::error_code ec;
            if (!fs::exists(hwmon / "energy1_input", ec)) continue;
            present = true;
            if (auto value = SysfsRead::unsignedValue(hwmon / "energy1_input")) {
                result.counters.push_back({"ANE", *value, std::nullopt});
            } else {
                unreadable = true;
            }
        }
    }

    // "intel-rapl:0", "intel-rapl:0:1", …; the bare "intel-rapl" is the control type.
    for (const fs::path& zone : sortedEntries(roots.sys / "class/powercap", "intel-rapl:")) {
        std::error_code ec;
        if (!fs::exists(zone / "energy_uj", ec)) continue;
        present = true;
        auto value = SysfsRead::unsignedValue(zone / "energy_uj");
        if (!value) {
            unreadable = true;
            continue;
        }
        EnergyCounter counter;
        // A zone whose name cannot be read goes by its folder name, such as "intel-rapl:0".
        counter.channel = SysfsRead::text(zone / "name").value_or(zone.filename().string());
        counter.microjoules = *value;
        // A zone without a readable range is still reported, with the range left empty.
        counter.rangeMicrojoules = SysfsRead::unsignedValue(zone / "max_energy_range_uj");
        result.counters.push_back(std::move(counter));
    }

    if (!result.counters.empty()) return result;
    if (unreadable) {
        result.unavailableReason = "The energy counters (RAPL powercap) can be read by root only.";
    } else if (!present) {
        result.unavailableReason = "The kernel offers no energy counters (RAPL powercap) on this machine.";
    }
    return result;
}

}  // namespace Platform
