/*
 * Checks the arithmetic behind sample summaries and scores against small values that can be worked
 * out by hand. The tables mix ordinary lists with degenerate ones, such as empty, single-element,
 * zero-mean or NaN input, for which the functions return a defined number and do not fail. Failed
 * and missing categories are kept apart throughout: a zero score pulls a weighted total to zero,
 * while an absent one is left out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "BenchmarkKit/SampleStatistics.hpp"
#include "BenchmarkKit/ScoreMath.hpp"

using namespace BenchmarkKit;

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(SampleStatistics, CoefficientOfVariationIsPopulationFormAndZeroForDegenerateLists) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    // For 90 and 110 the mean is 100 and the population deviation is 10, giving 0.1; dividing by n
    // - 1 would give about 0.141. A zero or negative mean yields 0, as the ratio has no useful
    // meaning there.
    const Case cases[] = {
        {{}, 0},         {{5}, 0},      {{0, 0}, 0},       {{-1, -3}, 0},     {{-1, 1}, 0},
        {{1, notANumber}, 0},   {{100, 100}, 0}, {{90, 110}, 0.1}, {{2, 4}, 1.0 / 3.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(benchmarkSampleCV(c.values), c.expected, 1e-12) << c.values.size();
}

TEST(SampleStatistics, MedianSortsACopy) {
    std::vector<double> values{4, 1, 3, 2};
    // An even count averages the two middle values: 2 and 3 give 2.5.
    EXPECT_DOUBLE_EQ(benchmarkMedian(values), 2.5);
    EXPECT_EQ(values, (std::vector<double>{4, 1, 3, 2}));
    EXPECT_DOUBLE_EQ(benchmarkMedian({}), 0);
    EXPECT_DOUBLE_EQ(benchmarkMedian({5}), 5);
    EXPECT_DOUBLE_EQ(benchmarkMedian({3, 1}), 2);
    EXPECT_DOUBLE_EQ(benchmarkMedian({9, 1, 5}), 5);
    EXPECT_DOUBLE_EQ(benchmarkMedian({3, 1, 2}), 2);
}

TEST(SampleStatistics, MadUsesTheGivenCentreUnscaled) {
    // Distances from 3 are 2, 1, 0, 1 and 97, with median 1, so the outlier has no pull. No
    // normal-distribution factor is applied. Around 0 the median distance is 3.
    EXPECT_DOUBLE_EQ(benchmarkMAD({1, 2, 3, 4, 100}, 3), 1);
    EXPECT_DOUBLE_EQ(benchmarkMAD({1, 2, 3, 4, 100}, 0), 3);
    EXPECT_DOUBLE_EQ(benchmarkMAD({}, 3), 0);
}

TEST(SampleStatistics, PercentileInterpolatesBetweenClosestRanks) {
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    };
    // The rank is p * (n - 1). For four values and p = 0.9 it is 2.7, so the result lies 0.7 of
    // the way from 30 to 40, at 37. At p = 1 the rank is the last index, which has no upper
    // neighbour to read.
    const Case cases[] = {
        {{10, 20, 30, 40}, 0.9, 37}, {{10, 20, 30, 40}, 0.1, 13}, {{40, 10, 30, 20}, 1, 40},
        {{10, 20, 30, 40}, 0, 10},   {{10, 20, 30, 40, 50}, 0.1, 14}, {{10, 20, 30, 40, 50}, 0.9, 46},
        {{1, 3}, 0.9, 2.8},          {{7}, 0.9, 7},                  {{7}, 0, 7},
        {{}, 0.5, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(benchmarkPercentile(c.values, c.p), c.expected, 1e-9) << c.values.size() << " p " << c.p;
}

TEST(ScoreMath, WeightedTotalLeavesOutMissingCategoriesButNotFailedOnes) {
    using W = std::vector<WeightedScore>;
    struct Case {
        const char* what;
        W categories;
        std::int64_t expected;
    };
    // The total is a weighted arithmetic mean over the categories present: 45 + 70 + 10 = 125.
    // With the third missing it is 115 / 0.8 = 143.75, rounded to 144.
    const Case cases[] = {
        {"all present", {{0.45, 100}, {0.35, 200}, {0.2, 50}}, 125},
        {"one missing, the rest reweighted", {{0.45, 100}, {0.35, 200}, {0.2, std::nullopt}}, 144},
        {"a failed weighted category", {{0.45, 0}, {0.35, 200}, {0.2, 50}}, 0},
        {"a failed category of weight 0 does not count", {{0.5, 80}, {0.0, 0}}, 80},
        {"only unweighted categories", {{0.0, 80}, {0.0, 9}}, 0},
        {"nothing at all", {}, 0},
        {"halves round away from zero", {{0.5, 1}, {0.5, 2}}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(weightedScoreTotal(c.categories), c.expected) << c.what;
}

TEST(ScoreMath, GeometricMeanRateScoreAndRepresentative) {
    EXPECT_EQ(roundedGeometricMean({100, 400}), 200);
    EXPECT_EQ(roundedGeometricMean({5, 0}), 0);
    EXPECT_EQ(roundedGeometricMean({}), 0);
    EXPECT_EQ(rateScore(2080, 2080), 100);
    // The raw score would be 100 * 1 / 1e6 = 0.0001. It is lifted to 1, so a working but very slow
    // run stays distinct from the 0 of a failed one.
    EXPECT_EQ(rateScore(1, 1e6), 1);
    EXPECT_EQ(rateScore(0, 10), 0);
    EXPECT_EQ(rateScore(notANumber, 10), 0);
    // The quotient overflows to infinity, and converting that to an integer is undefined, so the
    // score must be clamped first.
    EXPECT_EQ(rateScore(1e300, 1e-300), std::numeric_limits<std::int64_t>::max());
    // Index count / 2 of a stable sort: the upper middle, ties kept in run order.
    EXPECT_EQ(representativeSampleIndex({30, 10, 20}), 2u);
    // Sorted, this is 10, 20, 30, 40, and 4 / 2 = 2 picks 30. The answer is 3, its position in the
    // run and not in the sorted list.
    EXPECT_EQ(representativeSampleIndex({10, 40, 20, 30}), 3u);
    EXPECT_EQ(representativeSampleIndex({7, 7, 7}), 1u);
}
