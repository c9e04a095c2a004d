#pragma once

#include <deque>

#include "HealthKit/HistorySample.hpp"

namespace HealthKit {

/// The recent samples, oldest first, bounded by count and by age. Age is measured back
/// from the newest sample, not from the clock, so a buffer that receives nothing keeps
/// what it has. A sample more than 1 s older than the last one (the wall clock was set
/// back) empties the buffer first. A plain value; not thread-safe.
class HistoryBuffer {
public:
    static constexpr int defaultMaxCount = 6000;
    static constexpr double defaultMaxAge = 600.0;

    /// `maxCount` below 1 counts as 1; a negative or NaN `maxAge` as 0.
    explicit HistoryBuffer(int maxCount = defaultMaxCount, double maxAge = defaultMaxAge);

    int maxCount() const { return m_maxCount; }
    double maxAge() const { return m_maxAge; }
    const std::deque<HistorySample>& samples() const { return m_samples; }
    int count() const { return static_cast<int>(m_samples.size()); }

    /// Adds `sample` as the newest and drops, in one run from the front, whatever is
    /// older than maxAge before it or beyond maxCount. The new sample always stays.
    void append(HistorySample sample);
    void removeAll() { m_samples.clear(); }

    bool operator==(const HistoryBuffer&) const = default;

private:
    int m_maxCount;
    double m_maxAge;
    std::deque<HistorySample> m_samples;
};

}  // namespace HealthKit
