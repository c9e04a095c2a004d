#include "PrivilegedHelperKit/FanTargetResolver.hpp"

namespace PrivilegedHelperKit::FanTargetResolver {

std::optional<double> targetRPM(FanMode mode, double minRPM, double maxRPM) {
    // Written as "not below" so that a NaN on either side also gives no value.
    if (!(minRPM < maxRPM)) return std::nullopt;
    switch (mode) {
    case FanMode::auto_: return std::nullopt;
    case FanMode::cool: return maxRPM;
    case FanMode::quiet: return minRPM;
    }
    return std::nullopt;
}

}  // namespace PrivilegedHelperKit::FanTargetResolver
