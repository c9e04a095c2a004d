/*
 * Keeps a time-ordered run of samples, trimmed from the front by age and by count on each append.
 */
#include "HealthKit/HistoryBuffer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace HealthKit {

HistoryBuffer::HistoryBuffer(int maxCount, double maxAge)
    : m_maxCount(std::max(maxCount, 1)), m_maxAge(std::isnan(maxAge) || maxAge < 0 ? 0.0 : maxAge) {}

void HistoryBuffer::append(HistorySample sample) {
    using Seconds = std::chrono::duration<double>;
    // A clock set back by more than a second would break the time order that trimming relies on,
    // so history restarts.
    if (!m_samples.empty() && sample.time < m_samples.back().time - std::chrono::seconds(1)) m_samples.clear();
    const WallTime newest = sample.time;
    m_samples.push_back(std::move(sample));

    const auto cutoff = newest - Seconds(m_maxAge);
    std::size_t tooOld = 0;
    while (tooOld < m_samples.size() && m_samples[tooOld].time < cutoff) ++tooOld;
    const std::size_t overflow =
        m_samples.size() > static_cast<std::size_t>(m_maxCount) ? m_samples.size() - m_maxCount : 0;
    // Both counts start at the front, so the larger covers both: 2 too old and 1 over gives 2. The
    // new sample always survives.
    const std::size_t drop = std::max(tooOld, overflow);
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace HealthKit
