/*
 * Checks the CPU workloads from the bottom up: the random draws, the convolution, the split
 * matrix-vector product and the softmax are each compared with a plainer reference, and the
 * workloads themselves are run at small counts. The take-repeating logic is driven by scripted
 * rates and loads, so its outcome does not depend on the machine; one test alone reads the live
 * load gauge, against a real busy neighbour. The cancel flag and the checksum sink belong to the
 * whole process, so tests clear the first and compare the second only by difference.
 */
#include <cblas.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>

#include "ZelkorTest/BusyNeighbours.hpp"
#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "ComputeWorkloads.hpp"
#include "CpuKernels.hpp"
#include "WorkloadTiming.hpp"

using namespace AIBenchmarkKit;
using BenchmarkKit::BenchmarkRandom;

namespace {

/// Clears the cancel flag around each test, whatever the test left behind.
class AICompute : public ::testing::Test {
  protected:
    // A flag left set would make the next test's workloads return zero results.
    void SetUp() override { aiBenchCancellation.store(false); }
    void TearDown() override { aiBenchCancellation.store(false); }
};

}  // namespace

TEST_F(AICompute, GeneratorMatchesSplitMix64AndTheBoundedDraw) {
    BenchmarkRandom zero(0);
    // Fixes the generator's mixing itself, which the checks below take as given through valueAt.
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);

    // Find an output whose low 32 bits x (2^24 + 1) falls in the rejected band,
    // then check that the draw uses the output after it and the state moved twice.
    const std::uint64_t seed = prefillQuerySeed;
    // Outputs are counted from 1: the k-th is computed from the state seed + k x increment.
    std::uint64_t k = 1;
    for (;; ++k) {
        const auto w = static_cast<std::uint32_t>(BenchmarkRandom::valueAt(seed, k));
        // The bound 0xFFFF01 is 2^32 mod (2^24 + 1) = 16,776,961. Rejecting that many products
        // leaves exactly 255 of the 32-bit values for each of the 2^24 + 1 outcomes; about one
        // output in 256 is rejected, so the search ends soon.
        if (static_cast<std::uint32_t>(std::uint64_t(w) * 16777217ULL) < 0xFFFF01u) break;
    }
    BenchmarkRandom random(seed);
    // Stops one short of k, so that the draw itself meets the rejected output.
    for (std::uint64_t i = 1; i < k; ++i) random.next();
    const float drawn = aiUniformDraw(random, -0.05f, 0.05f);
    // k - 1 steps from the loop, one for the rejected output and one for the accepted: k + 1.
    EXPECT_EQ(random.state, seed + (k + 1) * BenchmarkRandom::increment);
    const auto next = static_cast<std::uint32_t>(BenchmarkRandom::valueAt(seed, k + 1));
    // The high half of the product is the outcome, from 0 to 2^24 with both ends included.
    const std::uint64_t r = (std::uint64_t(next) * 16777217ULL) >> 32;
    // The top outcome returns the upper bound itself, free of rounding. The others are scaled in
    // this order of operations, because the comparison below is exact.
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
    const Case cases[] = {
        {{3, 9, 11, 5, 3, 1, 1}, Activation::relu},
        {{3, 12, 12, 4, 3, 2, 1}, Activation::relu6},
        {{2, 7, 5, 3, 3, 2, 1}, Activation::none},
        {{4, 6, 6, 2, 1, 1, 0}, Activation::none},
        {{1, 5, 5, 1, 3, 1, 0}, Activation::relu},
        // Wide enough to be taken in strips of output rows, the last one short.
        {{8, 10, 100, 3, 3, 1, 1}, Activation::relu},
        {{8, 21, 200, 2, 3, 2, 1}, Activation::relu6},
    };
    for (const auto& c : cases) {
        const auto& s = c.shape;
        if (s.width >= 100) {
            // Guards the coverage: if the strip size changed so that these shapes fitted in one
            // strip, or divided evenly, the test would fail here instead of quietly skipping the
            // short last strip.
            ASSERT_LT(im2colStripRows(s), s.outHeight());
            ASSERT_NE(s.outHeight() % im2colStripRows(s), 0);
        }
        // Seeded anew for each shape, so adding or moving a case leaves the data of the others
        // alone.
        BenchmarkRandom random(convolutionSeed);
        std::vector<float> weights(std::size_t(s.filters) * s.columnRows()), input(std::size_t(s.channels) * s.height * s.width);
        std::vector<float> bias(s.filters);
        for (auto& w : weights) w = aiUniformDraw(random, -0.5f, 0.5f);
        for (auto& v : input) v = aiUniformDraw(random, -1.0f, 1.0f);
        for (auto& b : bias) b = aiUniformDraw(random, -0.2f, 0.2f);
        // The caller supplies the scratch space, and im2colScratchSize is what says how much the
        // shape needs.
        std::vector<float> columns(im2colScratchSize(s));
        std::vector<float> fast(std::size_t(s.filters) * s.outPixels());
        convolveIm2Col(input.data(), weights.data(), bias.data(), s, c.activation, columns.data(), fast.data());
        const auto reference = convolveNaive(input, weights, bias, s, c.activation);
        ASSERT_EQ(fast.size(), reference.size());
        // A small absolute error is allowed, since the two methods need not add the products in
        // the same order.
        for (std::size_t i = 0; i < fast.size(); ++i)
            ASSERT_NEAR(fast[i], reference[i], 1e-5) << "shape " << s.channels << "x" << s.height << "x" << s.width
                                                     << " stride " << s.stride << " at " << i;
    }
}

