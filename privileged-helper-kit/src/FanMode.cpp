/*
 * Maps fan modes to the texts used in JSON and in the interface, and tells which modes take a fan
 * out of automatic control.
 */
#include "PrivilegedHelperKit/FanMode.hpp"

#include "BaseKit/Sentence.hpp"

namespace PrivilegedHelperKit {

std::string_view rawValue(FanMode mode) {
    switch (mode) {
    case FanMode::auto_: return "auto";
    case FanMode::cool: return "cool";
    case FanMode::quiet: return "quiet";
    }
    return "auto";
}

// Searches through rawValue, so both directions share one spelling; the match is exact, and "Cool"
// gives no value.
std::optional<FanMode> fanModeFromRawValue(std::string_view raw) {
    for (FanMode mode : allFanModes) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

std::string_view displayName(FanMode mode) {
    switch (mode) {
        case FanMode::auto_:
            return BaseKit::RunTimeText::marked("Automatic");
        case FanMode::cool:
            return BaseKit::RunTimeText::marked("Max cooling");
        case FanMode::quiet:
            return BaseKit::RunTimeText::marked("Quiet");
    }
    return BaseKit::RunTimeText::marked("Automatic");
}

// Any mode other than `auto_` counts as forced, including one added later.
bool forcesFan(FanMode mode) { return mode != FanMode::auto_; }

}  // namespace PrivilegedHelperKit
