/*
 * Walks the power supplies in sysfs and answers true at the first Battery that is Charging,
 * passing over those with scope "Device"; a folder that cannot be read gives false.
 */
#include "Platform/BatteryCharging.hpp"

#include "SysfsRead.hpp"

namespace Platform {

bool readBatteryCharging(const SystemRoots& roots) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(roots.sys / "class/power_supply", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (SysfsRead::text(it->path() / "type").value_or("") != "Battery") continue;
        if (SysfsRead::text(it->path() / "scope").value_or("") == "Device") continue;
        if (SysfsRead::text(it->path() / "status").value_or("") == "Charging") return true;
    }
    return false;
}

}  // namespace Platform