TEST_F(AICompute, ScoreIsTruncatedAndNeverBelowOne) {
    // The rate is 10240 / 0.5 = 20480, which is 45.51 % of the reference 45000 and is cut to 45.
    // The latencies are deliberately unsorted: the first stays 4, and the median lies between 2
    // and 3.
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
    // Earlier tests in the same process may have added to the sink, so only the change is checked.
    const auto before = aiBenchSink.load();
    EXPECT_FALSE(sinkChecksum(std::nanf("")));
    EXPECT_FALSE(sinkChecksum(INFINITY));
    EXPECT_EQ(aiBenchSink.load(), before);
    EXPECT_TRUE(sinkChecksum(1.0f));
    // 0x3F800000 is the bit pattern of 1.0f: the sink takes the bits, not the rounded value.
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
        // The real kernels run here, so the checks below cover labels, signs and the order of the
        // percentiles; the size of a rate depends on the machine.
        const auto r = c.run(c.counts);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.unit, c.unit);
        EXPECT_EQ(r.computeUnit, "CPU");
        EXPECT_EQ(r.precision, "FP32");
        // Searched for within the text, so the backend label may say more than the library's name.
        EXPECT_NE(r.backend.find("OpenBLAS"), std::string::npos);
        EXPECT_GT(r.score, 0) << c.name;
        EXPECT_GT(r.raw, 0) << c.name;
        EXPECT_GT(r.firstLatency, 0) << c.name;
        EXPECT_LE(r.p50Latency, r.p95Latency) << c.name;
    }
}

