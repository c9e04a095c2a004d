/*
 * Turns raw measurements into integer scores, combines scores into means and totals, and picks a
 * representative sample. Missing or non-positive input mostly leads to a score of 0 rather than an
 * error.
 */
#include "BenchmarkKit/ScoreMath.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "BenchmarkKit/SampleStatistics.hpp"

namespace BenchmarkKit {

double scoreGeometricMean(const std::vector<std::int64_t>& scores) {
    if (scores.empty()) return 0;
    double logs = 0;
    for (const auto score : scores) {
        // One score of 0 or less makes the whole mean 0, and keeps the logarithm defined.
        if (score <= 0) return 0;
        logs += std::log(static_cast<double>(score));
    }
    return std::exp(logs / static_cast<double>(scores.size()));
}

std::int64_t roundedGeometricMean(const std::vector<std::int64_t>& scores) {
    return std::llround(scoreGeometricMean(scores));
}

std::int64_t weightedScoreTotal(const std::vector<WeightedScore>& categories) {
    double weighted = 0;
    double weightSum = 0;
    for (const auto& category : categories) {
        // A skipped category adds to neither sum, so the others share its weight: weights 2 and 1
        // with scores 100 and 400 give 600 / 3 = 200.
        if (!(category.weight > 0) || !category.score) continue;
        if (*category.score <= 0) return 0;
        weighted += category.weight * static_cast<double>(*category.score);
        weightSum += category.weight;
    }
    return weightSum > 0 ? std::llround(weighted / weightSum) : 0;
}

std::int64_t rateScore(double raw, double reference) {
    if (!(raw > 0) || !(reference > 0)) return 0;
    const double quotient = std::trunc(raw / reference * 100);
    // Checked before the cast, which is undefined beyond the 64-bit range; the negation also
    // catches NaN. Below the limit, 1.5 against a reference of 2 scores 75, and tiny positive
    // rates score 1.
    if (!(quotient < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(quotient));
}

std::size_t representativeSampleIndex(const std::vector<std::int64_t>& scores) {
    if (scores.empty()) return 0;
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    // An even count picks the upper middle: 30, 10, 20, 40 gives index 0, the score 30.
    return order[order.size() / 2];
}

SampleSpread sampleSpread(const std::vector<double>& raws) {
    SampleSpread spread;
    spread.cv = benchmarkSampleCV(raws);
    spread.median = benchmarkMedian(raws);
    spread.mad = benchmarkMAD(raws, spread.median);
    spread.p10 = benchmarkPercentile(raws, 0.1);
    spread.p90 = benchmarkPercentile(raws, 0.9);
    return spread;
}

}  // namespace BenchmarkKit
