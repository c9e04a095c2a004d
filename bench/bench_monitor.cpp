#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "MonitorKit/CPUSampler.hpp"
#include "MonitorKit/IOReportANESampler.hpp"
#include "MonitorKit/MemorySampler.hpp"
#include "MonitorKit/NetworkSampler.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/SensorSampler.hpp"
#include "MonitorKit/SystemFacts.hpp"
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

// One pass of the sensor monitor as the tray runs it: the controller (fans,
// temperatures, power), the GPU and the accelerator with its power provider, no
// processes.
static void BM_SensorMonitorTick(benchmark::State& state) {
    MachineSensorSource source;
    const auto ane = IOReportANESampler::provider();
    benchmark::DoNotOptimize(SensorMonitor::sample(source, false, 15, {}, ane));
    for (auto _ : state) benchmark::DoNotOptimize(SensorMonitor::sample(source, false, 15, {}, ane));
}
BENCHMARK(BM_SensorMonitorTick)->Unit(benchmark::kMicrosecond);

static void BM_SensorController(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SensorSampler::sample());
}
BENCHMARK(BM_SensorController)->Unit(benchmark::kMicrosecond);

// The same passes as the tray runs them: after a pause, with whatever the machine
// did meanwhile in the caches. Each iteration's time is the pass's own CPU time
// (the thread's CPU clock), not the wall time, so the machine's load does not count.
static double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

static void BM_SystemMonitorTickAfterPause(benchmark::State& state) {
    MachineSystemSource source;
    source.startPathObserver();
    auto previous = SystemMonitor::sample(source, {}, std::nullopt).ticks;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double start = threadSeconds();
        auto tick = SystemMonitor::sample(source, {}, previous);
        state.SetIterationTime(threadSeconds() - start);
        benchmark::DoNotOptimize(tick.snapshot);
        previous = std::move(tick.ticks);
    }
    source.stopPathObserver();
}
BENCHMARK(BM_SystemMonitorTickAfterPause)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

static void BM_SensorMonitorTickAfterPause(benchmark::State& state) {
    MachineSensorSource source;
    const auto ane = IOReportANESampler::provider();
    benchmark::DoNotOptimize(SensorMonitor::sample(source, false, 15, {}, ane));
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const double start = threadSeconds();
        auto snapshot = SensorMonitor::sample(source, false, 15, {}, ane);
        state.SetIterationTime(threadSeconds() - start);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_SensorMonitorTickAfterPause)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// The facts the tray reads beside each system sample (swap in use, memory pressure),
// as MonitoringCenter::readSampleFacts reads them.
static void BM_SampleFacts(benchmark::State& state) {
    static const Platform::SystemRoots machine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SystemFacts::swapUsedBytes(machine));
        benchmark::DoNotOptimize(SystemFacts::memoryPressureRaw());
    }
}
BENCHMARK(BM_SampleFacts)->Unit(benchmark::kMicrosecond);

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
