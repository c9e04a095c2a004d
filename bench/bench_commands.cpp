// A benchmark of CommandRunner against raw pipes and spawns: those calls are its subject.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CommandKit/CommandRunner.hpp"

extern char** environ;

using namespace CommandKit;

namespace {

constexpr const char* eightMiB = "8388608";

// The least a caller could do: spawn, optionally read standard output to the end
// with blocking reads, wait.
std::string bareSpawn(const std::vector<const char*>& argv, bool readOutput) {
    int ends[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (readOutput) {
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    }
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::string out;
    if (readOutput) {
        ::close(ends[1]);
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
            if (n <= 0) break;
            out.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(ends[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

void BM_BareSpawnTrue(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bareSpawn({"/bin/true"}, false));
}
BENCHMARK(BM_BareSpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RunnerTrue(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CommandRunner::run("/bin/true", {}));
}
BENCHMARK(BM_RunnerTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareRead8MiB(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = bareSpawn({"/usr/bin/head", "-c", eightMiB, "/dev/zero"}, true).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BareRead8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Runner8MiB(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) bytes = CommandRunner::run("/usr/bin/head", {"-c", eightMiB, "/dev/zero"}).stdoutText.size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Runner8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two side by side, alternating in one loop so that both see the same load on
// a busy machine: the counters give each one's mean and the runner's ratio to the bare
// spawn.
template <typename Bare, typename Runner>
void alternate(benchmark::State& state, Bare bare, Runner runner) {
    using Clock = std::chrono::steady_clock;
    double bareSeconds = 0;
    double runnerSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bare();
        bareSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        runner();
        runnerSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    state.counters["runner_ms"] = runnerSeconds / n * 1e3;
    state.counters["ratio"] = bareSeconds > 0 ? runnerSeconds / bareSeconds : 0;
}

void BM_TrueSideBySide(benchmark::State& state) {
    alternate(
        state, [] { benchmark::DoNotOptimize(bareSpawn({"/bin/true"}, false)); },
        [] { benchmark::DoNotOptimize(CommandRunner::run("/bin/true", {})); });
}
BENCHMARK(BM_TrueSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Read8MiBSideBySide(benchmark::State& state) {
    alternate(
        state, [] { benchmark::DoNotOptimize(bareSpawn({"/usr/bin/head", "-c", eightMiB, "/dev/zero"}, true)); },
        [] { benchmark::DoNotOptimize(CommandRunner::run("/usr/bin/head", {"-c", eightMiB, "/dev/zero"})); });
}
BENCHMARK(BM_Read8MiBSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A short asynchronous run while as many long ones as there are processors are in
// flight: its time is how long a quick command waits behind the slow ones.
void BM_ShortRunAsyncBesideLongOnes(benchmark::State& state) {
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::future<CommandResult>> longOnes;
    for (unsigned i = 0; i < processors; ++i) longOnes.push_back(CommandRunner::runAsync("/bin/sleep", {"60"}, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CommandRunner::runAsync("/bin/true", {}).get());
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["long_in_flight"] = static_cast<double>(processors);
    for (auto& run : longOnes) run.wait();
}
BENCHMARK(BM_ShortRunAsyncBesideLongOnes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
