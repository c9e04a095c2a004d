#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace PrivilegedHelperKit {

/// How the daemon drives one fan. `auto_` hands the fan back to the system's own
/// control (the trailing underscore only avoids the C++ keyword; its raw value is "auto").
enum class FanMode { auto_, cool, quiet };

/// Every mode in the order screens list them.
inline constexpr std::array<FanMode, 3> allFanModes{FanMode::auto_, FanMode::cool, FanMode::quiet};

/// The JSON name: "auto", "cool" or "quiet".
std::string_view rawValue(FanMode mode);
/// The mode of a JSON name; exact, case-sensitive match only.
std::optional<FanMode> fanModeFromRawValue(std::string_view raw);
/// The English name: "Automatic", "Max cooling", "Quiet".
std::string_view displayName(FanMode mode);
/// True for every mode that takes the fan out of automatic control.
bool forcesFan(FanMode mode);

}  // namespace PrivilegedHelperKit
