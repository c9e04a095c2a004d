// The four GPU workloads at their benchmark sizes on the machine's OpenCL
// device, one sample each; the "rate" counter is the workload's raw
// rate in its own unit (GFLOPS, MPix/s, M-int/s). "GPU full run" is a whole
// benchmark through its runner at those sizes (a minute or more on PoCL); the tests
// run the same runner at small sizes. "GPU Matrix Multiply vs CLBlast" sets the
// matrix multiply beside CLBlast's SGEMM of the same size and count on the same
// device and queue, in interleaved rounds (bench/gpu_vs_clpeak.sh runs it, with
// clpeak's peak for scale).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "OpenCLRunner.hpp"

// After the device header, which picks the OpenCL version.
#if ZELKOR_BENCH_CLBLAST
#include <clblast.h>
#endif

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

template <GPUWorkloadResult (OpenCLRunner::*Measure)(GPUWorkloadOutput*) const>
void workload(benchmark::State& state) {
    const auto d = device();
    if (!d) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const OpenCLRunner runner(d);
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

#if ZELKOR_BENCH_CLBLAST
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// CLBlast SGEMM of the workload's size, as many products as it dispatches, in GFLOPS.
double clblastGflops(const ComputeDevice& d, std::uint32_t n, int products, cl_mem a, cl_mem b, cl_mem c) {
    cl_command_queue queue = d.queue();
    auto gemm = [&] {
        return clblast::Gemm<float>(clblast::Layout::kRowMajor, clblast::Transpose::kNo, clblast::Transpose::kNo, n, n,
                                    n, 1.0f, a, 0, n, b, 0, n, 0.0f, c, 0, n, &queue, nullptr);
    };
    if (gemm() != clblast::StatusCode::kSuccess) return 0;  // compiles CLBlast's kernels, untimed
    clFinish(queue);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < products; ++i)
        if (gemm() != clblast::StatusCode::kSuccess) return 0;
    clFinish(queue);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 2.0 * n * n * static_cast<double>(n) * products / seconds / 1e9;
}

void matrixVsClblast(benchmark::State& state) {
    const auto d = device();
    if (!d) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const OpenCLRunner runner(d);
    const std::uint32_t n = runner.sizes().matrixN;
    const std::size_t count = static_cast<std::size_t>(n) * n;
    std::vector<float> host(count, 0.5f);
    ClMem a = d->makeBuffer(count * sizeof(float), host.data());
    ClMem b = d->makeBuffer(count * sizeof(float), host.data());
    ClMem c = d->makeBuffer(count * sizeof(float));
    std::vector<double> ours, peer;
    for (auto _ : state) {
        ours.push_back(runner.measureMatrixMultiply(nullptr).raw);
        peer.push_back(clblastGflops(*d, n, runner.sizes().matrixDispatches, a.get(), b.get(), c.get()));
    }
    state.counters["ours_min"] = *std::min_element(ours.begin(), ours.end());
    state.counters["ours_med"] = median(ours);
    state.counters["clblast_min"] = *std::min_element(peer.begin(), peer.end());
    state.counters["clblast_med"] = median(peer);
    state.counters["ratio_med"] = median(peer) > 0 ? median(ours) / median(peer) : 0;
    state.SetLabel(d->name() + " (" + d->type() + ")");
}
#endif

void fullRun(benchmark::State& state) {
    const auto d = device();
    if (!d) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    std::optional<GPUBenchmarkResult> result;
    for (auto _ : state) {
        GPUBenchmark bench(deviceInfo(*d), openCLWorkloads(d));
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

BENCHMARK(workload<&OpenCLRunner::measureMatrixMultiply>)->Name("GPU Matrix Multiply")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(workload<&OpenCLRunner::measureImageBlur>)->Name("GPU Image Blur")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(workload<&OpenCLRunner::measureNBody>)->Name("GPU N-Body Gravity")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(workload<&OpenCLRunner::measureTextureSampling>)->Name("GPU Texture Sampling")->Iterations(1)->Unit(benchmark::kSecond);
#if ZELKOR_BENCH_CLBLAST
BENCHMARK(matrixVsClblast)->Name("GPU Matrix Multiply vs CLBlast")->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();
#endif
BENCHMARK(fullRun)->Name("GPU full run")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
