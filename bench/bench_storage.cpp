#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"

using namespace DiskAnalyzerKit;

// The folder to size; /usr unless ZELKOR_BENCH_SIZE_PATH names another.
static std::string sizedPath() {
    const char* path = std::getenv("ZELKOR_BENCH_SIZE_PATH");
    return path != nullptr && path[0] == '/' ? path : "/usr";
}

// One full sizing of the folder as the cleaners and the explorer ask for it. Wall time
// and the whole process's CPU time (all sizing threads) are reported.
static void BM_MeasureTree(benchmark::State& state) {
    const bool parallel = state.range(0) != 0;
    const std::string path = sizedPath();
    FastDiskUsage::Usage usage;
    for (auto _ : state) {
        usage = FastDiskUsage::measure(path, parallel);
        benchmark::DoNotOptimize(usage);
    }
    state.counters["bytes"] = static_cast<double>(usage.bytes);
    state.counters["files"] = static_cast<double>(usage.files);
    state.SetLabel(path);
}
BENCHMARK(BM_MeasureTree)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("parallel")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_MAIN();
