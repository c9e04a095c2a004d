#include "MonitorKit/ProcessFormat.hpp"

#include <algorithm>
#include <cmath>

#include "BaseKit/FixedDecimal.hpp"

namespace MonitorKit::ProcessFormat {

std::string share(double percent) {
    if (!std::isfinite(percent) || percent <= 0) return "0";
    const double tenths = std::round(percent * 10.0) / 10.0;
    if (tenths < 10) return BaseKit::fixedDecimal(tenths, 1);
    // Rounded as a double and printed without a conversion to an integer type, so
    // even values beyond the integer range stay defined.
    return BaseKit::fixedDecimal(std::round(percent), 0);
}

double machineSharePercent(double cpuFraction, int logicalCores) {
    if (logicalCores <= 0 || !std::isfinite(cpuFraction) || cpuFraction <= 0) return 0;
    return std::min(cpuFraction / logicalCores * 100.0, 100.0);
}

}  // namespace MonitorKit::ProcessFormat
