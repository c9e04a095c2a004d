/*
 * Resolves alert settings against the defaults and converts them to and from JSON text. Only
 * explicit choices are stored in the two maps; a kind without an entry takes its default. Each map
 * is written as a flat array of alternating names and values, for example
 * {"enabled":["cpu",true],"thresholds":["temperature",85]}. Decoding is all or nothing.
 */
#include "HealthKit/AlertSettings.hpp"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace HealthKit {

namespace {

using nlohmann::json;

// Both members must be present, even if empty, and hold an even number of elements. An unknown
// kind or a value refused by read fails the whole decode. A repeated kind keeps its last value. On
// failure out may be partly filled, so the caller must discard it.
template <typename Value, typename Read>
bool decodePairs(const json& object, const char* member, std::map<AlertKind, Value>& out, Read read) {
    const auto it = object.find(member);
    if (it == object.end() || !it->is_array() || it->size() % 2 != 0) return false;
    for (std::size_t i = 0; i < it->size(); i += 2) {
        const json& key = (*it)[i];
        if (!key.is_string()) return false;
        const auto kind = alertKindFromRawValue(key.get_ref<const std::string&>());
        if (!kind) return false;
        const std::optional<Value> value = read((*it)[i + 1]);
        if (!value) return false;
        out[*kind] = *value;
    }
    return true;
}

}  // namespace

bool AlertSettings::isEnabled(AlertKind kind) const {
    const auto it = enabled.find(kind);
    return it != enabled.end() ? it->second : defaultEnabled(kind);
}

double AlertSettings::threshold(AlertKind kind) const {
    const auto it = thresholds.find(kind);
    return it != thresholds.end() ? it->second : defaultThreshold(kind);
}

std::optional<std::string> encodeAlertSettings(const AlertSettings& settings) {
    json enabled = json::array();
    for (const auto& [kind, on] : settings.enabled) {
        enabled.push_back(std::string(rawValue(kind)));
        enabled.push_back(on);
    }
    json thresholds = json::array();
    for (const auto& [kind, value] : settings.thresholds) {
        // JSON has no form for NaN or infinity, so one such threshold makes the whole encoding
        // fail.
        if (!std::isfinite(value)) return std::nullopt;
        thresholds.push_back(std::string(rawValue(kind)));
        // Whole numbers are written without a fraction, as in {"temperature",85}.
        if (std::trunc(value) == value && std::fabs(value) < 9.0e15)
            thresholds.push_back(static_cast<std::int64_t>(value));
        else
            thresholds.push_back(value);
    }
    json object = json::object();
    object["enabled"] = std::move(enabled);
    object["thresholds"] = std::move(thresholds);
    return object.dump();
}

std::optional<AlertSettings> decodeAlertSettings(std::string_view text) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line turns into an absent result.
    const json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    AlertSettings settings;
    const bool ok =
        decodePairs(object, "enabled", settings.enabled,
                    [](const json& v) -> std::optional<bool> {
                        if (!v.is_boolean()) return std::nullopt;
                        return v.get<bool>();
                    }) &&
        decodePairs(object, "thresholds", settings.thresholds, [](const json& v) -> std::optional<double> {
            if (!v.is_number()) return std::nullopt;
            const double value = v.get<double>();
            if (!std::isfinite(value)) return std::nullopt;
            return value;
        });
    if (!ok) return std::nullopt;
    return settings;
}

}  // namespace HealthKit
