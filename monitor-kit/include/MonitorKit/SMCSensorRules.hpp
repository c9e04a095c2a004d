#pragma once

#include <string>
#include <string_view>

#include "MonitorKit/TemperatureGroup.hpp"

namespace MonitorKit {

/// Which controller keys are temperature sensors, which values are plausible, and
/// the group and label of each temperature key. Pure; any thread.
namespace SMCSensorRules {

/// A key is adopted only when its first reading lies in 10 to 125 °C.
inline constexpr double discoveryMin = 10.0;
inline constexpr double discoveryMax = 125.0;
/// An adopted key is reported at a tick only when that reading lies in 5 to 130 °C.
inline constexpr double sampleMin = 5.0;
inline constexpr double sampleMax = 130.0;

/// Exactly four bytes, starting with "T", not ending in "SP", of type "flt " or "sp78".
bool isTemperatureCandidate(std::string_view key, std::string_view type);
/// Finite and within 10 to 125 (both ends included).
bool isAdoptable(double firstReading);
/// Finite and within 5 to 130 (both ends included).
bool isReportable(double reading);
/// By the key's first two characters: "Tp" CPU performance, "Te" CPU efficiency,
/// "Tg"/"TG" GPU, "TH" storage, "TB" battery, "Tm" memory, "TW" wireless, else other.
TemperatureGroup group(std::string_view key);
/// The fixed label of a well-known key ("TC0P" is "CPU", "TB0T" "Battery", …);
/// otherwise `sensorName`, the name the platform gives the sensor ("nvme ·
/// Composite"), when it is not empty; otherwise fallbackLabel(key).
std::string label(std::string_view key, std::string_view sensorName = {});
/// The group's display name, " · ", and the key ("Storage · TH0x"): the label of
/// a key nothing names.
std::string fallbackLabel(std::string_view key);

}  // namespace SMCSensorRules

}  // namespace MonitorKit