TEST_F(AICompute, AProductCutIntoRangesGivesTheWholeProduct) {
    // Shapes with fewer outputs than ranges, an uneven cut, a row stride wider than
    // the rows, and both orientations, on one thread and on several.
    struct Case {
        bool transposed;
        int rows, cols, lda;
    };
    const Case cases[] = {{false, 7, 5, 5}, {false, 2048, 64, 64},   {false, 1037, 300, 311},
                          {true, 7, 5, 5},  {true, 336, 2048, 2048}, {true, 65, 1037, 1100}};
    // Keeps BLAS to one thread while the team exists, so the only parallelism under test is the
    // team's own. The setting lasts as long as this object.
    const BenchmarkKit::BlasThreadScope oneThread(1);
    BenchmarkRandom random(7);
    for (const int threads : {1, 4}) {
        BenchmarkKit::ParallelTeam team(threads);
        for (const Case& c : cases) {
            // The stride `lda` can exceed `cols`, so each row takes `lda` floats; 1037 x 311 is
            // allocated for rows of 300. The vector's length follows the side that is summed over.
            std::vector<float> a(std::size_t(c.rows) * c.lda), x(c.transposed ? c.rows : c.cols);
            for (auto& v : a) v = aiUniformDraw(random, -1, 1);
            for (auto& v : x) v = aiUniformDraw(random, -1, 1);
            const int outputs = c.transposed ? c.cols : c.rows;
            // Filled with NaN so that an output no range wrote fails the comparison. With beta 0
            // the product must overwrite these values, not scale them.
            std::vector<float> whole(outputs, NAN), cut(outputs, NAN);
            cblas_sgemv(CblasRowMajor, c.transposed ? CblasTrans : CblasNoTrans, c.rows, c.cols, 0.5f,
                        a.data(), c.lda, x.data(), 1, 0.0f, whole.data(), 1);
            teamGemv(team, c.transposed, c.rows, c.cols, 0.5f, a.data(), c.lda, x.data(), cut.data());
            // The bound grows with the result but keeps a floor of 1e-4, so outputs that cancel to
            // nearly zero are not held to an impossible relative error.
            for (int i = 0; i < outputs; ++i)
                ASSERT_NEAR(cut[i], whole[i], 1e-4f * (1 + std::fabs(whole[i])))
                    << c.rows << "x" << c.cols << (c.transposed ? " transposed" : "") << " output " << i;
        }
    }
}

TEST_F(AICompute, TakesRepeatUntilTwoAgreeOrReportTheirSpread) {
    // Each take's raw (0: the take failed) and the load it met; the take kept (by its
    // raw), how many ran, the spread and load reported.
    struct Case {
        const char* name;
        std::vector<double> raws;
        std::vector<std::optional<double>> loads;
        double keptRaw;
        int taken;
        double spread;
        std::optional<double> load;
    };
    const std::optional<double> unknown;
    // In the never-agreeing case the closest pair, 100 and 75, is still 25 % apart. Sorted, the
    // takes are 25, 50, 75, 100: the kept one is 75, the spread (100 - 25) / 100 = 0.75, and the
    // load 0.4 comes from another take than the one kept.
    const Case cases[] = {
        {"two agree at once", {100, 95}, {0.0, 0.05}, 95, 2, 0.05, 0.05},
        {"exactly 10 % apart agree", {100, 90}, {0.0, 0.0}, 90, 2, 0.10, 0.0},
        {"load came, then held", {100, 40, 42}, {0.0, 0.5, 0.5}, 42, 3, 2.0 / 42, 0.5},
        {"agrees with an earlier one", {100, 40, 104}, {0.0, 0.5, 0.1}, 104, 3, 4.0 / 104, 0.1},
        {"never agree: median and spread", {100, 50, 75, 25}, {0.0, 0.2, 0.3, 0.4}, 75, 4, 0.75, 0.4},
        {"a failed take is as it is", {0}, {0.9}, 0, 1, 0, 0.9},
        {"a later failed take too", {100, 0}, {0.0, 0.2}, 0, 2, 0, 0.2},
        {"load not measured", {100, 99}, {unknown, 0.0}, 99, 2, 0.01, unknown},
    };
    for (const Case& c : cases) {
        int taken = 0;
        TakeProbe probe;
        probe.start = [] {};
        // Read after the take has already raised `taken`, hence the index one lower.
        probe.during = [&] { return c.loads[taken - 1]; };
        const AIWorkloadResult kept = agreeingTake(
            [&] {
                AIWorkloadResult r;
                r.raw = c.raws[taken];
                // A raw of 0 gives a score of 0, which is how agreeingTake recognises a failed
                // take.
                r.score = static_cast<std::int64_t>(r.raw);
                ++taken;
                return r;
            },
            probe);
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(kept.raw, c.keptRaw) << c.name;
        EXPECT_NEAR(kept.takeSpread, c.spread, 1e-12) << c.name;
        EXPECT_EQ(kept.otherLoad, c.load) << c.name;
    }
    // A cancel between takes ends them with what was taken.
    int taken = 0;
    TakeProbe probe{[] {}, [] { return std::optional<double>(0.0); }};
    const auto kept = agreeingTake(
        [&] {
            // Set inside the first take, so it is seen only before the second: the first still
            // counts as completed and is returned.
            aiBenchCancellation.store(true);
            AIWorkloadResult r;
            r.raw = r.score = 50 + 40 * taken++;
            return r;
        },
        probe);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(kept.raw, 50);
    aiBenchCancellation.store(false);
    // One take allowed: it stands as it is, with no spread.
    taken = 0;
    // A lone take goes through the same median step as several: index 1 / 2 = 0 is the lowest, the
    // middle and the highest at once, so its spread is 0.
    const auto alone = agreeingTake(
        [&] {
            AIWorkloadResult r;
            r.raw = r.score = 100 + 60 * taken++;
            return r;
        },
        probe, 1);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(alone.raw, 100);
    EXPECT_EQ(alone.takeSpread, 0);
}

