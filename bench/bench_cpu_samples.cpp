// Each of the sixteen CPU workloads at its full size, measured as the benchmark's
// two passes measure it: one sample on one thread, one on two threads (spread by
// the workload itself or run as two copies). The counters are the sample's raw rate
// in the workload's unit and its score. A pass of all of them takes minutes; the
// tests run the same code at a hundredth of the work. bench_cpu_runs runs whole
// benchmarks with their re-sampling.
//   bench_cpu_samples --benchmark_filter='Mandelbrot'   one workload
#include <benchmark/benchmark.h>

#include <string>

#include "BenchmarkKit/Benchmark.hpp"

using namespace BenchmarkKit;

namespace {

void sample(benchmark::State& state, const Workload* workload, int threads) {
    if (!workload->validate()) {
        state.SkipWithError("the workload's self-check failed");
        return;
    }
    Benchmark bench(Benchmark::defaultWorkloads(), threads);
    MeasuredSample measured;
    for (auto _ : state) measured = bench.measureSample(*workload, threads);
    if (measured.sample.status != WorkloadStatus::success) {
        state.SkipWithError("the sample failed");
        return;
    }
    state.counters["raw"] = measured.sample.raw;
    state.counters["score"] = static_cast<double>(measured.sample.score);
    state.SetLabel(measured.unit);
}

const bool registered = [] {
    for (const auto& workload : Benchmark::defaultWorkloads())
        for (int threads : {1, 2})
            benchmark::RegisterBenchmark((workload->name() + "/threads:" + std::to_string(threads)).c_str(), sample,
                                         workload.get(), threads)
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
