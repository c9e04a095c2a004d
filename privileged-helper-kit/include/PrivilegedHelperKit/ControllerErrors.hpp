#pragma once

#include <string_view>

namespace PrivilegedHelperKit {

/// Every name the daemon gives a controller error in a reply ("error" of a reason, and
/// after ": " in its message), in the order the daemon declares them. The application
/// words each one; a daemon test keeps this list equal to the daemon's own.
inline constexpr std::string_view controllerErrorNames[] = {
    "open",           "notFound",       "readFailed",        "writeRefusedUnreadable", "outOfRange",
    "writeRefused",   "noSafeLowSpeed", "noSpeedControl",    "controlUnreachable",     "noAutomaticMode",
    "didNotTake",     "noTachometer",   "temperatureRose",   "startThresholdRefused",  "temperatureLost",
};

}  // namespace PrivilegedHelperKit
