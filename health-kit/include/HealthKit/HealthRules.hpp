#pragma once

#include <vector>

#include "HealthKit/HealthInput.hpp"
#include "HealthKit/HealthItem.hpp"

namespace HealthKit::HealthRules {

inline constexpr double spaceInfoBelow = 20;
inline constexpr double spaceWarningBelow = 10;
inline constexpr double spaceCriticalBelow = 5;
inline constexpr double batteryInfoBelow = 90;
inline constexpr double batteryWarningBelow = 80;
inline constexpr double batteryCriticalBelow = 70;
inline constexpr std::int64_t wearWarningAtOrAbove = 75;
inline constexpr std::int64_t wearCriticalAtOrAbove = 90;
inline constexpr std::int64_t spareWarningBelow = 50;
inline constexpr std::int64_t spareCriticalBelow = 20;
/// GiB of swap.
inline constexpr double swapInfoAbove = 2;
inline constexpr double swapWarningAbove = 8;
inline constexpr double uptimeInfoDays = 14;
inline constexpr double uptimeWarningDays = 30;

/// Scores `input` into findings, most severe first, then by category, then by id
/// (stable). Pure; any thread.
std::vector<HealthItem> evaluate(const HealthInput& input);

}  // namespace HealthKit::HealthRules