// The live probe measures the share of the processors other work took during a take:
// a busy neighbour shows as most of one processor at least (a machine too full to run
// it is filled by other work instead).
TEST_F(AICompute, TheLiveProbeSeesABusyNeighbour) {
    ZelkorTest::BusyNeighbours neighbour(1);
    ASSERT_TRUE(neighbour.started());
    TakeProbe probe = liveTakeProbe();
    probe.start();
    // Long enough to cover many of the kernel's ticks, which are the gauge's unit of measure.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto load = probe.during();
    neighbour.end();
    ASSERT_TRUE(load);
    // The share is taken over all the processors: on 8 of them one full neighbour is 0.125, and
    // half of that, 0.0625, is enough to pass.
    EXPECT_GE(*load, 0.5 / BenchmarkKit::activeProcessorCount());
    EXPECT_LE(*load, 1.0);
}

TEST_F(AICompute, ACancelSeenAtAPollGivesTheZeroResult) {
    aiBenchCancellation.store(true);
    // The flag is already set when each of these calls starts, so each must give up at a poll
    // instead of timing anything.
    for (const auto& r : {llmPrefill({1, 2}), llmDecode({1, 2}), convolution({1, 2})}) {
        EXPECT_EQ(r.score, 0) << r.name;
        EXPECT_EQ(r.raw, 0) << r.name;
        EXPECT_EQ(r.firstLatency, 0) << r.name;
        EXPECT_EQ(r.p95Latency, 0) << r.name;
        // A cancelled result still carries its labels, so a reader can tell which workload gave
        // up.
        EXPECT_FALSE(r.name.empty());
    }
}

TEST_F(AICompute, SoftmaxExponentialStaysWithinAFewUlpsOfTheLibrary) {
    // The scalar form and every vector copy this processor runs, over the
    // softmax's whole argument range, down past the clamp at -87.3 where e^x
    // leaves the normal floats.
    std::vector<float> xs;
    // The uneven step spreads the arguments over many fractional parts. Its rounding errors add
    // up, so the loop cannot be relied on to hit 0 exactly, and 0 is added by hand.
    for (float x = -104.0f; x <= 0.0f; x += 0.00731f) xs.push_back(x);
    xs.push_back(0.0f);
    xs.push_back(-1000.0f);
    // The most negative finite float: the clamp has to act before the argument is scaled or turned
    // into an exponent.
    xs.push_back(-std::numeric_limits<float>::max());
    std::vector<std::vector<float>> results;
    // Form 0 is the scalar version; the vector copies follow in the order of softmaxLaneWidths(),
    // so a failure's form number names the copy.
    for (std::size_t i = 0; i < xs.size(); ++i) results.push_back({softmaxExp(xs[i])});
    for (const int lanes : softmaxLaneWidths()) {
        std::vector<float> out(xs.size());
        softmaxExpOnLanes(lanes, xs.data(), out.data(), static_cast<int>(xs.size()));
        for (std::size_t i = 0; i < xs.size(); ++i) results[i].push_back(out[i]);
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const float x = xs[i];
        for (std::size_t form = 0; form < results[i].size(); ++form) {
            const float e = results[i][form];
            // Stops a little short of the clamp at -87.3. Down to here e^x is still a normal
            // float, so a relative bound makes sense: 4e-7 is about 3 to 7 units in the last
            // place.
            if (x >= -87.0f) {
                const double expected = std::exp(double{x});
                ASSERT_NEAR(e, expected, expected * 4e-7) << x << " form " << form;
            } else {
                // Clamped below -87.3: never negative, never above e^max(x, -87.3).
                ASSERT_GE(e, 0.0f) << x << " form " << form;
                ASSERT_LE(e, std::exp(std::max(double{x}, -87.3)) * (1 + 1e-6)) << x << " form " << form;
            }
        }
        // Exactness matters at 0, the argument that a row's largest score gets once the maximum is
        // subtracted.
        if (x == 0.0f) {
            for (const float e : results[i]) EXPECT_EQ(e, 1.0f);
        }
    }

    std::vector<float> row = {3.0f, -1.0f, 0.5f, 3.0f, -40.0f};
    softmaxRow(row.data(), static_cast<int>(row.size()));
    double total = 0;
    for (const float v : row) total += v;
    EXPECT_NEAR(total, 1.0, 1e-6);
    // Equal scores must get equal probabilities, wherever they sit in the row.
    EXPECT_EQ(row[0], row[3]);
    // The sum cancels in a quotient of two probabilities, which leaves e^(-1 - 0.5) = e^-1.5,
    // about 0.223.
    EXPECT_NEAR(row[1] / row[2], std::exp(-1.5), 1e-6);
}

