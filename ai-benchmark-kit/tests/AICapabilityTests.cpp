/*
 * Pins the estimate of which language models fit in a machine's memory and how fast they would
 * run. The expected figures follow one rule: 3 GiB is held back and each billion parameters needs
 * 2.4 billion bytes of the rest, so 8 GiB gives 5,368,709,120 / 2.4e9 = 2.2370. The decode rate
 * then sets the speed of the models that fit.
 */
#include <gtest/gtest.h>

#include "AIBenchmarkKit/AICapabilityEstimate.hpp"

using namespace AIBenchmarkKit;

namespace {
constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;
}

TEST(AICapability, InstalledMemoryDecidesWhichModelsFit) {
    struct Case {
        std::uint64_t memory;
        int fitting;
        double maxParamsB;
    };
    // At 32 GiB the 13B model misses narrowly, with room for 12.9744; at 1 GiB, below the reserve,
    // the unsigned difference must not wrap.
    const Case cases[] = {
        {8 * GiB, 1, 2.2370}, {16 * GiB, 2, 5.8161}, {24 * GiB, 3, 9.3952}, {32 * GiB, 3, 12.9744},
        {64 * GiB, 4, 27.2909}, {128 * GiB, 5, 55.9241}, {192 * GiB, 6, 84.5572}, {3 * GiB, 0, 0}, {1 * GiB, 0, 0},
    };
    for (const auto& c : cases) {
        const auto e = AICapabilityEstimate::estimate(0, c.memory);
        EXPECT_NEAR(e.maxParamsB, c.maxParamsB, 1e-4) << c.memory / GiB;
        ASSERT_EQ(e.estimates.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            // Holds only with the models listed from smallest to largest: the first `fitting` ones
            // fit.
            EXPECT_EQ(e.estimates[i].fitsInMemory, i < c.fitting) << c.memory / GiB << " GiB, model " << i;
            EXPECT_EQ(e.estimates[i].estimatedTokensPerSec, 0.0);
        }
    }
}

TEST(AICapability, RatesScaleTheDecodeRateWithInclusiveFactorBounds) {
    const auto e = AICapabilityEstimate::estimate(100, 256 * GiB);
    // Rate times size is 151.2 for 1B and 3B, 94.5 for 8B and 13B, 56.7 for 32B and 70B: the
    // factor drops in steps as models grow.
    const std::vector<std::pair<std::string, double>> expected = {
        {"1B (Llama 3.2 1B)", 151.2}, {"3B (Llama 3.2 3B)", 50.4},   {"8B (Llama 3.1 8B)", 11.8125},
        {"13B (Llama 2 13B)", 7.2692}, {"32B (Qwen 32B)", 1.771875}, {"70B (Llama 3.1 70B)", 0.81},
    };
    ASSERT_EQ(e.estimates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(e.estimates[i].name, expected[i].first);
        EXPECT_EQ(e.estimates[i].id(), expected[i].first);
        EXPECT_NEAR(e.estimates[i].estimatedTokensPerSec, expected[i].second, 1e-4) << expected[i].first;
    }
    // A model that does not fit gets no rate even with a decode rate.
    const auto small = AICapabilityEstimate::estimate(100, 8 * GiB);
    EXPECT_GT(small.estimates[0].estimatedTokensPerSec, 0);
    EXPECT_EQ(small.estimates[1].estimatedTokensPerSec, 0.0);
}

TEST(AICapability, ANeedEqualToTheAvailableMemoryFits) {
    // 1B needs 2,400,000,000 bytes: exactly that much above the 3 GiB reserve.
    const auto e = AICapabilityEstimate::estimate(10, 3221225472ULL + 2400000000ULL);
    EXPECT_TRUE(e.estimates[0].fitsInMemory);
    EXPECT_FALSE(e.estimates[1].fitsInMemory);
    const auto below = AICapabilityEstimate::estimate(10, 3221225472ULL + 2399999999ULL);
    EXPECT_FALSE(below.estimates[0].fitsInMemory);
}

TEST(AICapability, JsonRoundTripNeedsEveryKey) {
    const auto e = AICapabilityEstimate::estimate(42, 24 * GiB);
    EXPECT_EQ(aiCapabilityEstimateFromJson(toJson(e)), e);
    auto j = toJson(e);
    // Erased from the last model, so the parser has to check the nested entries as well as the top
    // level.
    j["estimates"][5].erase("paramsB");
    EXPECT_FALSE(aiCapabilityEstimateFromJson(j));
    auto k = toJson(e);
    k.erase("maxParamsB");
    EXPECT_FALSE(aiCapabilityEstimateFromJson(k));
}
