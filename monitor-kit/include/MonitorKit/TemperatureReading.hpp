#pragma once

#include <string>

#include "MonitorKit/TemperatureGroup.hpp"

namespace MonitorKit {

/// One plausible temperature of one tick.
struct TemperatureReading {
    std::string key;    ///< the four-character controller key; also the id
    std::string label;  ///< for display
    double celsius = 0;
    TemperatureGroup group = TemperatureGroup::other;

    const std::string& id() const { return key; }
    bool operator==(const TemperatureReading&) const = default;
};

/// The readings of one group in one tick.
struct TemperatureGroupSummary {
    TemperatureGroup group = TemperatureGroup::other;  ///< also the id
    int count = 0;
    double minCelsius = 0;
    double meanCelsius = 0;
    double maxCelsius = 0;

    TemperatureGroup id() const { return group; }
    bool operator==(const TemperatureGroupSummary&) const = default;
};

}  // namespace MonitorKit
