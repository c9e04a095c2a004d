/*
 * Converts temperature groups to a raw name and a display name, and raw names back to groups, all
 * from a single constant table.
 */
#include "MonitorKit/TemperatureGroup.hpp"

namespace MonitorKit {

namespace {

struct Names {
    TemperatureGroup group;
    const char* raw;
    const char* display;
};

constexpr std::array<Names, 8> names{{
    {TemperatureGroup::cpuPerformance, "cpuPerformance", "CPU performance cores"},
    {TemperatureGroup::cpuEfficiency, "cpuEfficiency", "CPU efficiency cores"},
    {TemperatureGroup::gpu, "gpu", "GPU"},
    {TemperatureGroup::storage, "storage", "Storage"},
    {TemperatureGroup::battery, "battery", "Battery"},
    {TemperatureGroup::memory, "memory", "Memory"},
    {TemperatureGroup::wireless, "wireless", "Wi-Fi"},
    {TemperatureGroup::other, "other", "Other sensors"},
}};

// The enumerator's value is the row index, so the rows must follow the enum's order and cover each
// value; the group field is not compared here.
const Names& entry(TemperatureGroup group) { return names[static_cast<std::size_t>(group)]; }

}  // namespace

std::string rawValue(TemperatureGroup group) { return entry(group).raw; }

// The match is exact and case-sensitive: "gpu" finds its group, while "GPU", a display name, gives
// nullopt.
std::optional<TemperatureGroup> temperatureGroup(std::string_view raw) {
    for (const Names& n : names) {
        if (raw == n.raw) return n.group;
    }
    return std::nullopt;
}

std::string displayName(TemperatureGroup group) { return entry(group).display; }

}  // namespace MonitorKit
