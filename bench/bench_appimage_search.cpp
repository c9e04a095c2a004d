// The search of a home for AppImages kept anywhere in it (down to four folder levels,
// hidden folders and links left out, at most 200,000 entries), which every orphan scan,
// every leftover search and the full cleaner's leftovers category run on a worker.
// Over generated homes of 20,000 and 100,000 entries (read whole), one of 400,000 (the
// bound is reached: the search stops and says where), and, with ZELKOR_APPIMAGE_HOME
// set, a real tree named there (read-only). Warm cache: the folders were just listed.
// Goal: the bound's worth of entries in well under a second, so that a scan reached
// through the bound never waits on it for long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "InstalledAppsKit/InstalledCopies.hpp"

namespace fs = std::filesystem;

namespace {

// A home of about `entries` entries: 20 project folders of nested folders, three levels
// of them below each, files at every level (much like a home of source checkouts), and
// one AppImage two folders down. Made once per size, below the system temp folder.
// The homes made, removed with everything in them when the program ends.
struct Made : std::map<std::size_t, fs::path> {
    ~Made() {
        for (const auto& [entries, home] : *this) {
            std::error_code ec;
            fs::remove_all(home, ec);
        }
    }
};

const fs::path& homeOf(std::size_t entries) {
    static Made made;
    if (auto it = made.find(entries); it != made.end()) return it->second;
    std::string pattern = (fs::temp_directory_path() / "zelkor-bench-appimages-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path home = pattern;
    // Each project: 10 folders × 10 folders × 10 files (+ the folders) ≈ 1,111 entries.
    const std::size_t perProject = 1 + 10 + 10 * 10 + 10 * 10 * 10;
    const std::size_t projects = std::max<std::size_t>(1, entries / perProject);
    for (std::size_t p = 0; p < projects; ++p)
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b) {
                const fs::path folder = home / ("src" + std::to_string(p)) / ("m" + std::to_string(a)) /
                                        ("p" + std::to_string(b));
                fs::create_directories(folder);
                for (int f = 0; f < 10; ++f) std::ofstream(folder / ("f" + std::to_string(f) + ".c"));
            }
    fs::create_directories(home / "opt/Far");
    std::ofstream(home / "opt/Far/Far-2.0-x86_64.AppImage") << "not really";
    return made.emplace(entries, home).first->second;
}

void run(benchmark::State& state, const fs::path& home) {
    bool incomplete = false;
    std::size_t found = 0;
    fs::path stoppedIn;
    for (auto _ : state) {
        incomplete = false;
        stoppedIn.clear();
        found = InstalledAppsKit::appImagesBelow({home}, 4, 200'000, incomplete, &stoppedIn).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["cutShort"] = incomplete ? 1 : 0;
    if (incomplete) state.SetLabel("stopped in " + stoppedIn.lexically_relative(home).string());
}

void BM_AppImageSearch(benchmark::State& state) { run(state, homeOf(static_cast<std::size_t>(state.range(0)))); }

void BM_AppImageSearchOfNamedTree(benchmark::State& state) {
    const char* named = std::getenv("ZELKOR_APPIMAGE_HOME");
    if (named == nullptr || *named == '\0') return state.SkipWithError("ZELKOR_APPIMAGE_HOME is not set");
    run(state, named);
}

}  // namespace

BENCHMARK(BM_AppImageSearch)->Arg(20'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_AppImageSearchOfNamedTree)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK_MAIN();
