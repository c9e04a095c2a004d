#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "PrivilegedHelperKit/BatteryCareLevel.hpp"
#include "PrivilegedHelperKit/Decoded.hpp"
#include "PrivilegedHelperKit/FanMode.hpp"

namespace PrivilegedHelperKit {

/// The hardware settings the daemon has taken away from automatic control.
/// JSON: {"fanModes":{"0":"cool"},"batteryCare":80}; fan indexes are decimal-string
/// member names, the level its percentage.
struct HelperState {
    /// Forced fans by index; a fan in automatic mode has no entry.
    std::map<std::int64_t, FanMode> fanModes;
    /// The charge limit last set; `off` when none is in force.
    BatteryCareLevel batteryCare = BatteryCareLevel::off;

    bool operator==(const HelperState&) const = default;

    /// True when the charge is capped or at least one entry forces its fan.
    bool hasForcedState() const;

    nlohmann::json toJson() const;
    /// Compact JSON text of toJson().
    std::string encoded() const;

    /// Reads a state; both members are required, and a fan key that is not a
    /// decimal integer, an unknown mode or an unknown level fails the whole state.
    static Decoded<HelperState> decode(const nlohmann::json& json);
    static Decoded<HelperState> decode(std::string_view text);
};

}  // namespace PrivilegedHelperKit
