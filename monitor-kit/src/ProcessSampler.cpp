#include "MonitorKit/ProcessSampler.hpp"

#include <algorithm>

#include "Platform/ProcessRecord.hpp"
#include "MonitorKit/ProcessCPURate.hpp"

namespace MonitorKit {

ProcessSampler::ProcessSampler(ProcessScanner& scanner) : m_scanner(scanner) {}

std::vector<ProcessReading> ProcessSampler::sampleAll() {
    std::lock_guard lock(m_mutex);
    auto scan = m_scanner.scan(m_lastSequence);
    if (!scan->listed) return {};
    m_lastSequence = scan->sequence;

    std::unordered_map<std::int32_t, Prior> priors;
    priors.reserve(scan->entries.size());
    std::vector<ProcessReading> readings;
    readings.reserve(scan->entries.size());
    for (const ProcessScanner::Entry& entry : scan->entries) {
        double rate = 0;
        auto prior = m_priors.find(entry.pid);
        if (prior != m_priors.end() && prior->second.startTicks == entry.startTicks &&
            prior->second.cpuTicks <= entry.cpuNanos && prior->second.wallTicks <= scan->wallNanos) {
            rate = ProcessCPURate::fraction(entry.cpuNanos - prior->second.cpuTicks, scan->wallNanos - prior->second.wallTicks);
        }
        priors[entry.pid] = {entry.cpuNanos, scan->wallNanos, entry.startTicks};

        const Platform::ProcessIdentity& identity = *entry.identity;
        std::string name = identity.name.empty() ? "pid " + std::to_string(entry.pid) : identity.name;
        readings.push_back(ProcessReading::make(entry.pid, std::move(name), rate, entry.residentBytes,
                                                entry.footprintBytes > 0 ? std::optional(entry.footprintBytes) : std::nullopt,
                                                identity.path, identity.applicationId));
        readings.back().startTicks = entry.startTicks;
    }
    m_priors = std::move(priors);

    std::stable_sort(readings.begin(), readings.end(), [](const ProcessReading& a, const ProcessReading& b) {
        if (a.cpuFraction != b.cpuFraction) return a.cpuFraction > b.cpuFraction;
        return a.footprintBytes > b.footprintBytes;
    });
    return readings;
}

std::vector<ProcessReading> ProcessSampler::sample(int limit) {
    auto readings = sampleAll();
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    if (readings.size() > keep) readings.resize(keep);
    return readings;
}

bool ProcessSampler::isAvailable(const Platform::SystemRoots& roots) {
    return Platform::listProcessIds(roots).size() > 3;
}

}  // namespace MonitorKit
