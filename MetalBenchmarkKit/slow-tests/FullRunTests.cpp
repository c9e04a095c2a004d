/*
 * Runs the GPU benchmark once from start to finish, checks its progress reports and result, and
 * prints the scores. The environment variables are set before the benchmark object exists, so that
 * the OpenCL runtime can find them when it starts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "MetalBenchmarkKit/GPUBenchmark.hpp"

using namespace MetalBenchmarkKit;

// The whole benchmark at its real sizes on this machine's device.
TEST(GPUBenchmarkFullRun, CompletesWithEveryWorkloadMeasured) {
    const auto cache = std::filesystem::temp_directory_path() / "zelkor-test-pocl-cache";
    std::filesystem::create_directories(cache);
    // The last argument 0 keeps a value that the caller's environment already has.
    setenv("POCL_CACHE_DIR", cache.c_str(), 0);
    // PoCL on a shared machine: half the processors are enough to finish in time.
    setenv("POCL_MAX_PTHREAD_COUNT", "4", 0);

    GPUBenchmark bench;
    ASSERT_TRUE(bench.isAvailable()) << "no OpenCL device: install pocl-opencl-icd";
    std::vector<double> percents;
    // The lambda writes to percents by reference, so the vector has to exist before run().
    bench.setStateObserver([&](const GPUBenchmarkState& s) {
        if (const auto* r = s.as<GPUBenchmarkState::Running>()) percents.push_back(r->percent);
    });
    bench.run();
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    // Four workloads give steps of 1/4. Quarters are exact in binary, so comparing doubles for
    // equality works.
    EXPECT_EQ(percents, (std::vector<double>{0, 0.25, 0.5, 0.75}));
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    EXPECT_GT(result->totalScore, 0);
    ASSERT_EQ(result->workloads.size(), 4u);
    std::printf("device: %s (%s)\n", result->deviceName.c_str(), result->deviceType.c_str());
    for (const auto& w : result->workloads) {
        EXPECT_EQ(w.samples.size(), 3u);
        for (const auto& s : w.samples) EXPECT_EQ(s.elapsedSeconds, 0);
        std::printf("%-22s score %6lld  %10.2f %s  cv %.3f\n", w.name.c_str(), static_cast<long long>(w.score), w.raw,
                    w.unit.c_str(), w.sampleCV);
    }
    std::printf("total %lld, official %s\n", static_cast<long long>(result->totalScore),
                result->isOfficial() ? "yes" : "no");
    // Checked in one direction only: a run off the GPU must not be official, while a GPU run may
    // be either.
    if (!result->ranOnGPU()) {
        EXPECT_FALSE(result->isOfficial());
    }
}
