#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"

using namespace MonitorKit;

// The floor for a pass: list /proc and open and read each process's stat and statm
// through openat on the /proc descriptor, with no parsing at all. Plain C, so the
// comparison shows what the sampler adds on top of the kernel's own work.
static void BM_BareLoop(benchmark::State& state) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        state.SkipWithError("no /proc");
        return;
    }
    const int procFd = dirfd(proc);
    char buffer[4096];
    char path[300];
    long processes = 0;
    for (auto _ : state) {
        processes = 0;
        rewinddir(proc);
        while (struct dirent* entry = readdir(proc)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
            const char* leaves[2] = {"stat", "statm"};
            for (const char* leaf : leaves) {
                snprintf(path, sizeof path, "%s/%s", entry->d_name, leaf);
                const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                while (read(fd, buffer, sizeof buffer) > 0) {
                }
                close(fd);
            }
            ++processes;
        }
        benchmark::DoNotOptimize(buffer);
    }
    closedir(proc);
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["us_per_process"] = benchmark::Counter(
        static_cast<double>(processes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

// One process pass over this machine's /proc in steady state: every pid already
// known, so each process costs its stat and statm reads (and status while the
// machine swaps). Every pass is a fresh walk, since a sampler never gets its own
// previous walk again. Target: at most 1.3 times BM_BareLoop.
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
    state.counters["us_per_process"] = benchmark::Counter(
        static_cast<double>(processes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
