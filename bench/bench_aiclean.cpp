/*
 * Times two scan engines over the real home folder and prints what each one finds. main first runs
 * each engine once through listLive, then hands over to the registered benchmarks. Both paths go
 * through scanOnce, which starts a scan and drains the executor on the calling thread until the
 * completion callback fires.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "AICleanKit/AICleaner.hpp"
#include "AICleanKit/AIModelSlimmer.hpp"
#include "BaseKit/ManualExecutor.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "Platform/Xdg.hpp"

using namespace AICleanKit;

// Scans of the user's real home folder, read-only: the engines as the app runs them,
// with this thread standing in for the GUI thread.
template <typename Engine>
static void scanOnce(Engine& engine, BaseKit::ManualExecutor& owner) {
    // A plain bool is enough only while the engine delivers its completion through owner, hence on
    // this thread.
    bool done = false;
    engine.scan([&] { done = true; });
    while (!done) {
        // Sleeps only when nothing was queued, so a measured scan can include about a millisecond
        // of idle waiting.
        if (!owner.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

static void BM_AICleanScanOfHome(benchmark::State& state) {
    // Declared before the engine so that it is destroyed after it, since the engine is built on
    // it.
    BaseKit::ManualExecutor owner;
    AICleaner engine(owner, BaseKit::WorkerPool::shared());
    engine.setHomeURL(Platform::Xdg::homeDir());
    for (auto _ : state) scanOnce(engine, owner);
    state.counters["bytes"] = static_cast<double>(engine.totalCleanable());
}
// Wall time, because CPU time of this thread would miss work done on the pool.
BENCHMARK(BM_AICleanScanOfHome)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ModelSlimScanOfHome(benchmark::State& state) {
    BaseKit::ManualExecutor owner;
    AIModelSlimmer engine(owner, BaseKit::WorkerPool::shared());
    engine.setHomeURL(Platform::Xdg::homeDir());
    for (auto _ : state) scanOnce(engine, owner);
    state.counters["bytes"] = static_cast<double>(engine.totalReclaimable());
}
BENCHMARK(BM_ModelSlimScanOfHome)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename Engine>
static void listLive(const char* title) {
    BaseKit::ManualExecutor owner;
    Engine engine(owner, BaseKit::WorkerPool::shared());
    engine.setHomeURL(Platform::Xdg::homeDir());
    const auto start = std::chrono::steady_clock::now();
    scanOnce(engine, owner);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s of %s (read-only) in %.1f ms\n", title, Platform::Xdg::homeDir().c_str(), ms);
    for (const auto& group : engine.groups()) {
        std::printf("  %-20s %4zu items  %s\n", group.tool.c_str(), group.items.size(),
                    FullCleanerKit::fileByteCount(group.totalSize()).c_str());
        for (const auto& item : group.items)
            std::printf("      %s%s  %s\n", item.isRecommended ? "* " : "  ", item.url.c_str(),
                        item.formattedSize().c_str());
    }
}

int main(int argc, char** argv) {
    listLive<AICleaner>("AI tool cache scan");
    listLive<AIModelSlimmer>("Model-weight scan");
    std::fflush(stdout);
    // Runs after the listings, so they print whatever benchmark filter is given, and their scans
    // may already have warmed the file cache.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
