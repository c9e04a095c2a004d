#pragma once

#include <optional>

#include "PrivilegedHelperKit/FanMode.hpp"

namespace PrivilegedHelperKit::FanTargetResolver {

/// The speed (rpm) a forced fan is driven to: the maximum for `cool`, the minimum
/// for `quiet`. No value for `auto_`, and none for any mode unless `minRPM` is
/// strictly below `maxRPM` (equal, reversed or NaN bounds give no value).
std::optional<double> targetRPM(FanMode mode, double minRPM, double maxRPM);

}  // namespace PrivilegedHelperKit::FanTargetResolver
