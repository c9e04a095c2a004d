#include "BenchmarkKit/ThermalState.hpp"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace BenchmarkKit {
namespace fs = std::filesystem;

namespace {

int thermalRank(std::string_view text) {
    if (text == "fair") return 1;
    if (text == "serious") return 2;
    if (text == "critical") return 3;
    return 0;
}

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
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

ThermalLevel levelOfTrip(std::string_view type) {
    if (type == "critical" || type == "hot") return ThermalLevel::critical;
    if (type == "passive") return ThermalLevel::serious;
    if (type == "active") return ThermalLevel::fair;
    return ThermalLevel::nominal;
}

}  // namespace

std::string thermalStateText(int level) {
    switch (level) {
        case 1: return "fair";
        case 2: return "serious";
        case 3: return "critical";
        default: return "nominal";
    }
}

std::string worstThermalState(const std::string& a, const std::string& b) {
    return thermalRank(b) > thermalRank(a) ? b : a;
}

ThermalStateReader::ThermalStateReader(Platform::SystemRoots roots) : m_roots(std::move(roots)) {}

ThermalLevel ThermalStateReader::zonesLevel() const {
    ThermalLevel worst = ThermalLevel::nominal;
    std::error_code ec;
    const fs::path base = m_roots.sys / "class/thermal";
    for (const auto& entry : fs::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("thermal_zone", 0) != 0) continue;
        const auto temp = readInteger(entry.path() / "temp");
        if (!temp) continue;
        for (int k = 0;; ++k) {
            const std::string prefix = "trip_point_" + std::to_string(k);
            const auto tripTemp = readInteger(entry.path() / (prefix + "_temp"));
            const auto tripType = readLine(entry.path() / (prefix + "_type"));
            if (!tripTemp || !tripType) break;
            // Disabled trips read as 0 or below on many drivers; they never count as reached.
            if (*tripTemp <= 0 || *temp < *tripTemp) continue;
            worst = std::max(worst, levelOfTrip(*tripType));
        }
    }
    return worst;
}

std::optional<std::uint64_t> ThermalStateReader::throttleEvents() const {
    std::error_code ec;
    std::optional<std::uint64_t> total;
    for (const auto& entry : fs::directory_iterator(m_roots.sys / "devices/system/cpu", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || name.rfind("cpu", 0) != 0 || !std::isdigit(static_cast<unsigned char>(name[3])))
            continue;
        for (const char* counter : {"core_throttle_count", "package_throttle_count"}) {
            if (const auto v = readInteger(entry.path() / "thermal_throttle" / counter); v && *v >= 0)
                total = total.value_or(0) + static_cast<std::uint64_t>(*v);
        }
    }
    return total;
}

ThermalLevel ThermalStateReader::read() {
    ThermalLevel level = zonesLevel();
    const auto events = throttleEvents();
    std::lock_guard lock(m_mutex);
    if (events && m_lastThrottleEvents && *events > *m_lastThrottleEvents)
        level = std::max(level, ThermalLevel::serious);
    if (events) m_lastThrottleEvents = events;
    return level;
}

std::string thermalStateString() {
    static ThermalStateReader reader;
    return thermalStateText(static_cast<int>(reader.read()));
}

std::optional<std::string> readPowerProfilesDaemonProfile() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return std::nullopt;
    // The daemon answers at once when it runs; do not let a stuck bus hold up a benchmark.
    sd_bus_set_method_call_timeout(bus, 500000);
    std::optional<std::string> profile;
    struct Service {
        const char* name;
        const char* path;
    };
    for (const Service service : {Service{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
                                  Service{"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* value = nullptr;
        const int r = sd_bus_get_property_string(bus, service.name, service.path, service.name, "ActiveProfile",
                                                 &error, &value);
        sd_bus_error_free(&error);
        if (r >= 0 && value) {
            profile = std::string(value);
            free(value);
            break;
        }
    }
    sd_bus_flush_close_unref(bus);
    return profile;
}

bool lowPowerModeFrom(const std::optional<std::string>& daemonProfile, const Platform::SystemRoots& roots) {
    if (daemonProfile) return *daemonProfile == "power-saver";
    const auto acpi = readLine(roots.sys / "firmware/acpi/platform_profile");
    return acpi && *acpi == "low-power";
}

bool lowPowerModeEnabled() { return lowPowerModeFrom(readPowerProfilesDaemonProfile(), {}); }

}  // namespace BenchmarkKit
