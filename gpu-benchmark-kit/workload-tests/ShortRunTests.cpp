/*
 * Runs the complete benchmark once at reduced sizes on whatever OpenCL device the machine offers,
 * then checks progress, scores and samples and prints the figures. The cache folder is set first,
 * then the device is opened and the observer attached, and then the run starts. The checks ask for
 * success and positive values, not for a certain speed, so slow machines pass too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "OpenCLRunner.hpp"

using namespace GpuBenchmarkKit;

namespace {

/// The benchmark's four workloads with every dimension and repeat count cut, but
/// each still many work-groups wide, so that a whole run takes seconds even on
/// PoCL. bench_gpu measures the full sizes.
GPUWorkloadSizes shortSizes() {
    GPUWorkloadSizes s;
    s.matrixN = 256;
    s.matrixWarmup = 1;
    s.matrixDispatches = 2;
    s.blurWidth = 512;
    s.blurHeight = 512;
    s.blurWarmupPairs = 1;
    s.blurPairs = 2;
    s.bodies = 2048;
    s.nbodyWarmupSteps = 1;
    s.nbodySteps = 2;
    s.textureSize = 512;
    s.textureWarmupDraws = 1;
    s.textureDraws = 3;
    return s;
}

}  // namespace

// The whole benchmark through the real runner on this machine's device.
TEST(GPUBenchmarkShortRun, CompletesWithEveryWorkloadMeasured) {
    const auto cache = std::filesystem::temp_directory_path() / "zelkor-test-pocl-cache";
    std::filesystem::create_directories(cache);
    // Set before the device is opened, so that PoCL finds it on first use. The 0 keeps a folder
    // the caller has already chosen.
    setenv("POCL_CACHE_DIR", cache.c_str(), 0);

    auto device = ComputeDevice::openDefault();
    ASSERT_TRUE(device) << "no OpenCL device: install pocl-opencl-icd";
    GPUBenchmark bench(deviceInfo(*device), openCLWorkloads(device, shortSizes()));
    std::vector<double> percents;
    // Attached before run, or the first progress value would be missed. It writes to the local
    // percents by reference.
    bench.setStateObserver([&](const GPUBenchmarkState& s) {
        // The pointer is null for states other than Running, so those add nothing to the list.
        if (const auto* r = s.as<GPUBenchmarkState::Running>()) percents.push_back(r->percent);
    });
    bench.run();
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    // Progress is reported as a workload starts: finished ones divided by four. No 1.0 follows, as
    // completion is a state of its own. Quarters are exact in binary, so plain equality works.
    EXPECT_EQ(percents, (std::vector<double>{0, 0.25, 0.5, 0.75}));
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    EXPECT_GT(result->totalScore, 0);
    EXPECT_EQ(result->deviceName, device->name());
    ASSERT_EQ(result->workloads.size(), 4u);
    std::printf("device: %s (%s)\n", result->deviceName.c_str(), result->deviceType.c_str());
    for (const auto& w : result->workloads) {
        EXPECT_EQ(w.status, BenchmarkKit::WorkloadStatus::success) << w.name;
        EXPECT_GT(w.raw, 0) << w.name;
        EXPECT_EQ(w.samples.size(), 3u) << w.name;
        for (const auto& s : w.samples) EXPECT_EQ(s.elapsedSeconds, 0);
        // The cast matches %lld, because the type behind a 64-bit integer differs between
        // platforms.
        std::printf("%-22s score %6lld  %10.2f %s  cv %.3f\n", w.name.c_str(), static_cast<long long>(w.score), w.raw,
                    w.unit.c_str(), w.sampleCV);
    }
    if (!result->ranOnGPU()) {
        EXPECT_FALSE(result->isOfficial());
    }
}
