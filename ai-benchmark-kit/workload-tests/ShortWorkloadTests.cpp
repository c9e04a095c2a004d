#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "WorkloadTable.hpp"

using namespace AIBenchmarkKit;

// The benchmark's own nine workloads through the real runner, on the processor and
// on this machine's OpenCL device (PoCL on the processor where no graphics driver
// is installed), at a few iterations each and one take of each call so that the run
// takes seconds. Taking a call again until two takes agree measures nothing more here
// (the repeats are checked on their own, with made-up takes) and, on a busy machine
// whose takes never agree, made the run four times as long. The full counts are
// measured by bench_ai.
namespace {

const bool cacheSet = [] {
    const auto dir = std::filesystem::temp_directory_path() / "zelkor-test-pocl-cache";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return setenv("POCL_CACHE_DIR", dir.c_str(), 0) == 0;
}();

AIWorkloadCounts shortCounts() {
    AIWorkloadCounts counts;
    counts.prefill = {1, 1};
    counts.decode = {1, 4};
    counts.convolution = {1, 2};
    counts.classifier = {1, 1};
    counts.encoder = {1, 1, 1, 0.0};
    counts.takes = 1;
    return counts;
}

void print(const AIWorkloadResult& r) {
    std::printf("%-20s %-4s score %8lld  raw %12.2f %-6s p50 %9.3f ms  [%s]\n", r.name.c_str(), r.computeUnit.c_str(),
                static_cast<long long>(r.score), r.raw, r.unit.c_str(), r.p50Latency, r.backend.c_str());
}

}  // namespace

TEST(AIShortRun, EveryWorkloadScoresThroughTheRealRunner) {
    ASSERT_TRUE(cacheSet);
    const bool hasDevice = GpuBenchmarkKit::ComputeDevice::openDefault() != nullptr;
    auto hooks = AIBenchmark::liveHooks();
    hooks.workloadTable = [] { return aiWorkloadTable(shortCounts()); };
    AIBenchmark bench(hooks);
    std::vector<AIBenchmarkState> states;
    bench.setStateObserver([&](const AIBenchmarkState& s) { states.push_back(s); });
    bench.run();

    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    const auto labels = AIBenchmark::defaultWorkloadTable();
    ASSERT_EQ(result->workloads.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const AIWorkloadResult& w = result->workloads[i];
        print(w);
        EXPECT_EQ(w.name, labels[i].label);
        EXPECT_EQ(w.samples.size(), 3u) << w.name;
        if (w.computeUnit == "GPU" && !hasDevice) {
            EXPECT_EQ(w.score, 0) << w.name << ": no OpenCL device, nothing may be measured under its name";
            continue;
        }
        EXPECT_EQ(w.status, BenchmarkKit::WorkloadStatus::success) << w.name;
        EXPECT_GT(w.score, 0) << w.name;
        EXPECT_GT(w.raw, 0) << w.name;
        EXPECT_GT(w.p50Latency, 0) << w.name;
        EXPECT_LE(w.p50Latency, w.p95Latency) << w.name;
        EXPECT_FALSE(w.backend.empty()) << w.name;
    }
    if (hasDevice) {
        EXPECT_TRUE(result->isComplete());
        EXPECT_GT(result->totalScore, 0);
        EXPECT_GT(result->gpuScore, 0);
    }
    EXPECT_GT(result->cpuScore, 0);
    EXPECT_GT(result->aneScore, 0);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), (AIBenchmarkState{AIBenchmarkState::Running{"LLM Prefill", 0}}));
    EXPECT_EQ(states[states.size() - 2], (AIBenchmarkState{AIBenchmarkState::Running{"Estimating", 0.9}}));
    EXPECT_EQ(states.back(), (AIBenchmarkState{AIBenchmarkState::Completed{*result}}));
}
