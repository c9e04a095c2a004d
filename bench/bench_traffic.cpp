#include <benchmark/benchmark.h>

#include "CommandKit/CommandRunner.hpp"
#include "MonitorKit/ProcessTraffic.hpp"

using namespace MonitorKit;

// One per-process traffic sample of this machine: TCP counters over netlink, the
// descriptor scan of /proc and the rate step.
static void BM_TrafficSample(benchmark::State& state) {
    TrafficSampler sampler;
    std::size_t rows = 0;
    for (auto _ : state) rows = sampler.sample({}).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_TrafficSample)->Unit(benchmark::kMillisecond);

// The system's own view of the same figures, in the same run: ss with socket
// counters and owning processes.
static void BM_SsTinp(benchmark::State& state) {
    for (auto _ : state) {
        auto result = CommandKit::CommandRunner::run("/usr/bin/ss", {"-tinpH"}, 10);
        if (result.exitCode != 0) {
            state.SkipWithError("ss failed");
            return;
        }
        benchmark::DoNotOptimize(result.stdoutText.size());
    }
}
BENCHMARK(BM_SsTinp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
