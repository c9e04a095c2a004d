#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "FullCleanerKit/FullCleaner.hpp"
#include "Platform/ManualExecutor.hpp"
#include "Platform/WorkerPool.hpp"
#include "Platform/Xdg.hpp"

using namespace FullCleanerKit;

// One full scan of the user's real home folder, read-only: the engine as the app runs
// it, with this thread standing in for the GUI thread.
static void scanOnce(FullCleaner& engine, Platform::ManualExecutor& owner) {
    bool done = false;
    engine.scan(allFullCleanCategories(), [&] { done = true; });
    while (!done) {
        if (!owner.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

static void BM_FullCleanScanOfHome(benchmark::State& state) {
    Platform::ManualExecutor owner;
    FullCleaner engine(owner, Platform::WorkerPool::shared());
    engine.setHomeURL(Platform::Xdg::homeDir());
    for (auto _ : state) scanOnce(engine, owner);
    state.counters["items"] = 0;
    for (const auto& r : engine.results()) state.counters["items"] += static_cast<double>(r.itemCount());
    state.counters["bytes"] = static_cast<double>(engine.totalCleanable());
}
BENCHMARK(BM_FullCleanScanOfHome)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

int main(int argc, char** argv) {
    {
        Platform::ManualExecutor owner;
        FullCleaner engine(owner, Platform::WorkerPool::shared());
        engine.setHomeURL(Platform::Xdg::homeDir());
        const auto start = std::chrono::steady_clock::now();
        scanOnce(engine, owner);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("Live scan of %s (read-only) in %.1f ms\n", Platform::Xdg::homeDir().c_str(), ms);
        for (FullCleanCategory c : allFullCleanCategories()) {
            const FullCleanScanResult* found = nullptr;
            for (const auto& r : engine.results())
                if (r.category == c) found = &r;
            std::printf("  %-30s %4zu items  %s\n", std::string(displayName(c)).c_str(),
                        found ? found->itemCount() : 0, fileByteCount(found ? found->totalSize() : 0).c_str());
            if (found)
                for (const auto& item : found->items)
                    std::printf("      %s%s  %s\n", item.isRecommended ? "* " : "  ", item.url.c_str(),
                                item.formattedSize().c_str());
        }
        std::fflush(stdout);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
