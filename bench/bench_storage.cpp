#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/VolumesBelow.hpp"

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

// The walk the move to the Trash makes of a folder right before moving it, looking for
// another volume below it: the cost a move adds, beside a full sizing of the same folder.
static void BM_VolumesBelow(benchmark::State& state) {
    const std::string path = sizedPath();
    Platform::VolumesBelow found;
    for (auto _ : state) {
        found = Platform::findVolumesBelow(path);
        benchmark::DoNotOptimize(found);
    }
    state.counters["otherVolume"] = found.otherVolume ? 1 : 0;
    state.SetLabel(path);
}
BENCHMARK(BM_VolumesBelow)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_MAIN();
