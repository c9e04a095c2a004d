#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/EnergyCounters.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/ANEReading.hpp"
#include "MonitorKit/ANESampler.hpp"

namespace MonitorKit {

/// The neural accelerator's power and load from its energy counter: each call
/// turns the energy used since the previous call into watts, and watts into a
/// share of `ANESampler::ratedMaxPowerWatts`.
///
/// Thread-safe: calls are serialised, and every measuring call moves the one
/// baseline, so monitors sharing `shared()` each see the energy since the
/// previous call by anyone. Intervals come from the monotonic clock.
class IOReportANESampler {
public:
    using Clock = std::chrono::steady_clock;

    /// Calls closer together than this return the previous reading and keep the
    /// baseline, so two monitors ticking at once do not zero each other.
    static constexpr Clock::duration minimumInterval = std::chrono::milliseconds(10);

    /// Absent when the machine has no accelerator or no energy counter can be read;
    /// `whyNot` (when given) then receives the reason in a sentence.
    static std::unique_ptr<IOReportANESampler> make(Platform::SystemRoots roots = {},
                                                    std::function<Clock::time_point()> now = Clock::now,
                                                    std::string* whyNot = nullptr);

    /// The process-wide sampler over the real machine, made once on first use;
    /// nullptr for the rest of the process when `make` failed.
    static IOReportANESampler* shared();
    /// Why `shared()` is nullptr; empty when it is not.
    static const std::string& sharedUnavailableReason();
    /// A sensor-monitor provider that asks `shared()`, and answers nothing when it is absent.
    static SensorMonitor::ANEProvider provider();

    /// One measurement. The first call, a call whose counters cannot be read, and
    /// a call without a comparable earlier reading give 0 % and 0 W; nothing when
    /// the accelerator has gone. Any thread.
    std::optional<ANEReading> sample();

    /// The energy of each channel between two reads, in millijoules, matched by
    /// name and occurrence; a counter with a wrap range that went backwards has
    /// wrapped, one without went backwards (a negative value). Nothing when no
    /// channel is in both reads.
    static std::optional<std::vector<std::pair<std::string, double>>> energyDelta(
        const std::vector<Platform::EnergyCounter>& earlier, const std::vector<Platform::EnergyCounter>& later);

private:
    IOReportANESampler(Platform::SystemRoots roots, std::function<Clock::time_point()> now);

    Platform::SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    ANESampler m_probe;
    std::mutex m_mutex;
    std::optional<std::vector<Platform::EnergyCounter>> m_previous;
    Clock::time_point m_previousTime{};
    std::optional<ANEReading> m_last;
};

}  // namespace MonitorKit
