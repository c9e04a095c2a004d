/*
 * Derives its answers from the stored readings on each call and changes nothing, so a snapshot
 * without readings gives false, nullopt or an empty list.
 */
#include "MonitorKit/SensorSnapshot.hpp"

#include <algorithm>

namespace MonitorKit {

bool SensorSnapshot::hasAnyReading() const {
    return !fans.empty() || !temperatures.empty() || !coreClusters.empty() || !topProcesses.empty() ||
           power.has_value() || gpu.has_value() || ane.has_value();
}

std::optional<TemperatureReading> SensorSnapshot::hottest() const {
    std::optional<TemperatureReading> hottest;
    for (const auto& reading : temperatures) {
        // Strictly greater, so the first of several equally hot sensors wins.
        if (!hottest || reading.celsius > hottest->celsius) hottest = reading;
    }
    return hottest;
}

std::vector<TemperatureGroupSummary> SensorSnapshot::temperatureSummaries() const {
    std::vector<TemperatureGroupSummary> summaries;
    // The outer loop gives the result the order of allTemperatureGroups, whatever order the
    // readings came in.
    for (TemperatureGroup group : allTemperatureGroups) {
        TemperatureGroupSummary summary{group, 0, 0, 0, 0};
        double sum = 0;
        for (const auto& reading : temperatures) {
            if (reading.group != group) continue;
            // The first reading sets both bounds: starting from the zeros above, readings of 40
            // and 50 would give a minimum of 0.
            if (summary.count == 0) {
                summary.minCelsius = summary.maxCelsius = reading.celsius;
            } else {
                summary.minCelsius = std::min(summary.minCelsius, reading.celsius);
                summary.maxCelsius = std::max(summary.maxCelsius, reading.celsius);
            }
            sum += reading.celsius;
            ++summary.count;
        }
        // Leaves out groups without readings, and keeps the mean below from dividing by zero.
        if (summary.count == 0) continue;
        summary.meanCelsius = sum / summary.count;
        summaries.push_back(summary);
    }
    return summaries;
}

}  // namespace MonitorKit
