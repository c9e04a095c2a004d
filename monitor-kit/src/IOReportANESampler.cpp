/*
 * Turns the difference between two readings of energy counters into a power and a utilization
 * figure for the neural accelerator. make() builds a sampler only when an accelerator is present
 * and at least one energy counter can be read; shared() keeps one such sampler for the process and
 * provider() wraps it for the sensor monitor. sample() holds the previous counters, their time and
 * the last reading under one mutex, so all callers of a sampler share a single baseline, and the
 * first call can only report zero.
 */
#include "MonitorKit/IOReportANESampler.hpp"

#include <algorithm>
#include <map>

namespace MonitorKit {

namespace {

// Counters keyed by name and occurrence: two packages both have a "core" zone.
std::map<std::pair<std::string, int>, const Platform::EnergyCounter*> keyed(
    const std::vector<Platform::EnergyCounter>& counters) {
    // The pointers refer into the caller's vector, so the map must not outlive it. Two "core"
    // counters become {"core", 0} and {"core", 1}, which pairs them rightly only while both
    // readings list them in the same order.
    std::map<std::pair<std::string, int>, const Platform::EnergyCounter*> result;
    std::map<std::string, int> seen;
    for (const auto& counter : counters) result[{counter.channel, seen[counter.channel]++}] = &counter;
    return result;
}

}  // namespace

std::optional<std::vector<std::pair<std::string, double>>> IOReportANESampler::energyDelta(
    const std::vector<Platform::EnergyCounter>& earlier, const std::vector<Platform::EnergyCounter>& later) {
    const auto before = keyed(earlier);
    std::vector<std::pair<std::string, double>> result;
    for (const auto& [key, counter] : keyed(later)) {
        auto it = before.find(key);
        if (it == before.end()) continue;
        // Subtracting as double lets the difference go below zero, and the wrap check relies on
        // that sign.
        double micro = static_cast<double>(counter->microjoules) - static_cast<double>(it->second->microjoules);
        // A RAPL counter starts again from 0 after max_energy_range_uj.
        if (micro < 0 && counter->rangeMicrojoules && *counter->rangeMicrojoules > 0) {
            // With a range of 1000, an earlier 900 and a later 50 give -850 + 1000 = 150. One wrap
            // can be made good this way, not several.
            micro += static_cast<double>(*counter->rangeMicrojoules);
        }
        result.emplace_back(key.first, micro / 1000.0);
    }
    if (result.empty()) return std::nullopt;
    return result;
}

// roots is copied first and moved second, which needs m_roots to be declared before m_probe, as
// members are initialised in declaration order.
IOReportANESampler::IOReportANESampler(Platform::SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(roots), m_now(std::move(now)), m_probe(std::move(roots)) {}

std::unique_ptr<IOReportANESampler> IOReportANESampler::make(Platform::SystemRoots roots,
                                                             std::function<Clock::time_point()> now,
                                                             std::string* whyNot) {
    ANESampler probe(roots);
    if (!probe.isAvailable()) {
        if (whyNot) *whyNot = "This machine has no neural accelerator (nothing in /sys/class/accel).";
        return nullptr;
    }
    auto counters = Platform::readEnergyCounters(roots);
    if (counters.counters.empty()) {
        if (whyNot) *whyNot = counters.unavailableReason;
        return nullptr;
    }
    return std::unique_ptr<IOReportANESampler>(new IOReportANESampler(std::move(roots), std::move(now)));
}

namespace {

struct SharedANE {
    std::string reason;
    std::unique_ptr<IOReportANESampler> sampler;
    SharedANE() { sampler = IOReportANESampler::make({}, IOReportANESampler::Clock::now, &reason); }
};

SharedANE& sharedANE() {
    // Built once, on the first call, even if threads race for it; a failed make() is not tried
    // again.
    static SharedANE instance;
    return instance;
}

}  // namespace

IOReportANESampler* IOReportANESampler::shared() { return sharedANE().sampler.get(); }

SensorMonitor::ANEProvider IOReportANESampler::provider() {
    return []() -> std::optional<ANEReading> {
        if (auto* sampler = shared()) return sampler->sample();
        return std::nullopt;
    };
}

const std::string& IOReportANESampler::sharedUnavailableReason() { return sharedANE().reason; }

std::optional<ANEReading> IOReportANESampler::sample() {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> clients = m_probe.activeClients();
    auto current = Platform::readEnergyCounters(m_roots);
    // The baseline is left alone here, so the next usable reading covers the gap.
    if (current.counters.empty()) {
        if (!m_probe.isAvailable()) return std::nullopt;
        return ANEReading::make(0.0, 0.0, m_probe.activeClients(), true);
    }
    const Clock::time_point now = m_now();
    const ANEReading zero = ANEReading::make(0.0, 0.0, clients, true);

    if (!m_previous) {
        m_previous = std::move(current.counters);
        m_previousTime = now;
        m_last = zero;
        return zero;
    }
    // A call that comes too soon leaves the baseline where it is, so the interval goes on growing.
    if (now - m_previousTime < minimumInterval && m_last) return m_last;

    const auto energies = energyDelta(*m_previous, current.counters);
    const double elapsed = std::chrono::duration<double>(now - m_previousTime).count();
    m_previous = std::move(current.counters);
    m_previousTime = now;
    if (!energies || elapsed <= 0) {
        m_last = zero;
        return zero;
    }

    double millijoules = 0;
    for (const auto& [channel, value] : *energies) {
        if (channel == "ANE") millijoules = value;
    }
    // 500 mJ over 2 s is 0.25 W.
    const double watts = std::max(0.0, millijoules / 1000.0 / elapsed);
    const double utilization = std::min(100.0, std::max(0.0, watts / ANESampler::ratedMaxPowerWatts * 100.0));
    m_last = ANEReading::make(utilization, watts, std::move(clients), true);
    return m_last;
}

}  // namespace MonitorKit
