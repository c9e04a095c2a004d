#include <benchmark/benchmark.h>

#include "RarozuVozuzurEdu/ProcessGrouping.hpp"
#include "RarozuVozuzurEdu/ProcessSampler.hpp"

using namespace RarozuVozuzurEdu;

// One process pass over this machine's /proc in steady state: every pid already
// known, so each process costs its stat, statm and status reads. Every pass is a
// fresh walk, since a sampler never gets its own previous walk again.
static void BM_ProcessPass(benchmark::State& state) {
    ProcessScanner scanner;
    ProcessSampler sampler(scanner);
    sampler.sampleAll();
    std::size_t processes = 0;
    for (auto _ : state) {
        auto readings = sampler.sampleAll();
        processes = readings.size();
        benchmark::DoNotOptimize(readings);
    }
    state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_ProcessPass)->Unit(benchmark::kMillisecond);

// The first pass of a new scanner: the static facts (exe link, cgroup) of every
// process are read too.
static void BM_ProcessPassFirst(benchmark::State& state) {
    for (auto _ : state) {
        ProcessScanner scanner;
        ProcessSampler sampler(scanner);
        benchmark::DoNotOptimize(sampler.sampleAll());
    }
}
BENCHMARK(BM_ProcessPassFirst)->Unit(benchmark::kMillisecond);

// What the sensor monitor does with a pass: fold all readings and keep the top 32
// groups per ranking.
static void BM_ProcessGrouping(benchmark::State& state) {
    ProcessScanner scanner;
    ProcessSampler sampler(scanner);
    auto readings = sampler.sampleAll();
    for (auto _ : state) benchmark::DoNotOptimize(ProcessGrouping::trimmed(ProcessGrouping::fold(readings), 32));
}
BENCHMARK(BM_ProcessGrouping)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
