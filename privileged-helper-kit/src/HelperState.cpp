/*
 * Converts the record of forced fans and the charge limit to and from JSON, and tells whether it
 * holds anything to undo. Encoding goes through toJson; decoding goes from text to a JSON value
 * and then member by member. The first invalid part ends decoding with an error text, so a caller
 * never gets a half-filled state.
 */
#include "PrivilegedHelperKit/HelperState.hpp"

#include "JsonFields.hpp"

namespace PrivilegedHelperKit {

// An entry with mode `auto_` does not count, so a non-empty fan map alone is not a forced state.
bool HelperState::hasForcedState() const {
    if (capsCharge(batteryCare)) return true;
    for (const auto& [index, mode] : fanModes) {
        if (forcesFan(mode)) return true;
    }
    return false;
}

nlohmann::json HelperState::toJson() const {
    nlohmann::json fans = nlohmann::json::object();
    // JSON member names are texts, so fan 0 set to cool becomes "0":"cool".
    for (const auto& [index, mode] : fanModes) fans[std::to_string(index)] = std::string(rawValue(mode));
    return nlohmann::json{{"fanModes", std::move(fans)}, {"batteryCare", rawValue(batteryCare)}};
}

std::string HelperState::encoded() const { return toJson().dump(); }

Decoded<HelperState> HelperState::decode(const nlohmann::json& json) {
    using Result = Decoded<HelperState>;
    if (!json.is_object()) return Result::failure("Expected a JSON object.");
    std::string error;
    const nlohmann::json* fans = detail::member(json, "fanModes", error);
    if (!fans) return Result::failure(error);
    if (!fans->is_object()) return Result::failure("Expected an object for key \"fanModes\".");
    auto rawLevel = detail::integerMember(json, "batteryCare", error);
    if (!rawLevel) return Result::failure(error);
    auto level = batteryCareLevelFromRawValue(*rawLevel);
    if (!level) {
        return Result::failure("Cannot initialize BatteryCareLevel from invalid Int value " +
                               std::to_string(*rawLevel));
    }

    HelperState state;
    state.batteryCare = *level;
    for (const auto& [key, value] : fans->items()) {
        // Refuses signs and spaces, so "-1" fails the whole state. Leading zeros are accepted:
        // "07" and "7" both mean fan 7, and the one visited later replaces the other.
        auto index = detail::parseDecimalKey(key);
        if (!index) return Result::failure("Fan index \"" + key + "\" is not a decimal integer.");
        if (!value.is_string()) return Result::failure("Expected a string for fan \"" + key + "\".");
        auto mode = fanModeFromRawValue(value.get_ref<const std::string&>());
        if (!mode) {
            return Result::failure("Cannot initialize FanMode from invalid String value " +
                                   value.get<std::string>());
        }
        state.fanModes[*index] = *mode;
    }
    return Result::success(std::move(state));
}

// Text that does not parse gets one fixed error; the other overload does the checks of structure
// and values.
Decoded<HelperState> HelperState::decode(std::string_view text) {
    auto json = detail::parseJson(text);
    if (!json) return Decoded<HelperState>::failure(detail::notJsonError());
    return decode(*json);
}

}  // namespace PrivilegedHelperKit
