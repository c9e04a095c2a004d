// The four GPU workloads at their benchmark sizes on the machine's OpenCL
// device, one sample each; the "rate" counter is the workload's raw
// rate in its own unit (GFLOPS, MPix/s, M-int/s). "GPU full run" is a whole
// benchmark through its runner at those sizes (a minute or more on PoCL); the tests
// run the same runner at small sizes. bench/gpu_vs_clpeak.sh sets the matrix
// multiply beside clpeak's single-precision peak on the same device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "MetalRunner.hpp"

using namespace GpuBenchmarkKit;

namespace {

std::shared_ptr<ComputeDevice> device() {
    static const std::shared_ptr<ComputeDevice> opened = [] {
        const auto cache = std::filesystem::temp_directory_path() / "zelkor-bench-pocl-cache";
        std::filesystem::create_directories(cache);
        setenv("POCL_CACHE_DIR", cache.c_str(), 0);
        auto d = ComputeDevice::openDefault();
        if (d) std::fprintf(stderr, "device: %s (%s)\n", d->name().c_str(), d->type().c_str());
        return d;
    }();
    return opened;
}

template <GPUWorkloadResult (MetalRunner::*Measure)(GPUWorkloadOutput*) const>
void workload(benchmark::State& state) {
    const auto d = device();
    if (!d) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const MetalRunner runner(d);
    double rate = 0;
    for (auto _ : state) {
        const auto sample = (runner.*Measure)(nullptr);
        if (sample.score == 0) {
            state.SkipWithError("the sample failed");
            return;
        }
        rate = sample.raw;
    }
    state.counters["rate"] = rate;
}

void fullRun(benchmark::State& state) {
    const auto d = device();
    if (!d) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    std::optional<GPUBenchmarkResult> result;
    for (auto _ : state) {
        GPUBenchmark bench(deviceInfo(*d), metalWorkloads(d));
        bench.run();
        result = bench.lastResult();
    }
    if (!result || !result->failedWorkloadNames.empty()) {
        state.SkipWithError("the run did not complete with every workload");
        return;
    }
    state.counters["total"] = static_cast<double>(result->totalScore);
    for (const auto& w : result->workloads) state.counters[w.name] = static_cast<double>(w.score);
}

}  // namespace

BENCHMARK(workload<&MetalRunner::measureMatrixMultiply>)->Name("GPU Matrix Multiply")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(workload<&MetalRunner::measureImageBlur>)->Name("GPU Image Blur")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(workload<&MetalRunner::measureNBody>)->Name("GPU N-Body Gravity")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(workload<&MetalRunner::measureTextureSampling>)->Name("GPU Texture Sampling")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(fullRun)->Name("GPU full run")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
