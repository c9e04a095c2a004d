#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessUsage.hpp"

using namespace MonitorKit;

// A pass the plain way, with no parsing at all: list /proc and open, read and close
// each process's stat and statm through openat on the /proc descriptor. Plain C, so
// the comparison shows what the sampler adds to, or saves from, the kernel's work
// (the sampler keeps those files open from one pass to the next).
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
// known, so each process costs a read of its kept stat and statm (and status while
// the machine swaps). Every pass is a fresh walk, since a sampler never gets its own
// previous walk again. Target: at most BM_BareLoop.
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

namespace {

// A sensor source that only lists processes, so that a tick measures the process
// part of SensorMonitor::sample (readings, folding, trimming) and nothing else.
class ProcessesOnly : public SensorMonitorSource {
  public:
    SensorSnapshot sampleSMC() override { return {}; }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }
};

class ScannerSource final : public ProcessesOnly {
  public:
    std::vector<ProcessReading> sampleProcesses() override { return m_sampler.sampleAll(); }

  private:
    ProcessScanner m_scanner;
    ProcessSampler m_sampler{m_scanner};
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same readings done the simplest way: every tick lists /proc with
// std::filesystem and reads each process's stat, statm, exe link and cgroup by
// path through iostreams, keeping only the previous CPU times.
class SimplestSource final : public ProcessesOnly {
  public:
    std::vector<ProcessReading> sampleProcesses() override {
        const auto now = std::chrono::steady_clock::now();
        const double hz = static_cast<double>(Platform::clockTicksPerSecond());
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        std::map<int, std::pair<std::uint64_t, std::uint64_t>> cpu;
        std::vector<ProcessReading> readings;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename();
            if (name.empty() || name[0] < '1' || name[0] > '9') continue;
            const int pid = std::atoi(name.c_str());
            auto usage = Platform::parseProcessUsageStat(slurp(entry.path() / "stat"));
            if (!usage) continue;
            std::istringstream statm(slurp(entry.path() / "statm"));
            std::uint64_t size = 0, resident = 0, shared = 0;
            statm >> size >> resident >> shared;
            const auto identity = Platform::readProcessIdentity(pid, usage->comm);
            double share = 0;
            if (auto before = m_cpu.find(pid); before != m_cpu.end() && before->second.second == usage->startTicks) {
                const double wall = std::chrono::duration<double>(now - m_time).count();
                share = wall > 0 ? static_cast<double>(usage->cpuTicks - before->second.first) / hz / wall : 0;
            }
            cpu[pid] = {usage->cpuTicks, usage->startTicks};
            readings.push_back(ProcessReading::make(pid, identity.name, share, resident * page,
                                                    (resident > shared ? resident - shared : 0) * page, identity.path,
                                                    identity.applicationId));
        }
        m_cpu = std::move(cpu);
        m_time = now;
        std::stable_sort(readings.begin(), readings.end(), [](const ProcessReading& a, const ProcessReading& b) {
            if (a.cpuFraction != b.cpuFraction) return a.cpuFraction > b.cpuFraction;
            return a.footprintBytes > b.footprintBytes;
        });
        return readings;
    }

  private:
    std::map<int, std::pair<std::uint64_t, std::uint64_t>> m_cpu;
    std::chrono::steady_clock::time_point m_time;
};

// One tick of the sensor monitor's process sampling on this machine's /proc, as
// the application runs it (15 top processes, groups trimmed). Argument: the pause
// between ticks in milliseconds, outside the timing. With 0 the ticks run back to
// back on warm caches; the application ticks once a second, when the kernel's and
// the CPU's caches have cooled, so the paused runs are the figure to compare.
template <class Source>
void processTick(benchmark::State& state) {
    Source source;
    SensorMonitor::sample(source, true, 15, nullptr, nullptr);
    const auto pause = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        auto snapshot = SensorMonitor::sample(source, true, 15, nullptr, nullptr);
        benchmark::DoNotOptimize(snapshot);
        if (pause.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(pause);
            state.ResumeTiming();
        }
    }
    state.counters["processes"] = static_cast<double>(Platform::listProcessIds().size());
}

}  // namespace

static void BM_SensorProcessTick(benchmark::State& state) { processTick<ScannerSource>(state); }
BENCHMARK(BM_SensorProcessTick)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorProcessTick)->Arg(250)->Iterations(24)->Unit(benchmark::kMillisecond);

static void BM_SimplestProcessTick(benchmark::State& state) { processTick<SimplestSource>(state); }
BENCHMARK(BM_SimplestProcessTick)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplestProcessTick)->Arg(250)->Iterations(24)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