TEST_F(AICompute, SoftmaxRowsOnEveryVectorCopyMatchADoubleReference) {
    // Widths around the vector lanes, rows of attention-sized scores and rows
    // with entries far below the maximum; each copy gives the same bits again.
    const auto widths = softmaxLaneWidths();
    ASSERT_FALSE(widths.empty());
    // The widths run from widest to narrowest, and the 4-lane copy is the one that needs no wider
    // vectors.
    EXPECT_EQ(widths.back(), 4);
    for (const int lanes : widths)
        for (const int width : {1, 3, 15, 16, 17, 65, 512}) {
            for (const float spread : {0.5f, 30.0f, 200.0f}) {
                // The seed depends on the width alone, so each vector copy is given the same row.
                BenchmarkRandom random(prefillKeySeed + width);
                std::vector<float> row(width);
                for (auto& v : row) v = aiUniformDraw(random, -spread, spread);
                std::vector<double> expected(width);
                const double maximum = *std::max_element(row.begin(), row.end());
                double sum = 0;
                // Taking off the maximum first changes no probability, because the common factor
                // cancels in the division by `sum`, and it makes the largest term 1. The terms
                // stay undivided until the comparison.
                for (int i = 0; i < width; ++i) sum += expected[i] = std::exp(double{row[i]} - maximum);
                // The softmax overwrites its row, but the error bound below needs the original
                // scores.
                const auto input = row;
                auto again = row;
                softmaxRowOnLanes(lanes, row.data(), width);
                softmaxRowOnLanes(lanes, again.data(), width);
                for (int i = 0; i < width; ++i) {
                    // The float difference x - max carries a rounding of up to
                    // |x - max| x 2^-24, which e^x turns into that relative error.
                    const double relative = 1e-6 + std::fabs(input[i] - maximum) * 0x1p-24;
                    // A score 400 below the maximum is allowed about 400 x 2^-24 = 2.4e-5 of
                    // relative error. The added 1e-37 covers entries past the clamp, where the
                    // result may be near e^-87.3, about 1.2e-38, while the true value is far
                    // smaller.
                    ASSERT_NEAR(row[i], expected[i] / sum, relative * expected[i] / sum + 1e-37)
                        << lanes << " lanes, width " << width << " spread " << spread << " at " << i;
                    // Compared for equality, not nearness: the same copy on the same input must
                    // repeat its bits.
                    ASSERT_EQ(row[i], again[i]);
                }
            }
        }
    // softmaxRow is the widest copy.
    std::vector<float> a(100), b(100);
    BenchmarkRandom random(prefillQuerySeed);
    for (auto& v : a) v = aiUniformDraw(random, -5.0f, 5.0f);
    b = a;
    softmaxRow(a.data(), 100);
    softmaxRowOnLanes(widths.front(), b.data(), 100);
    // Exact equality shows that both calls ran the same copy; a narrower one could differ in the
    // last bits.
    EXPECT_EQ(a, b);
}
