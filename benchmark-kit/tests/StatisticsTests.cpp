#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "BenchmarkKit/SampleStatistics.hpp"

using namespace BenchmarkKit;

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(SampleStatistics, CoefficientOfVariationIsPopulationFormAndZeroForDegenerateLists) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    const Case cases[] = {
        {{}, 0},         {{5}, 0},      {{0, 0}, 0},       {{-1, -3}, 0},     {{-1, 1}, 0},
        {{1, notANumber}, 0},   {{100, 100}, 0}, {{90, 110}, 0.1}, {{2, 4}, 1.0 / 3.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(benchmarkSampleCV(c.values), c.expected, 1e-12) << c.values.size();
}

TEST(SampleStatistics, MedianSortsACopy) {
    std::vector<double> values{4, 1, 3, 2};
    EXPECT_DOUBLE_EQ(benchmarkMedian(values), 2.5);
    EXPECT_EQ(values, (std::vector<double>{4, 1, 3, 2}));
    EXPECT_DOUBLE_EQ(benchmarkMedian({}), 0);
    EXPECT_DOUBLE_EQ(benchmarkMedian({5}), 5);
    EXPECT_DOUBLE_EQ(benchmarkMedian({3, 1}), 2);
    EXPECT_DOUBLE_EQ(benchmarkMedian({9, 1, 5}), 5);
    EXPECT_DOUBLE_EQ(benchmarkMedian({3, 1, 2}), 2);
}

TEST(SampleStatistics, MadUsesTheGivenCentreUnscaled) {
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
    const Case cases[] = {
        {{10, 20, 30, 40}, 0.9, 37}, {{10, 20, 30, 40}, 0.1, 13}, {{40, 10, 30, 20}, 1, 40},
        {{10, 20, 30, 40}, 0, 10},   {{10, 20, 30, 40, 50}, 0.1, 14}, {{10, 20, 30, 40, 50}, 0.9, 46},
        {{1, 3}, 0.9, 2.8},          {{7}, 0.9, 7},                  {{7}, 0, 7},
        {{}, 0.5, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(benchmarkPercentile(c.values, c.p), c.expected, 1e-9) << c.values.size() << " p " << c.p;
}
