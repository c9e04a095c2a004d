/*
 * Checks the floating-point workloads from the inside out: single results against known values,
 * generated input against a replay of the random stream, and split work against unsplit work. The
 * workloads themselves are then run for validation, units and cancellation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/FloatWorkloads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

using namespace BenchmarkKit;

namespace {
// Raises the process-wide cancellation flag for one scope. The destructor lowers it even when an
// assertion leaves the test early, otherwise later measurements would start cancelled.
struct CancelledScope {
    CancelledScope() { benchmarkCancellation.store(true); }
    ~CancelledScope() { benchmarkCancellation.store(false); }
};
}  // namespace

TEST(FloatWorkloads, MandelbrotEscapeCounts) {
    EXPECT_EQ(mandelbrotEscapeCount(512, 768), 2048u);  // the origin never escapes
    EXPECT_EQ(mandelbrotEscapeCount(0, 0), 1u);          // -2.625 - 1.5i leaves after one step
}

TEST(FloatWorkloads, BlackScholesPriceAndData) {
    EXPECT_NEAR(blackScholesCallPrice(100, 0.05, 0.2, 1, 100), 10.45058357, 1e-4);
    EXPECT_NEAR(standardNormalCDF(0), 0.5, 1e-7);
    EXPECT_NEAR(standardNormalCDF(1.5) + standardNormalCDF(-1.5), 1, 1e-12);
    EXPECT_TRUE(BlackScholesWorkload("Black-Scholes", WorkloadCategory::float_, "M-op/s", 20).validate());

    // The data is drawn per option in the order spot, rate, volatility, years, strike.
    const auto batch = makeOptionBatch(2);
    // Replays the same seed, so the order of these calls matters. The sixth draw must be the
    // second option's spot, which shows that options are filled one after another, not array by
    // array.
    BenchmarkRandom r(cpuWorkloadSeed);
    EXPECT_EQ(batch.spot[0], r.nextDouble(5, 150));
    EXPECT_EQ(batch.rate[0], r.nextDouble(0.01, 0.05));
    EXPECT_EQ(batch.volatility[0], r.nextDouble(0.05, 0.95));
    EXPECT_EQ(batch.years[0], r.nextDouble(0.25, 10));
    EXPECT_EQ(batch.strike[0], r.nextDouble(5, 200));
    EXPECT_EQ(batch.spot[1], r.nextDouble(5, 150));
}

TEST(FloatWorkloads, MatrixRowsSplitGiveTheSameProduct) {
    MatrixMultiplyWorkload w("Matrix multiply", WorkloadCategory::float_, "GFLOPS", 3.5);
    EXPECT_TRUE(w.validate());

    // Seven rows do not divide by three: the ranges are 0 to 2, 2 to 4 and 4 to 7.
    const int n = 7;
    std::vector<double> a(n * n), b(n * n), whole(n * n, 0.0), parts(n * n, 0.0);
    BenchmarkRandom r(cpuWorkloadSeed);
    for (int i = 0; i < n * n; ++i) {
        a[i] = r.nextDouble(-1, 1);
        b[i] = r.nextDouble(-1, 1);
    }
    multiplyMatrixRows(a.data(), b.data(), whole.data(), n, 0, n);
    ParallelTeam team(3);
    team.perform(3, [&](std::int64_t c) {
        const auto rows = tailSplit(n, 3, c);
        multiplyMatrixRows(a.data(), b.data(), parts.data(), n, static_cast<int>(rows.begin), static_cast<int>(rows.end));
    });
    // Compared exactly, without tolerance: splitting by rows must not change the order of
    // additions within an element.
    EXPECT_EQ(whole, parts);

    const auto single = w.measure();
    EXPECT_GT(single.work, 0);
    EXPECT_EQ(single.unit, "GFLOPS");
    EXPECT_GT(w.runCooperative(3).work, 0);
}

TEST(FloatWorkloads, CancellationBeforeTheFirstPollGivesNoWork) {
    // Must exist before measure() is called, so the first poll already sees the flag.
    CancelledScope cancelled;
    const auto m = MandelbrotWorkload("Mandelbrot", WorkloadCategory::float_, "MPix/s", 3).measure();
    EXPECT_EQ(m.work, 0);
    EXPECT_EQ(m.elapsed, 0);
    EXPECT_EQ(MatrixMultiplyWorkload("Matrix multiply", WorkloadCategory::float_, "GFLOPS", 3.5).measure().work, 0);
}
