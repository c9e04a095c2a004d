/*
 * Measures the full cleaner's scan, either inside Google Benchmark or as a one-off printed report.
 * With `--sweep <home>` or `--kept <home>`, main runs a single pass over the given home and exits;
 * otherwise it prints one live scan and then runs the benchmark. The engine reports completion
 * through a ManualExecutor, so the thread that starts a scan must keep running that executor's
 * tasks until the callback fires.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "BaseKit/ManualExecutor.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "FullCleanerKit/FullCleaner.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/Xdg.hpp"

using namespace FullCleanerKit;

// One full scan of the user's real home folder, read-only: the engine as the app runs
// it, with this thread standing in for the GUI thread.
static void scanOnce(FullCleaner& engine, BaseKit::ManualExecutor& owner) {
    // The callback holds a reference to this local, so the function must not return before the
    // callback has run; the loop below guarantees that.
    bool done = false;
    engine.scan(allFullCleanCategories(), [&] { done = true; });
    while (!done) {
        // Sleeps only when no task was waiting, which avoids a busy spin but can add a millisecond
        // or so to the measured time.
        if (!owner.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

static void BM_FullCleanScanOfHome(benchmark::State& state) {
    BaseKit::ManualExecutor owner;
    FullCleaner engine(owner, BaseKit::WorkerPool::shared());
    engine.setHomeURL(Platform::Xdg::homeDir());
    for (auto _ : state) scanOnce(engine, owner);
    // Creates the counter even when there are no results, so the report still shows 0.
    state.counters["items"] = 0;
    for (const auto& r : engine.results()) state.counters["items"] += static_cast<double>(r.itemCount());
    state.counters["bytes"] = static_cast<double>(engine.totalCleanable());
}
// The scan works on pool threads while this one mostly sleeps, so its own CPU time would say
// little: wall time drives the iterations, and CPU time is taken for the whole process.
BENCHMARK(BM_FullCleanScanOfHome)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// One sweep of the caches category of `home` (its default XDG layout), as the engine's
// worker runs it: the walk that judges each child sizes it too. Prints the wall time,
// and each item with ZELKOR_SWEEP_LIST set.
static int sweepOnce(const char* home) {
    const FullCleanScanner scanner(Platform::HomeLayout(home), 7, ScannerEnvironment{});
    const auto start = std::chrono::steady_clock::now();
    const auto items = scanner.scan(FullCleanCategory::userSystemCaches);
    // Taken before the summing and printing, so the figure covers the scan alone.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::int64_t bytes = 0;
    for (const auto& item : items) bytes += item.sizeBytes;
    std::printf("sweep %.1f ms  %zu items  %lld bytes\n", ms, items.size(), static_cast<long long>(bytes));
    // Only the variable's presence counts: even a value of 0 turns the list on.
    if (std::getenv("ZELKOR_SWEEP_LIST"))
        for (const auto& item : items)
            std::printf("  %12lld  %s\n", static_cast<long long>(item.sizeBytes), item.url.c_str());
    return 0;
}

// What the content rule keeps below each child of the cache folder, with its kind.
static int keptBelow(const char* home) {
    const Platform::HomeLayout layout(home);
    const KeptUserData kept(layout);
    // Direct children only, in no particular order; the iterator does not descend.
    for (const auto& child : std::filesystem::directory_iterator(layout.bases().cacheHome)) {
        const Survey survey = kept.survey(child.path());
        std::printf("%s: %zu kept, %lld bytes\n", child.path().c_str(), survey.kept.size(),
                    static_cast<long long>(survey.usage.bytes));
        for (const Finding& f : survey.kept) std::printf("  %d %s\n", static_cast<int>(f.kind), f.path.c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--sweep") return sweepOnce(argv[2]);
    if (argc == 3 && std::string_view(argv[1]) == "--kept") return keptBelow(argv[2]);
    {
        // The block destroys this engine and its executor before the benchmark builds its own.
        BaseKit::ManualExecutor owner;
        FullCleaner engine(owner, BaseKit::WorkerPool::shared());
        engine.setHomeURL(Platform::Xdg::homeDir());
        const auto start = std::chrono::steady_clock::now();
        scanOnce(engine, owner);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("Live scan of %s (read-only) in %.1f ms\n", Platform::Xdg::homeDir().c_str(), ms);
        for (FullCleanCategory c : allFullCleanCategories()) {
            // Stays null for a category with no result, which then prints as 0 items.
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
        // Pushes the report out before the benchmark's output, even when stdout is a fully
        // buffered pipe.
        std::fflush(stdout);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
