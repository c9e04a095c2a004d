#include <benchmark/benchmark.h>

#include "MonitorKit/CPUSampler.hpp"
#include "MonitorKit/MemorySampler.hpp"
#include "MonitorKit/NetworkSampler.hpp"
#include "MonitorKit/SystemMonitor.hpp"

using namespace MonitorKit;

// One full tick of the system monitor on this machine: CPU ticks and load, memory,
// interface counters and the path monitor's state, as the loop samples it.
static void BM_SystemMonitorTick(benchmark::State& state) {
    MachineSystemSource source;
    source.startPathObserver();
    auto previous = SystemMonitor::sample(source, {}, std::nullopt).ticks;
    for (auto _ : state) {
        auto tick = SystemMonitor::sample(source, {}, previous);
        benchmark::DoNotOptimize(tick.snapshot);
        previous = std::move(tick.ticks);
    }
    source.stopPathObserver();
}
BENCHMARK(BM_SystemMonitorTick)->Unit(benchmark::kMicrosecond);

static void BM_CPUTicks(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CPUSampler::sampleTicks());
}
BENCHMARK(BM_CPUTicks)->Unit(benchmark::kMicrosecond);

static void BM_Memory(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(MemorySampler::sample());
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMicrosecond);

static void BM_Network(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(NetworkSampler::sample());
}
BENCHMARK(BM_Network)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
