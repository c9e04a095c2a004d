/*
 * Collects heat and power state: thermal zones with their trip points, summed CPU throttle
 * counters, and the active power profile from either ACPI or the power profiles daemon. Everything
 * but the daemon's answer comes from sysfs through a line reader and an integer reader, whose
 * empty optional for an unreadable file is skipped or passed on by the callers. The daemon is
 * asked over the system D-Bus, on a connection opened and closed within the one call.
 */
#include "Platform/ThermalZones.hpp"

#include <systemd/sd-bus.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Platform {

namespace fs = std::filesystem;

namespace {

// An empty file gives an empty string, not nullopt, so readInteger has to reject that case itself.
std::optional<std::string> readLine(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::optional<std::int64_t> readInteger(const fs::path& path) {
    const auto line = readLine(path);
    if (!line || line->empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto* end = line->data() + line->size();
    const auto [ptr, ec] = std::from_chars(line->data(), end, value);
    // The whole line has to be the number: "45000" passes, while "45000 x" stops short of the end
    // and is refused.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::vector<ThermalZone> readThermalZones(const SystemRoots& roots) {
    std::vector<ThermalZone> zones;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(roots.sys / "class/thermal", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("thermal_zone", 0) != 0) continue;
        const auto temp = readInteger(entry.path() / "temp");
        if (!temp) continue;
        ThermalZone zone{name, *temp, {}};
        // Trip points are taken as numbered from 0 without gaps, so the first missing or
        // unreadable one ends the list. A zone with none is still kept.
        for (int k = 0;; ++k) {
            const std::string prefix = "trip_point_" + std::to_string(k);
            const auto tripTemp = readInteger(entry.path() / (prefix + "_temp"));
            const auto tripType = readLine(entry.path() / (prefix + "_type"));
            if (!tripTemp || !tripType) break;
            zone.trips.push_back({*tripTemp, *tripType});
        }
        zones.push_back(std::move(zone));
    }
    return zones;
}

std::optional<std::uint64_t> readCpuThrottleEvents(const SystemRoots& roots) {
    std::error_code ec;
    // Stays empty until a counter is read, so 0 means no throttling was counted and nullopt that
    // no counter was found.
    std::optional<std::uint64_t> total;
    for (const auto& entry : fs::directory_iterator(roots.sys / "devices/system/cpu", ec)) {
        const std::string name = entry.path().filename().string();
        // Folders such as cpufreq and cpuidle share the prefix; the digit at index 3 tells a CPU's
        // folder from them.
        if (name.size() < 4 || name.rfind("cpu", 0) != 0 || !std::isdigit(static_cast<unsigned char>(name[3])))
            continue;
        for (const char* counter : {"core_throttle_count", "package_throttle_count"}) {
            if (const auto v = readInteger(entry.path() / "thermal_throttle" / counter); v && *v >= 0)
                total = total.value_or(0) + static_cast<std::uint64_t>(*v);
        }
    }
    return total;
}

std::optional<std::string> readAcpiPlatformProfile(const SystemRoots& roots) {
    return readLine(roots.sys / acpiPlatformProfileBelowSys);
}

std::optional<std::string> readPowerProfilesDaemonProfile() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return std::nullopt;
    // The daemon answers at once when it runs; a stuck bus must not hold up the caller.
    sd_bus_set_method_call_timeout(bus, 500000);
    std::optional<std::string> profile;
    struct Service {
        const char* name;
        const char* path;
    };
    // The first service that answers ends the loop; if both fail, profile stays empty.
    for (const Service service : {Service{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
                                  Service{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* value = nullptr;
        const int r = sd_bus_get_property_string(bus, service.name, service.path, service.name, "ActiveProfile",
                                                 &error, &value);
        sd_bus_error_free(&error);
        if (r >= 0 && value) {
            profile = std::string(value);
            // sd-bus hands over a malloc'ed string, so it is copied above and released here.
            free(value);
            break;
        }
    }
    sd_bus_flush_close_unref(bus);
    return profile;
}

}  // namespace Platform
