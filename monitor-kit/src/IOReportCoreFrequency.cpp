/*
 * Works out how long each CPU spent at each frequency between two cumulative readings and hands
 * that to CoreFrequencyMath, which forms the clusters. residencies() names the states by their
 * place in the ascending frequency table, and tableCandidates() packs the same ascending tables
 * into bytes, so the two numberings must stay in step. make() takes one reading to build the
 * tables; sample() then keeps the previous reading, its time and the last result under a mutex and
 * compares each new reading with the one before.
 */
#include "MonitorKit/IOReportCoreFrequency.hpp"

#include <algorithm>
#include <map>

#include "Platform/LinuxSysctl.hpp"
#include "MonitorKit/CPUTopology.hpp"
#include "MonitorKit/CoreFrequencyMath.hpp"

namespace MonitorKit {

namespace {

// Sorted and free of repeats, because a state number is a position in this table: 3000, 1000, 2000
// becomes 1000, 2000, 3000, and 2000 is state 1.
std::vector<std::uint64_t> ascendingTable(const std::vector<Platform::FrequencyResidency>& frequencies) {
    std::vector<std::uint64_t> table;
    for (const auto& entry : frequencies) table.push_back(entry.kHz);
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    return table;
}

// A counter that went backwards counts as no time; the plain unsigned difference would wrap to a
// huge one.
std::uint64_t since(std::uint64_t earlier, std::uint64_t later) { return later >= earlier ? later - earlier : 0; }

}  // namespace

std::vector<RawCoreResidency> IOReportCoreFrequency::residencies(const Platform::CoreResidencies& earlier,
                                                                 const Platform::CoreResidencies& later) {
    // Points into the earlier reading, which the caller keeps alive for the whole call.
    std::map<int, const Platform::CpuResidency*> before;
    for (const auto& cpu : earlier.cpus) before[cpu.cpu] = &cpu;
    std::vector<RawCoreResidency> result;
    for (const auto& cpu : later.cpus) {
        auto it = before.find(cpu.cpu);
        if (it == before.end()) continue;
        const Platform::CpuResidency& old = *it->second;
        // Times are subtracted index by index, so a CPU whose frequency list changed in length or
        // order is left out for this interval.
        if (old.frequencies.size() != cpu.frequencies.size()) continue;
        bool sameStates = true;
        for (std::size_t i = 0; i < cpu.frequencies.size(); ++i) sameStates &= old.frequencies[i].kHz == cpu.frequencies[i].kHz;
        if (!sameStates) continue;

        const auto table = ascendingTable(cpu.frequencies);
        std::vector<std::uint64_t> times;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < cpu.frequencies.size(); ++i) {
            times.push_back(since(old.frequencies[i].micros, cpu.frequencies[i].micros));
            total += times.back();
        }
        // The frequency counters run for the whole domain whether the CPU works or
        // idles; the idle counter is the CPU's own. The active time is shared out
        // over the frequencies in the domain's proportions.
        std::optional<std::uint64_t> idle;
        // Capped at the total so that the subtraction below cannot wrap. If either reading lacks
        // the idle counter, idle stays absent and all the time counts as active.
        if (cpu.idleMicros && old.idleMicros) idle = std::min(since(*old.idleMicros, *cpu.idleMicros), total);
        // With times of 300 and 700 and 600 idle, the share is 400 / 1000 = 0.4; the states get
        // 120 and 280, and together with the idle 600 they add up to 1000 again.
        const double activeShare = total == 0 ? 0.0 : static_cast<double>(total - idle.value_or(0)) / static_cast<double>(total);

        RawCoreResidency channel;
        channel.channel = cpu.cluster + "CPU" + std::to_string(cpu.cpu);
        for (std::size_t i = 0; i < cpu.frequencies.size(); ++i) {
            // The table was made from these same entries, so lower_bound lands on the exact
            // frequency and not merely on the next higher one.
            const auto k = std::lower_bound(table.begin(), table.end(), cpu.frequencies[i].kHz) - table.begin();
            channel.stateNames.push_back("V" + std::to_string(k));
            channel.residencies.push_back(static_cast<std::int64_t>(static_cast<double>(times[i]) * activeShare));
        }
        // stateNames and residencies run in parallel, so each name needs its value at the same
        // index; the idle state comes last and only when it is known.
        if (idle) {
            channel.stateNames.push_back("IDLE");
            channel.residencies.push_back(static_cast<std::int64_t>(*idle));
        }
        result.push_back(std::move(channel));
    }
    return result;
}

