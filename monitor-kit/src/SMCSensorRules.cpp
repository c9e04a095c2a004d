/*
 * Decides which controller keys are taken as temperature sensors, which of their values are
 * believable, and what group and label a key gets. The rules look only at the key, the type, the
 * name and the value passed in, and keep no state beyond a constant table of labels. Separate
 * ranges apply to a sensor's first reading and to its samples.
 */
#include "MonitorKit/SMCSensorRules.hpp"

#include <cmath>
#include <map>

namespace MonitorKit::SMCSensorRules {

namespace {

const std::map<std::string, std::string, std::less<>>& labelledKeys() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"TC0P", "CPU"},          {"TC0E", "CPU Efficiency"},
        {"TC0F", "CPU Performance"}, {"TG0P", "GPU"},
        {"Tp09", "CPU performance core"}, {"Tg05", "GPU"},
        {"TB0T", "Battery"},      {"TW0P", "Wi-Fi"},
        {"Ts0P", "Enclosure"},
    };
    return table;
}

}  // namespace

bool isTemperatureCandidate(std::string_view key, std::string_view type) {
    // The size test comes first, so front() is never called on an empty key.
    return key.size() == 4 && key.front() == 'T' && !key.ends_with("SP") && (type == "flt " || type == "sp78");
}

bool isAdoptable(double firstReading) {
    return std::isfinite(firstReading) && firstReading >= discoveryMin && firstReading <= discoveryMax;
}

bool isReportable(double reading) {
    return std::isfinite(reading) && reading >= sampleMin && reading <= sampleMax;
}

TemperatureGroup group(std::string_view key) {
    // substr stops at the end of the key, so a short or empty one falls through to other. Case
    // matters in the comparisons below.
    std::string_view head = key.substr(0, 2);
    if (head == "Tp") return TemperatureGroup::cpuPerformance;
    if (head == "Te") return TemperatureGroup::cpuEfficiency;
    if (head == "Tg" || head == "TG") return TemperatureGroup::gpu;
    if (head == "TH") return TemperatureGroup::storage;
    if (head == "TB") return TemperatureGroup::battery;
    if (head == "Tm") return TemperatureGroup::memory;
    if (head == "TW") return TemperatureGroup::wireless;
    return TemperatureGroup::other;
}

std::string label(std::string_view key, std::string_view sensorName) {
    const auto& table = labelledKeys();
    // The table wins over the sensor's own name, and the group-based fallback serves only when
    // both are lacking.
    if (auto it = table.find(key); it != table.end()) return it->second;
    if (!sensorName.empty()) return std::string(sensorName);
    return fallbackLabel(key);
}

std::string fallbackLabel(std::string_view key) { return displayName(group(key)) + " \u00B7 " + std::string(key); }

}  // namespace MonitorKit::SMCSensorRules
