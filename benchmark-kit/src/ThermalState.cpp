#include "BenchmarkKit/ThermalState.hpp"

#include "Platform/ThermalZones.hpp"

#include <algorithm>

namespace BenchmarkKit {

namespace {

int thermalRank(std::string_view text) {
    if (text == "fair") return 1;
    if (text == "serious") return 2;
    if (text == "critical") return 3;
    return 0;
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
    for (const auto& zone : Platform::readThermalZones(m_roots)) {
        for (const auto& trip : zone.trips) {
            // Disabled trips read as 0 or below on many drivers; they never count as reached.
            if (trip.milliCelsius <= 0 || zone.milliCelsius < trip.milliCelsius) continue;
            worst = std::max(worst, levelOfTrip(trip.type));
        }
    }
    return worst;
}

std::optional<std::uint64_t> ThermalStateReader::throttleEvents() const {
    return Platform::readCpuThrottleEvents(m_roots);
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
    // Never destroyed: a run still under way on a worker thread when the process exits
    // (the application quit in the middle of a benchmark) reads it while static objects
    // are being destroyed, and a destroyed reader's paths are freed memory.
    static ThermalStateReader& reader = *new ThermalStateReader;
    return thermalStateText(static_cast<int>(reader.read()));
}

std::optional<std::string> readPowerProfilesDaemonProfile() { return Platform::readPowerProfilesDaemonProfile(); }

bool lowPowerModeFrom(const std::optional<std::string>& daemonProfile, const Platform::SystemRoots& roots) {
    if (daemonProfile) return *daemonProfile == "power-saver";
    const auto acpi = Platform::readAcpiPlatformProfile(roots);
    return acpi && *acpi == "low-power";
}

bool lowPowerModeEnabled() { return lowPowerModeFrom(readPowerProfilesDaemonProfile(), {}); }

}  // namespace BenchmarkKit
