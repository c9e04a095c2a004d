/*
 * Turns process scans into readings with a CPU rate, ordered by load. sampleAll() asks for a scan
 * newer than the last one it used, walks its entries side by side with the priors of the pass
 * before, and divides CPU time gained by wall time gained. m_priors and m_lastSequence carry that
 * state from call to call under m_mutex.
 */
#include "MonitorKit/ProcessSampler.hpp"

#include <algorithm>

#include "Platform/ProcessRecord.hpp"
#include "MonitorKit/ProcessCPURate.hpp"
#include "InPlaceOrder.hpp"

namespace MonitorKit {

ProcessSampler::ProcessSampler(ProcessScanner& scanner) : m_scanner(scanner) {}

std::vector<ProcessReading> ProcessSampler::sampleAll() {
    std::lock_guard lock(m_mutex);
    auto scan = m_scanner.scan(m_lastSequence);
    // A failed listing leaves the priors and the sequence as they were, so the next good scan
    // still has something to measure against.
    if (!scan->listed) return {};
    m_lastSequence = scan->sequence;

    m_nextPriors.clear();
    m_nextPriors.reserve(scan->entries.size());
    std::vector<ProcessReading> readings;
    readings.reserve(scan->entries.size());
    // This cursor only moves forward, so both lists must ascend by pid; m_priors does when the
    // scan it was filled from did.
    auto counted = m_priors.cbegin();
    for (const ProcessScanner::Entry& entry : scan->entries) {
        double rate = 0;
        bool measured = false;
        while (counted != m_priors.cend() && counted->pid < entry.pid) ++counted;
        const Prior* prior = counted != m_priors.cend() && counted->pid == entry.pid ? &counted->prior : nullptr;
        if (prior && prior->startTicks == entry.startTicks && prior->wallTicks == entry.readNanos) {
            // Nothing read since this sampler's last pass: the same share, the same counters.
            m_nextPriors.push_back(*counted);
            rate = prior->rate;
            measured = prior->measured;
        } else {
            // Equal start ticks rule out a reused pid, and the two comparisons keep the
            // differences from wrapping. With CPU time going from 2,000,000,000 to 2,500,000,000
            // while the wall clock gains 1,000,000,000, the rate is made from 500,000,000 over
            // 1,000,000,000. Otherwise it stays 0 and unmeasured.
            if (prior && prior->startTicks == entry.startTicks && prior->cpuTicks <= entry.cpuNanos &&
                prior->wallTicks < entry.readNanos) {
                rate = ProcessCPURate::fraction(entry.cpuNanos - prior->cpuTicks, entry.readNanos - prior->wallTicks);
                measured = true;
            }
            m_nextPriors.push_back({entry.pid, {entry.cpuNanos, entry.readNanos, entry.startTicks, rate, measured}});
        }

        const Platform::ProcessIdentity& identity = *entry.identity;
        std::string name = identity.name.empty() ? "pid " + std::to_string(entry.pid) : identity.name;
        // A footprint of 0 is passed on as no value.
        readings.push_back(ProcessReading::make(entry.pid, std::move(name), rate, entry.residentBytes,
                                                entry.footprintBytes > 0 ? std::optional(entry.footprintBytes) : std::nullopt,
                                                identity.path, identity.applicationId));
        readings.back().startTicks = entry.startTicks;
        readings.back().cpuMeasured = measured;
        readings.back().kernelThread = entry.kernelThread;
        readings.back().executable = identity.executable;
        readings.back().lifetime = identity.lifetime;
    }
    m_priors.swap(m_nextPriors);
    m_nextPriors.clear();

    // Ordered by index, each reading moved once to its place: a reading is a
    // handful of strings, and every process of the machine is one.
    orderByLoad(readings);
    return readings;
}

std::vector<ProcessReading> ProcessSampler::sample(int limit) {
    auto readings = sampleAll();
    // A negative limit becomes 0 first, as the cast would make it a huge count.
    const auto keep = static_cast<std::size_t>(std::max(limit, 0));
    if (readings.size() > keep) readings.resize(keep);
    return readings;
}

bool ProcessSampler::isAvailable(const Platform::SystemRoots& roots) {
    return Platform::listProcessIds(roots).size() > 3;
}

}  // namespace MonitorKit
