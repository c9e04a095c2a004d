#pragma once

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// True when a system battery (<sys>/class/power_supply/*, type "Battery", scope
/// not "Device") reports the status "Charging". Mains being online alone is not
/// charging: a full or charge-limited battery reports "Full" or "Not charging".
bool readBatteryCharging(const SystemRoots& roots = {});

}  // namespace Platform
