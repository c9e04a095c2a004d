/*
 * Checks the CPU benchmark workloads from the bottom up: the random draws that fill their data,
 * the convolution and softmax kernels, the scoring arithmetic, and then whole workloads run with
 * small counts. The fast kernels are compared with slower references, convolveNaive and std::exp,
 * within a tolerance, while the generator and the scores must match exactly. The tests share the
 * global cancel flag and checksum sink, so the fixture resets the flag and the sink test compares
 * against a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "ComputeWorkloads.hpp"
#include "CpuKernels.hpp"

using namespace AIBenchmarkKit;
using BenchmarkKit::BenchmarkRandom;

namespace {

/// Clears the cancel flag around each test, whatever the test left behind.
class AICompute : public ::testing::Test {
  protected:
    void SetUp() override { aiBenchCancellation.store(false); }
    // Without this, a test that sets the flag would leave it set for code that runs after the
    // fixture.
    void TearDown() override { aiBenchCancellation.store(false); }
};

}  // namespace

TEST_F(AICompute, GeneratorMatchesSplitMix64AndTheBoundedDraw) {
    BenchmarkRandom zero(0);
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);

    // Find an output whose low 32 bits x (2^24 + 1) falls in the rejected band,
    // then check that the draw uses the output after it and the state moved twice.
    const std::uint64_t seed = prefillQuerySeed;
    // `k` counts outputs from 1. The bound 0xFFFF01 is 2^32 mod (2^24 + 1), the size of the band
    // that has to be rejected for an even draw; about one output in 256 falls in it, so the search
    // is short.
    std::uint64_t k = 1;
    for (;; ++k) {
        const auto w = static_cast<std::uint32_t>(BenchmarkRandom::valueAt(seed, k));
        if (static_cast<std::uint32_t>(std::uint64_t(w) * 16777217ULL) < 0xFFFF01u) break;
    }
    BenchmarkRandom random(seed);
    // Skips k - 1 outputs, so that the draw meets the rejected output k first and then takes k +
    // 1. With k = 3, two are skipped, the draw uses up two more, and the state ends four
    // increments past the seed.
    for (std::uint64_t i = 1; i < k; ++i) random.next();
    const float drawn = aiUniformDraw(random, -0.05f, 0.05f);
    EXPECT_EQ(random.state, seed + (k + 1) * BenchmarkRandom::increment);
    const auto next = static_cast<std::uint32_t>(BenchmarkRandom::valueAt(seed, k + 1));
    // The high half of the product maps 32 random bits to 0 through 2^24, both ends included.
    const std::uint64_t r = (std::uint64_t(next) * 16777217ULL) >> 32;
    // The top value must give the upper bound itself, since scaling and adding could round to a
    // neighbouring float.
    const float expected = r == (1u << 24) ? 0.05f : (static_cast<float>(r) * 0x1p-24f) * (0.05f - -0.05f) + -0.05f;
    EXPECT_EQ(drawn, expected);

    // Every value lies in the closed range.
    BenchmarkRandom spread(convolutionSeed);
    for (int i = 0; i < 10000; ++i) {
        const float v = aiUniformDraw(spread, -0.1f, 0.1f);
        ASSERT_GE(v, -0.1f);
        ASSERT_LE(v, 0.1f);
    }
}

TEST_F(AICompute, Im2ColConvolutionMatchesTheDirectReference) {
    struct Case {
        ConvShape shape;
        Activation activation;
    };
    // relu and relu6 reach their own loops in convolveIm2Col, while none reaches the default loop.
    const Case cases[] = {
        {{3, 9, 11, 5, 3, 1, 1}, Activation::relu},
        {{3, 12, 12, 4, 3, 2, 1}, Activation::relu6},
        {{2, 7, 5, 3, 3, 2, 1}, Activation::none},
        {{4, 6, 6, 2, 1, 1, 0}, Activation::none},
        {{1, 5, 5, 1, 3, 1, 0}, Activation::relu},
    };
    for (const auto& c : cases) {
        const auto& s = c.shape;
        // Reseeding for each case keeps its data the same when cases are added or reordered.
        BenchmarkRandom random(convolutionSeed);
        std::vector<float> weights(std::size_t(s.filters) * s.columnRows()), input(std::size_t(s.channels) * s.height * s.width);
        std::vector<float> bias(s.filters);
        for (auto& w : weights) w = aiUniformDraw(random, -0.5f, 0.5f);
        for (auto& v : input) v = aiUniformDraw(random, -1.0f, 1.0f);
        for (auto& b : bias) b = aiUniformDraw(random, -0.2f, 0.2f);
        std::vector<float> columns(s.columnRows() * s.outPixels());
        std::vector<float> fast(std::size_t(s.filters) * s.outPixels());
        convolveIm2Col(input.data(), weights.data(), bias.data(), s, c.activation, columns.data(), fast.data());
        const auto reference = convolveNaive(input, weights, bias, s, c.activation);
        ASSERT_EQ(fast.size(), reference.size());
        // The tolerance allows for float sums on one side and double sums on the other, which
        // round differently.
        for (std::size_t i = 0; i < fast.size(); ++i)
            ASSERT_NEAR(fast[i], reference[i], 1e-5) << "shape " << s.channels << "x" << s.height << "x" << s.width
                                                     << " stride " << s.stride << " at " << i;
    }
}

// 20480 of 45000 is 45.5 percent and scores 45; 100 of 45000 is 0.2 percent and is raised to 1.
TEST_F(AICompute, ScoreIsTruncatedAndNeverBelowOne) {
    EXPECT_EQ(aiWorkloadScore(20480, 45000), 45);
    EXPECT_EQ(aiWorkloadScore(100, 45000), 1);
    EXPECT_EQ(aiWorkloadScore(2300, 2300), 100);
    // 10240 units in 0.5 s give 20480. The first latency is the 4 that comes first in the list,
    // while the median sorts to 1, 2, 3, 4 and averages 2 and 3.
    const auto r = timedWorkloadResult({"LLM Prefill", "tok/s", "OpenBLAS", "CPU", "FP32"}, 10240, 0.5,
                                       {4, 1, 3, 2}, 45000);
    EXPECT_EQ(r.raw, 20480);
    EXPECT_EQ(r.score, 45);
    EXPECT_EQ(r.firstLatency, 4);
    EXPECT_EQ(r.p50Latency, 2.5);
    EXPECT_TRUE(r.isOfficial);
    EXPECT_TRUE(r.samples.empty());
    // A total of 0 is floored at a microsecond.
    EXPECT_EQ(timedWorkloadResult({}, 1, 0, {}, 1).raw, 1e6);
}

TEST_F(AICompute, NonFiniteChecksumAddsNothing) {
    const auto before = aiBenchSink.load();
    EXPECT_FALSE(sinkChecksum(std::nanf("")));
    EXPECT_FALSE(sinkChecksum(INFINITY));
    EXPECT_EQ(aiBenchSink.load(), before);
    EXPECT_TRUE(sinkChecksum(1.0f));
    // 0x3F800000 is the bit pattern of 1.0f: the sink adds the bits, not the number.
    EXPECT_EQ(aiBenchSink.load(), before + 0x3F800000u);
}

TEST_F(AICompute, EachWorkloadScoresWithItsLabelsAtSmallCounts) {
    struct Case {
        AIWorkloadResult (*run)(IterationCounts);
        IterationCounts counts;
        const char* name;
        const char* unit;
    };
    const Case cases[] = {
        {llmPrefill, {1, 2}, "LLM Prefill", "tok/s"},
        {llmDecode, {2, 4}, "LLM Decode", "tok/s"},
        {convolution, {1, 3}, "Conv2D (BNNS)", "img/s"},
    };
    for (const auto& c : cases) {
        const auto r = c.run(c.counts);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.unit, c.unit);
        EXPECT_EQ(r.computeUnit, "CPU");
        EXPECT_EQ(r.precision, "FP32");
        EXPECT_NE(r.backend.find("OpenBLAS"), std::string::npos);
        EXPECT_GT(r.score, 0) << c.name;
        EXPECT_GT(r.raw, 0) << c.name;
        EXPECT_GT(r.firstLatency, 0) << c.name;
        EXPECT_LE(r.p50Latency, r.p95Latency) << c.name;
    }
}

TEST_F(AICompute, ACancelSeenAtAPollGivesTheZeroResult) {
    aiBenchCancellation.store(true);
    // The list is built before the loop body starts, so all three workloads have run by the first
    // check. Each result must still carry its name.
    for (const auto& r : {llmPrefill({1, 2}), llmDecode({1, 2}), convolution({1, 2})}) {
        EXPECT_EQ(r.score, 0) << r.name;
        EXPECT_EQ(r.raw, 0) << r.name;
        EXPECT_EQ(r.firstLatency, 0) << r.name;
        EXPECT_EQ(r.p95Latency, 0) << r.name;
        EXPECT_FALSE(r.name.empty());
    }
}

TEST_F(AICompute, SoftmaxExponentialStaysWithinAFewUlpsOfTheLibrary) {
    // The range stops short of -87.3, where the exponential clamps its argument, and the tolerance
    // is relative because the values span many orders of magnitude.
    for (float x = -87.0f; x <= 0.0f; x += 0.00731f) {
        const float expected = std::exp(x);
        ASSERT_NEAR(softmaxExp(x), expected, expected * 4e-7f) << x;
    }
    EXPECT_EQ(softmaxExp(0.0f), 1.0f);
    EXPECT_GE(softmaxExp(-1000.0f), 0.0f);
    // The clamp turns -1000 into -87.3, so the result is about 1.2e-38 and not zero.
    EXPECT_LT(softmaxExp(-1000.0f), 1e-37f);

    // Five elements are fewer than the eight lanes, so this row goes through the tail loops of
    // softmaxRow alone.
    std::vector<float> row = {3.0f, -1.0f, 0.5f, 3.0f, -40.0f};
    softmaxRow(row.data(), static_cast<int>(row.size()));
    double total = 0;
    for (const float v : row) total += v;
    EXPECT_NEAR(total, 1.0, 1e-6);
    EXPECT_EQ(row[0], row[3]);
    // Normalising cancels out in a ratio, leaving e^(-1 - 0.5).
    EXPECT_NEAR(row[1] / row[2], std::exp(-1.5), 1e-6);
}
