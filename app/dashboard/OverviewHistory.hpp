#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "MonitorKit/NetworkSnapshot.hpp"

namespace ZelkorPro {

/// Download and upload rates from the snapshot's interface totals
/// (MonitorKit::NetworkSnapshot::totals, the one rule the tray and the monitor model
/// use too), between two system snapshots' monotonic sampling moments.
struct NetworkRateTracker {
    using TimePoint = std::chrono::steady_clock::time_point;

    std::optional<double> downBytesPerSecond;
    std::optional<double> upBytesPerSecond;
    std::optional<std::uint64_t> lastIn;
    std::optional<std::uint64_t> lastOut;
    std::optional<TimePoint> lastStamp;

    /// A direction whose sum fell is absent until the next update; snapshots that
    /// do not move forward in time keep both rates. The sums always become the
    /// new baseline.
    void update(const MonitorKit::NetworkSnapshot& network, TimePoint stamp);
};

/// The overview's five short series, newest last, each at most `cap` values.
struct MetricHistory {
    enum class Series { cpu, gpu, ane, mem, power };
    static constexpr int cap = 40;

    std::vector<double> cpu, gpu, ane, mem, power;

    void push(double value, Series series);
    const std::vector<double>& values(Series series) const;
};

}  // namespace ZelkorPro
