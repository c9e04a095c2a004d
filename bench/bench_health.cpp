// The two pieces of health work that run on every monitoring tick for the life of
// the process: one alert evaluation with every kind switched on, and one append to a
// full ten-minute history.
#include <benchmark/benchmark.h>

#include <HealthKit/AlertEngine.hpp>
#include <HealthKit/HistoryBuffer.hpp>

#include <chrono>

namespace {

using namespace HealthKit;

Moment momentAt(std::chrono::nanoseconds offset) {
    return {MonotonicTime(offset), WallTime(std::chrono::seconds(1'700'000'000)) + offset};
}

void BM_AlertEngineEvaluate(benchmark::State& state) {
    AlertSettings settings;
    for (AlertKind kind : allAlertKinds) settings.enabled[kind] = true;
    AlertEngine engine(settings, 5, 600, 300);
    MetricSnapshot snapshot;
    snapshot.cpuFraction = 0.95;
    snapshot.hottestCelsius = 95;
    snapshot.swapBytes = 5ull << 30;
    snapshot.memoryPressure = MemoryPressureLevel::warning;
    snapshot.systemVolumeFreeFraction = 0.05;
    snapshot.batteryPercent = 15;
    snapshot.onBattery = true;
    snapshot.busiestProcess = MetricSnapshot::ProcessLoad{4242, "cc1plus", 350};
    std::chrono::nanoseconds t{0};
    for (auto _ : state) {
        t += std::chrono::seconds(1);
        benchmark::DoNotOptimize(engine.evaluate(snapshot, momentAt(t)));
    }
}
BENCHMARK(BM_AlertEngineEvaluate);

void BM_HistoryAppend(benchmark::State& state) {
    HistoryBuffer buffer;
    HistorySample sample{WallTime{}, 0.42, 0.61, 71.5, 18.2, 125000, 34000};
    // 0.1 s apart, the buffer is full by age and by count, so every append also trims.
    std::chrono::nanoseconds t{0};
    for (int i = 0; i < HistoryBuffer::defaultMaxCount; ++i) {
        t += std::chrono::milliseconds(100);
        sample.time = momentAt(t).wall;
        buffer.append(sample);
    }
    for (auto _ : state) {
        t += std::chrono::milliseconds(100);
        sample.time = momentAt(t).wall;
        buffer.append(sample);
        benchmark::DoNotOptimize(buffer.count());
    }
}
BENCHMARK(BM_HistoryAppend);

}  // namespace

BENCHMARK_MAIN();
