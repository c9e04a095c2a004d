#include "MonitorKit/GPUSampler.hpp"

#include <algorithm>
#include <cstdint>

#include "Platform/DrmGpuStats.hpp"

namespace MonitorKit {

namespace {

std::int64_t asInteger(std::uint64_t bytes) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, static_cast<std::uint64_t>(INT64_MAX)));
}

}  // namespace

GPUSampler::GPUSampler(Platform::SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(roots), m_now(now), m_cards(std::move(roots), std::move(now)) {}

GPUSampler& GPUSampler::shared() {
    // Never destroyed: a monitor's loop thread may still be sampling through it when the
    // process leaves by exit() (Qt does when the display goes away), which runs the
    // destructors of statics under that thread.
    static auto* sampler = new GPUSampler();
    return *sampler;
}

std::optional<GPUReading> GPUSampler::busiest(const std::vector<GPUReading>& readings) {
    std::optional<GPUReading> kept;
    for (const GPUReading& reading : readings) {
        if (!kept || reading.utilizationPercent > kept->utilizationPercent) kept = reading;
    }
    return kept;
}

std::map<std::string, double> GPUSampler::clientUtilization() {
    const auto now = m_now();
    if (m_previousWalk && now - *m_previousWalk < std::chrono::milliseconds(200)) return m_lastUtilization;

    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> current;
    // Busy nanoseconds per (slot, engine) over the interval, divided by the engine's capacity.
    std::map<std::pair<std::string, std::string>, double> busy;
    for (const Platform::DrmClientUsage& client : Platform::readDrmClients(m_roots)) {
        for (const auto& [engine, nanos] : client.engineNanos) {
            auto key = std::make_tuple(client.pciSlot, client.clientId, engine);
            current[key] = nanos;
            // A client seen for the first time has no baseline: its busy time since it
            // opened the device may span far more than this interval.
            auto previous = m_previousBusy.find(key);
            if (previous == m_previousBusy.end() || previous->second > nanos) continue;
            auto capacity = client.engineCapacity.find(engine);
            const double divisor = capacity == client.engineCapacity.end() ? 1.0 : static_cast<double>(capacity->second);
            busy[{client.pciSlot, engine}] += static_cast<double>(nanos - previous->second) / divisor;
        }
    }

    std::map<std::string, double> utilization;
    if (m_previousWalk) {
        const double interval = std::chrono::duration<double, std::nano>(now - *m_previousWalk).count();
        if (interval > 0) {
            // Every card with a client had a baseline: it reads 0 when nothing ran.
            for (const auto& [key, nanos] : current) utilization.try_emplace(std::get<0>(key), 0.0);
            for (const auto& [key, nanos] : busy) {
                double percent = std::clamp(nanos / interval * 100.0, 0.0, 100.0);
                utilization[key.first] = std::max(utilization[key.first], percent);
            }
        }
    }
    m_previousBusy = std::move(current);
    m_previousWalk = now;
    m_lastUtilization = utilization;
    return utilization;
}

std::optional<GPUReading> GPUSampler::sample() {
    std::lock_guard lock(m_mutex);
    auto cards = m_cards.read();
    if (!cards || cards->empty()) return std::nullopt;

    const bool needClients = std::any_of(cards->begin(), cards->end(), [](const auto& card) { return !card.busyPercent; });
    std::map<std::string, double> fromClients;
    if (needClients) fromClients = clientUtilization();

    std::vector<GPUReading> readings;
    for (const Platform::DrmCard& card : *cards) {
        GPUStatistics statistics;
        if (card.busyPercent) {
            statistics["Device Utilization %"] = static_cast<double>(*card.busyPercent);
            if (card.gttUsedBytes) statistics["Alloc system memory"] = asInteger(*card.gttUsedBytes);
            if (card.vramUsedBytes) statistics["In use system memory"] = asInteger(*card.vramUsedBytes);
        } else if (auto it = fromClients.find(card.pciSlot); it != fromClients.end()) {
            statistics["Device Utilization %"] = it->second;
        } else {
            continue;
        }
        if (auto reading = GPUReading::fromStatistics(statistics)) readings.push_back(*reading);
    }
    return busiest(readings);
}

}  // namespace MonitorKit
