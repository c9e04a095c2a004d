#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "HealthKit/AlertKind.hpp"

namespace HealthKit {

/// The user's alert switches and thresholds. A kind missing from a map takes its
/// default, so empty maps mean "all defaults", not "all off".
struct AlertSettings {
    std::map<AlertKind, bool> enabled;
    /// In the unit of each kind.
    std::map<AlertKind, double> thresholds;

    bool isEnabled(AlertKind kind) const;
    double threshold(AlertKind kind) const;

    bool operator==(const AlertSettings&) const = default;
};

/// The stored JSON form: {"enabled":[kind,bool,...],"thresholds":[kind,number,...]},
/// each map one flat array of alternating raw kind and value. Absent when a threshold
/// is NaN or infinite, which JSON cannot carry; callers then keep what they stored.
std::optional<std::string> encodeAlertSettings(const AlertSettings& settings);

/// Reads the stored JSON form; pairs may come in any order and a repeated kind takes
/// its later value. Fails as a whole (absent) when the text is not JSON, a member is
/// missing or not an array, an array has an odd length, a kind is unknown, a value has
/// the wrong JSON type, or a threshold is not finite. Other members are ignored.
std::optional<AlertSettings> decodeAlertSettings(std::string_view json);

}  // namespace HealthKit
