#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <typeinfo>

#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/FloatWorkloads.hpp"
#include "BenchmarkKit/IntegerWorkloads.hpp"

using namespace BenchmarkKit;

// Every default workload runs for real here, through its own data, kernel, timing
// and rate, at a small share of its full work so that the whole file takes
// seconds. The full sizes are measured by bench_cpu_samples and bench_cpu_runs.
namespace {

constexpr WorkloadScale quick{0.01};

const std::vector<Benchmark::WorkloadPtr>& quickWorkloads() {
    static const auto list = Benchmark::makeDefaultWorkloads(quick);
    return list;
}

}  // namespace

// The scaled list is the benchmark's own: same workloads, order, units and reference rates.
TEST(ShortWorkloads, AreTheDefaultWorkloadsAtASmallerScale) {
    const auto& full = Benchmark::defaultWorkloads();
    const auto& small = quickWorkloads();
    ASSERT_EQ(small.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(small[i]->name(), full[i]->name());
        EXPECT_EQ(small[i]->category(), full[i]->category());
        EXPECT_EQ(small[i]->unit(), full[i]->unit());
        EXPECT_EQ(small[i]->referenceRate(), full[i]->referenceRate());
        EXPECT_EQ(typeid(*small[i]), typeid(*full[i]));
        EXPECT_EQ(full[i]->scale().fraction, 1) << full[i]->name();
        EXPECT_EQ(small[i]->scale().fraction, quick.fraction) << small[i]->name();
    }
}

// A rate is the work a measurement declares over its time: the declared work must
// shrink with the scale, or a short run would report a rate a hundred times too high.
// Full amounts in each workload's unit times seconds (Navigation counts the
// operations it performed, so it cannot declare a wrong amount).
TEST(ShortWorkloads, DeclaredWorkFollowsTheScale) {
    const std::map<std::string, double> fullAmount{
        {"Sort", 2},           {"Hash", 1200},          {"Checksum", 256},      {"File Compression", 64},
        {"Text Processing", 24}, {"State Machine Tokenizer", 30}, {"Video Encoding", 200},
        {"Matrix multiply", 0.033554432}, {"Black-Scholes", 10}, {"Mandelbrot", 1.048576},
        {"Photo Filter", 62.91456}, {"MLP Inference", 0.02}, {"Stream copy", 6400}, {"Stream scale", 10240},
        {"Random access", 50}};
    for (const auto& workload : quickWorkloads()) {
        const auto it = fullAmount.find(workload->name());
        if (it == fullAmount.end()) continue;
        const Measurement m = workload->measure();
        ASSERT_GT(m.work, 0) << workload->name();
        const double share = m.amount() / it->second;
        EXPECT_GT(share, 0.5 * quick.fraction) << workload->name();
        EXPECT_LT(share, 2 * quick.fraction) << workload->name();
    }
}

// Each workload measured the way both passes measure it: one sample on one thread,
// one on two threads (spread by the workload itself or run as two copies).
TEST(ShortWorkloads, EveryWorkloadMeasuresOnOneAndOnTwoThreads) {
    Benchmark bench(quickWorkloads(), 2);
    for (const auto& workload : quickWorkloads()) {
        ASSERT_TRUE(workload->validate()) << workload->name();
        for (int threads : {1, 2}) {
            const MeasuredSample s = bench.measureSample(*workload, threads);
            EXPECT_EQ(s.sample.status, WorkloadStatus::success) << workload->name() << " x" << threads;
            EXPECT_GT(s.sample.elapsedSeconds, 0) << workload->name() << " x" << threads;
            EXPECT_TRUE(std::isfinite(s.sample.raw) && s.sample.raw > 0) << workload->name() << " x" << threads;
            EXPECT_GE(s.sample.score, 1) << workload->name() << " x" << threads;
            EXPECT_EQ(s.unit, workload->unit()) << workload->name();
        }
    }
}

// A whole run through the real runner: both passes, re-sampling, breakdowns and totals.
TEST(ShortWorkloads, AWholeRunScoresEveryWorkloadAndCategoryInBothPasses) {
    Benchmark bench(quickWorkloads(), 2);
    std::vector<BenchmarkState> states;
    bench.setStateObserver([&](const BenchmarkState& state) { states.push_back(state); });
    bench.run();
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    for (const auto* pass : {&result->singleCore, &result->multiCore}) {
        ASSERT_EQ(pass->workloads.size(), quickWorkloads().size());
        EXPECT_GT(pass->totalScore, 0);
        for (auto category : allWorkloadCategories) EXPECT_GT(pass->perCategory.at(category), 0);
        for (const auto& w : pass->workloads) {
            EXPECT_EQ(w.status, WorkloadStatus::success) << w.name;
            EXPECT_GE(w.samples.size(), 3u) << w.name;
            EXPECT_GT(w.score, 0) << w.name;
        }
    }
    ASSERT_GE(states.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<BenchmarkState::Completed>(states.back().value));
    const auto* last = std::get_if<BenchmarkState::Running>(&states[states.size() - 2].value);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->phase, BenchmarkPhase::multiCore);
    EXPECT_EQ(last->percent, 1.0);
}

TEST(ShortWorkloads, CooperativeEntriesSpreadOverManyChunks) {
    using C = WorkloadCategory;
    // More chunks than Mandelbrot rows: all rows fall to the last chunk.
    EXPECT_GT(MandelbrotWorkload("Mandelbrot", C::float_, "MPix/s", 3, quick).runCooperative(2000).work, 0);
    const auto bs = BlackScholesWorkload("Black-Scholes", C::float_, "M-op/s", 20, quick).runCooperative(3);
    EXPECT_GT(bs.work, 0);
    EXPECT_EQ(bs.unit, "M-op/s");
    // More Hash chunks than iterations (three at this scale): the extra chunks hash nothing.
    EXPECT_GT(HashWorkload("Hash", C::systemLibrary, "MiB/s", 4500, quick).runCooperative(8).work, 0);
    EXPECT_GT(SortWorkload("Sort", C::integer, "M-op/s", 2.8, quick).runCooperative(3).work, 0);
}
