#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace MonitorKit {

/// Where a temperature sensor sits. Declaration order is the display order and
/// the order of `<`.
enum class TemperatureGroup { cpuPerformance, cpuEfficiency, gpu, storage, battery, memory, wireless, other };

/// Every group in declaration order.
inline constexpr std::array<TemperatureGroup, 8> allTemperatureGroups{
    TemperatureGroup::cpuPerformance, TemperatureGroup::cpuEfficiency, TemperatureGroup::gpu,
    TemperatureGroup::storage,        TemperatureGroup::battery,       TemperatureGroup::memory,
    TemperatureGroup::wireless,       TemperatureGroup::other};

/// The raw value: the case name ("cpuPerformance", …, "other").
std::string rawValue(TemperatureGroup group);
/// The group of a raw value; absent for any text that is not exactly a case name.
std::optional<TemperatureGroup> temperatureGroup(std::string_view rawValue);
/// The English display name ("CPU performance cores", …, "Other sensors").
std::string displayName(TemperatureGroup group);

}  // namespace MonitorKit
