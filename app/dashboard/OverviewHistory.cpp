/*
 * Derives network rates from successive byte totals and keeps bounded metric series. The first
 * update() only stores a baseline, so rates need a second one with a later stamp. push() and
 * values() each map a Series to its vector, so a new enumerator needs a case in both.
 */
#include "OverviewHistory.hpp"

namespace ZelkorPro {

void NetworkRateTracker::update(const MonitorKit::NetworkSnapshot& network, TimePoint stamp) {
    const auto [in, out] = network.totals();
    if (lastIn && lastOut && lastStamp) {
        const double elapsed = std::chrono::duration<double>(stamp - *lastStamp).count();
        if (elapsed > 0) {
            // Compared before subtracting because the unsigned difference would wrap. From 1000 to
            // 4000 bytes in 2 seconds gives 1500.
            downBytesPerSecond = in >= *lastIn ? std::optional(static_cast<double>(in - *lastIn) / elapsed) : std::nullopt;
            upBytesPerSecond = out >= *lastOut ? std::optional(static_cast<double>(out - *lastOut) / elapsed) : std::nullopt;
        }
    }
    lastIn = in;
    lastOut = out;
    lastStamp = stamp;
}

void MetricHistory::push(double value, Series series) {
    std::vector<double>* target = &cpu;
    switch (series) {
        case Series::cpu: target = &cpu; break;
        case Series::gpu: target = &gpu; break;
        case Series::ane: target = &ane; break;
        case Series::mem: target = &mem; break;
        case Series::power: target = &power; break;
    }
    std::vector<double>& list = *target;
    list.push_back(value);
    // The 41st value pushes out the oldest.
    if (list.size() > static_cast<std::size_t>(cap)) list.erase(list.begin(), list.end() - cap);
}

const std::vector<double>& MetricHistory::values(Series series) const {
    switch (series) {
        case Series::cpu: return cpu;
        case Series::gpu: return gpu;
        case Series::ane: return ane;
        case Series::mem: return mem;
        case Series::power: return power;
    }
    return cpu;
}

}  // namespace ZelkorPro
