/*
 * Converts integers to health and memory pressure levels, refusing out-of-range raw values but
 * mapping every sysctl value to some level.
 */
#include "HealthKit/HealthLevel.hpp"

namespace HealthKit {

std::optional<HealthLevel> healthLevelFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<HealthLevel>(raw);
}

std::optional<MemoryPressureLevel> memoryPressureLevelFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<MemoryPressureLevel>(raw);
}

// This scale differs from the raw values above: 2 and 3 mean warning and 4 means critical, while 1
// and unknown values count as normal.
MemoryPressureLevel memoryPressureLevelFromSysctlValue(std::int64_t value) {
    switch (value) {
    case 2:
    case 3:
        return MemoryPressureLevel::warning;
    case 4:
        return MemoryPressureLevel::critical;
    default:
        return MemoryPressureLevel::normal;
    }
}

}  // namespace HealthKit
