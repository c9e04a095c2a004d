#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace PrivilegedHelperKit {

/// The battery charge limit the daemon sets. The value is the limit in percent;
/// `off` is 100 (no limit), never 0.
enum class BatteryCareLevel : int { off = 100, care80 = 80, care90 = 90 };

/// Every level in the order screens list them.
inline constexpr std::array<BatteryCareLevel, 3> allBatteryCareLevels{
    BatteryCareLevel::off, BatteryCareLevel::care80, BatteryCareLevel::care90};

/// The JSON value: 100, 80 or 90.
inline int rawValue(BatteryCareLevel level) { return static_cast<int>(level); }
/// The level of a JSON value; exactly 100, 80 and 90 are accepted.
std::optional<BatteryCareLevel> batteryCareLevelFromRawValue(std::int64_t raw);
/// The English name: "Off (charge to 100%)", "Hold at 80%", "Hold at 90%".
std::string_view displayName(BatteryCareLevel level);
/// True for every level that limits the charge (all but `off`).
bool capsCharge(BatteryCareLevel level);

}  // namespace PrivilegedHelperKit