std::vector<CoreFrequencyTable::Candidate> IOReportCoreFrequency::tableCandidates(const Platform::CoreResidencies& read) {
    std::vector<std::vector<std::uint64_t>> tables;
    for (const auto& cpu : read.cpus) {
        auto table = ascendingTable(cpu.frequencies);
        // CPUs with the same set of frequencies share one table, and the tables are numbered in
        // the order they first appear.
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(std::move(table));
    }
    std::vector<CoreFrequencyTable::Candidate> candidates;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        CoreFrequencyTable::Candidate candidate{"voltage-states" + std::to_string(i), {}};
        for (std::uint64_t kHz : tables[i]) {
            // Each entry takes eight bytes: the frequency in kHz, held to 32 bits, lowest byte
            // first, then four zero bytes. 2400000 is 0x249F00 and is stored as 00 9F 24 00.
            const auto value = static_cast<std::uint32_t>(std::min<std::uint64_t>(kHz, UINT32_MAX));
            for (int byte = 0; byte < 4; ++byte) candidate.data.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
            candidate.data.insert(candidate.data.end(), 4, 0);  // no voltage figure here
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

IOReportCoreFrequency::IOReportCoreFrequency(Platform::SystemRoots roots, std::function<Clock::time_point()> now,
                                             std::vector<CoreFrequencyTable::Candidate> candidates,
                                             std::vector<std::string> levelNames)
    : m_roots(std::move(roots)),
      m_now(std::move(now)),
      m_tableCandidates(std::move(candidates)),
      m_perfLevelNames(std::move(levelNames)) {}

std::unique_ptr<IOReportCoreFrequency> IOReportCoreFrequency::make(Platform::SystemRoots roots,
                                                                   std::function<Clock::time_point()> now,
                                                                   std::string* whyNot) {
    // This reading serves twice: it shows whether the sampler can work at all, and its frequencies
    // become the tables used for the sampler's whole life.
    auto read = Platform::readCoreResidencies(roots);
    if (read.cpus.empty()) {
        if (whyNot) *whyNot = read.unavailableReason;
        return nullptr;
    }
    // Has to come before roots is moved into the new sampler.
    auto names = CPUTopology::perfLevelNames(Platform::LinuxSysctl(roots));
    return std::unique_ptr<IOReportCoreFrequency>(
        new IOReportCoreFrequency(std::move(roots), std::move(now), tableCandidates(read), std::move(names)));
}

namespace {

struct SharedCoreFrequency {
    std::string reason;
    std::unique_ptr<IOReportCoreFrequency> sampler;
    // make() runs in the constructor body, when reason already exists and can take the
    // explanation.
    SharedCoreFrequency() { sampler = IOReportCoreFrequency::make({}, IOReportCoreFrequency::Clock::now, &reason); }
};

SharedCoreFrequency& sharedCoreFrequency() {
    static SharedCoreFrequency instance;
    return instance;
}

}  // namespace

IOReportCoreFrequency* IOReportCoreFrequency::shared() { return sharedCoreFrequency().sampler.get(); }

SensorMonitor::CoreFrequencyProvider IOReportCoreFrequency::provider() {
    return []() -> std::optional<std::vector<CoreCluster>> {
        if (auto* sampler = shared()) return sampler->sample();
        return std::nullopt;
    };
}

const std::string& IOReportCoreFrequency::sharedUnavailableReason() { return sharedCoreFrequency().reason; }

std::optional<std::vector<CoreCluster>> IOReportCoreFrequency::sample() {
    std::lock_guard lock(m_mutex);
    auto current = Platform::readCoreResidencies(m_roots);
    // The stored baseline and last result stay as they are when nothing could be read.
    if (current.cpus.empty()) return std::nullopt;
    const Clock::time_point now = m_now();
    if (!m_previous) {
        m_previous = std::move(current);
        m_previousTime = now;
        // An empty list, unlike nullopt, tells the caller that reading works but there is nothing
        // to compare with yet.
        m_last = std::vector<CoreCluster>{};
        return m_last;
    }
    // Returns whatever the last comparison gave, which may be nullopt, and keeps the baseline so
    // that the interval can reach the minimum.
    if (now - m_previousTime < minimumInterval) return m_last;

    const auto cores = residencies(*m_previous, current);
    // The baseline moves on even when no CPU could be compared, so after a change of frequency
    // lists the next call has matching readings again.
    m_previous = std::move(current);
    m_previousTime = now;
    std::optional<std::vector<CoreCluster>> result;
    if (!cores.empty()) {
        auto clusters = CoreFrequencyMath::clusters(
            cores,
            [this](int stateCount) { return CoreFrequencyTable::select(m_tableCandidates, stateCount); },
            m_perfLevelNames);
        if (!clusters.empty()) result = std::move(clusters);
    }
    m_last = result;
    return result;
}

}  // namespace MonitorKit
