#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace BenchmarkKit {

// The score arithmetic every benchmark library shares: the CPU, GPU, disk and AI
// results combine their workloads with these, so a rule (a missing category, a
// failed workload, the rounding) is the same in all of them.

/// exp of the mean logarithm; 0 for an empty list or when any score is not above 0
/// (one failed workload makes the group's figure meaningless, not merely lower).
double scoreGeometricMean(const std::vector<std::int64_t>& scores);

/// The geometric mean rounded half away from zero.
std::int64_t roundedGeometricMean(const std::vector<std::int64_t>& scores);

/// One category of a weighted total: its weight and its score, absent when no
/// workload of the category has a result.
struct WeightedScore {
    double weight = 0;
    std::optional<std::int64_t> score;
};

/// The weighted mean of the categories that have a result, their weights scaled
/// to sum to 1: a category without any result is left out, not counted as 0.
/// 0 when a weighted category that has a result scored 0 (a failed workload), or
/// when no category with a weight above 0 has one. Rounded half away from zero.
std::int64_t weightedScoreTotal(const std::vector<WeightedScore>& categories);

/// 100 x raw / reference, truncated toward zero, at least 1; 0 when the rate or
/// the reference is not above 0. Far beyond any real rate it stays at the
/// largest score instead of wrapping.
std::int64_t rateScore(double raw, double reference);

/// The representative of a kept sample set: index count / 2 of a stable sort by
/// score (for an even count the upper middle, ties in run order). 0 when empty.
std::size_t representativeSampleIndex(const std::vector<std::int64_t>& scores);

/// The statistics stored beside a representative sample, over the raw rates.
struct SampleSpread {
    double cv = 0;
    double median = 0;
    double mad = 0;
    double p10 = 0;
    double p90 = 0;
};
SampleSpread sampleSpread(const std::vector<double>& raws);

}  // namespace BenchmarkKit
