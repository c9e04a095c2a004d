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

    m_nextPriors.clear();
    m_nextPriors.reserve(scan->entries.size());
    std::vector<ProcessReading> readings;
    readings.reserve(scan->entries.size());
    auto counted = m_priors.cbegin();
    for (const ProcessScanner::Entry& entry : scan->entries) {
        double rate = 0;
        bool measured = false;
        while (counted != m_priors.cend() && counted->pid < entry.pid) ++counted;
        if (counted != m_priors.cend() && counted->pid == entry.pid) {
            const Prior& prior = counted->prior;
            if (prior.startTicks == entry.startTicks && prior.cpuTicks <= entry.cpuNanos &&
                prior.wallTicks <= scan->wallNanos) {
                rate = ProcessCPURate::fraction(entry.cpuNanos - prior.cpuTicks, scan->wallNanos - prior.wallTicks);
                measured = true;
            }
        }
        m_nextPriors.push_back({entry.pid, {entry.cpuNanos, scan->wallNanos, entry.startTicks}});

        const Platform::ProcessIdentity& identity = *entry.identity;
        std::string name = identity.name.empty() ? "pid " + std::to_string(entry.pid) : identity.name;
        readings.push_back(ProcessReading::make(entry.pid, std::move(name), rate, entry.residentBytes,
                                                entry.footprintBytes > 0 ? std::optional(entry.footprintBytes) : std::nullopt,
                                                identity.path, identity.applicationId));
        readings.back().startTicks = entry.startTicks;
        readings.back().cpuMeasured = measured;
        readings.back().kernelThread = entry.kernelThread;
    }
    m_priors.swap(m_nextPriors);
    m_nextPriors.clear();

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
