#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace HealthKit {

/// How serious a finding or an alert is; ordered from `ok` to `critical`, stored as
/// its integer raw value.
enum class HealthLevel : int { ok = 0, info = 1, warning = 2, critical = 3 };

inline constexpr std::array<HealthLevel, 4> allHealthLevels{HealthLevel::ok, HealthLevel::info,
                                                            HealthLevel::warning, HealthLevel::critical};

/// The level with this raw value; absent outside 0...3.
std::optional<HealthLevel> healthLevelFromRawValue(std::int64_t raw);

/// The memory pressure of the machine, ordered by raw value.
enum class MemoryPressureLevel : int { normal = 0, warning = 1, critical = 2 };

/// The level with this raw value; absent outside 0...2.
std::optional<MemoryPressureLevel> memoryPressureLevelFromRawValue(std::int64_t raw);

/// Maps the kernel's memory-pressure number: 2 and 3 are `warning`, 4 is `critical`,
/// every other value (negative ones included) is `normal`. Never fails.
MemoryPressureLevel memoryPressureLevelFromSysctlValue(std::int64_t value);

}  // namespace HealthKit
