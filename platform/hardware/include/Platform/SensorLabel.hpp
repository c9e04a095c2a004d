#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

/// The longest sensor name shown, in characters (code points), ellipsis included.
inline constexpr std::size_t sensorLabelMaxCharacters = 48;

/// Text a driver supplied (a hwmon chip name or label), made safe to show as one
/// plain line: invalid UTF-8 becomes U+FFFD; control characters, line and
/// paragraph separators and runs of white space become one space; invisible
/// formatting characters (zero-width and bidirectional controls) are dropped;
/// the ends are trimmed; a longer text is cut to `maxCharacters` with "…" as its
/// last character. Markup stays as the characters it is made of.
std::string sensorLabel(std::string_view raw, std::size_t maxCharacters = sensorLabelMaxCharacters);

/// The name of one hwmon reading: "<chip> · <label>" with the input's label
/// ("coretemp · Package id 0"), or "<chip> · <input>" when the label is missing
/// or empty once cleaned ("acpitz · temp1"). A chip without a usable name is
/// named by its folder ("hwmon3"). Each part is cleaned by sensorLabel, and so
/// is the whole.
std::string hwmonReadingName(std::string_view chipName, std::string_view chipFolder, std::string_view label,
                             std::string_view input);

}  // namespace Platform
