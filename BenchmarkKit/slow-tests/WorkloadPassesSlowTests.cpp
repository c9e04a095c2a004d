#include <gtest/gtest.h>

#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/FloatWorkloads.hpp"
#include "BenchmarkKit/IntegerWorkloads.hpp"

using namespace BenchmarkKit;

// Each of the sixteen full-size workloads measured the way both passes measure
// it: one sample on one thread, one on two threads (spread by the workload
// itself or run as two copies). A whole run with re-sampling takes many
// minutes; bench_cpu_runs does that.
TEST(WorkloadPassesSlow, EveryWorkloadMeasuresOnOneAndOnTwoThreads) {
    Benchmark bench(Benchmark::defaultWorkloads(), 2);
    for (const auto& workload : Benchmark::defaultWorkloads()) {
        ASSERT_TRUE(workload->validate()) << workload->name();
        for (int threads : {1, 2}) {
            const MeasuredSample s = bench.measureSample(*workload, threads);
            EXPECT_EQ(s.sample.status, WorkloadStatus::success) << workload->name() << " x" << threads;
            EXPECT_GT(s.sample.score, 0) << workload->name() << " x" << threads;
            EXPECT_EQ(s.unit, workload->unit()) << workload->name();
        }
    }
}

// The floating-point workloads through the real runner, both passes.
TEST(WorkloadPassesSlow, FloatWorkloadsCompleteARun) {
    std::vector<Benchmark::WorkloadPtr> floats;
    for (const auto& w : Benchmark::defaultWorkloads())
        if (w->category() == WorkloadCategory::float_) floats.push_back(w);
    ASSERT_EQ(floats.size(), 3u);
    Benchmark bench(floats, 2);
    bench.run();
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    for (const auto* pass : {&result->singleCore, &result->multiCore}) {
        ASSERT_EQ(pass->workloads.size(), 3u);
        EXPECT_GT(pass->perCategory.at(WorkloadCategory::float_), 0);
        for (const auto& w : pass->workloads) {
            EXPECT_EQ(w.status, WorkloadStatus::success) << w.name;
            EXPECT_GE(w.samples.size(), 3u) << w.name;
        }
    }
}

TEST(WorkloadPassesSlow, CooperativeEntriesSpreadOverManyChunks) {
    // More chunks than Mandelbrot rows: all rows fall to the last chunk.
    EXPECT_GT(MandelbrotWorkload("Mandelbrot", WorkloadCategory::float_, "MPix/s", 3).runCooperative(2000).work, 0);
    const auto bs = BlackScholesWorkload("Black-Scholes", WorkloadCategory::float_, "M-op/s", 20).runCooperative(3);
    EXPECT_GT(bs.work, 0);
    EXPECT_EQ(bs.unit, "M-op/s");
    // More Hash chunks than iterations: the extra chunks hash nothing.
    EXPECT_GT(HashWorkload("Hash", WorkloadCategory::systemLibrary, "MiB/s", 4500).runCooperative(400).work, 0);
    EXPECT_GT(SortWorkload("Sort", WorkloadCategory::integer, "M-op/s", 2.8).runCooperative(3).work, 0);
}
