#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreResidencies.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/CoreCluster.hpp"
#include "MonitorKit/CoreFrequencyTable.hpp"
#include "MonitorKit/RawCoreResidency.hpp"

namespace MonitorKit {

/// Per-cluster core frequencies from the kernel's per-CPU residencies: the time
/// each CPU's frequency domain spent at each frequency (cpufreq stats) and the
/// time the CPU sat idle (cpuidle). Each call takes the change since the previous
/// call and hands it to `CoreFrequencyMath::clusters`.
///
/// Thread-safe: calls are serialised and every measuring call moves the one
/// baseline, so monitors sharing `shared()` each see the time since the previous
/// call by anyone.
class IOReportCoreFrequency {
public:
    using Clock = std::chrono::steady_clock;

    /// Calls closer together than this return the previous result and keep the
    /// baseline: too little time for a 10 ms residency counter to say anything.
    static constexpr Clock::duration minimumInterval = std::chrono::milliseconds(10);

    /// Absent when no online CPU has residency statistics; `whyNot` (when given)
    /// then receives the reason in a sentence.
    static std::unique_ptr<IOReportCoreFrequency> make(Platform::SystemRoots roots = {},
                                                       std::function<Clock::time_point()> now = Clock::now,
                                                       std::string* whyNot = nullptr);

    /// The process-wide sampler over the real machine, made once on first use;
    /// nullptr for the rest of the process when `make` failed.
    static IOReportCoreFrequency* shared();
    /// Why `shared()` is nullptr; empty when it is not.
    static const std::string& sharedUnavailableReason();
    /// A sensor-monitor provider that asks `shared()`, and answers nothing when it is absent.
    static SensorMonitor::CoreFrequencyProvider provider();

    /// One measurement: an empty list on the first call (nothing to compare yet),
    /// then the clusters since the previous call; nothing when the counters cannot
    /// be read (baseline kept) or no cluster could be formed (baseline moved).
    std::optional<std::vector<CoreCluster>> sample();

    /// The residencies between two reads, one channel per CPU found in both with
    /// the same frequency list: "<cluster>CPU<n>" with a state "V<k>" per frequency
    /// (k its place in the ascending frequency table) holding the active part of
    /// that frequency's time, and "IDLE" holding the idle time. Counters that went
    /// backwards count as 0.
    static std::vector<RawCoreResidency> residencies(const Platform::CoreResidencies& earlier,
                                                     const Platform::CoreResidencies& later);
    /// One frequency table per distinct frequency list, as 8-byte entries of
    /// ascending kHz, named "voltage-states<i>".
    static std::vector<CoreFrequencyTable::Candidate> tableCandidates(const Platform::CoreResidencies& read);

private:
    IOReportCoreFrequency(Platform::SystemRoots roots, std::function<Clock::time_point()> now,
                          std::vector<CoreFrequencyTable::Candidate> candidates, std::vector<std::string> levelNames);

    Platform::SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    std::vector<CoreFrequencyTable::Candidate> m_tableCandidates;
    std::vector<std::string> m_perfLevelNames;
    std::mutex m_mutex;
    std::optional<Platform::CoreResidencies> m_previous;
    Clock::time_point m_previousTime{};
    std::optional<std::vector<CoreCluster>> m_last;
};

}  // namespace MonitorKit
