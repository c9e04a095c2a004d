#include <gtest/gtest.h>

#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/FloatWorkloads.hpp"

using namespace BenchmarkKit;

// The full-size floating-point workloads through the real runner, with two
// threads in the multi-core pass so the run stays bounded on busy machines.
TEST(FloatPassesSlow, CompleteBothPassesOnThisMachine) {
    Benchmark bench(Benchmark::defaultWorkloads(), 2);
    bench.run();
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    for (const auto* pass : {&result->singleCore, &result->multiCore}) {
        ASSERT_EQ(pass->workloads.size(), Benchmark::defaultWorkloads().size());
        for (const auto& w : pass->workloads) {
            EXPECT_EQ(w.status, WorkloadStatus::success) << w.name;
            EXPECT_GT(w.score, 0) << w.name;
            EXPECT_GE(w.samples.size(), 3u) << w.name;
            EXPECT_FALSE(w.unit.empty()) << w.name;
        }
    }
}

TEST(FloatPassesSlow, CooperativeEntriesSpreadOverManyChunks) {
    // More chunks than Mandelbrot rows: all rows fall to the last chunk.
    EXPECT_GT(MandelbrotWorkload("Mandelbrot", WorkloadCategory::float_, "MPix/s", 3).runCooperative(2000).work, 0);
    const auto bs = BlackScholesWorkload("Black-Scholes", WorkloadCategory::float_, "M-op/s", 20).runCooperative(3);
    EXPECT_GT(bs.work, 0);
    EXPECT_EQ(bs.unit, "M-op/s");
}
