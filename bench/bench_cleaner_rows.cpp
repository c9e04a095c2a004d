// The full-clean screen's tick on the GUI thread with 3,000 item rows and a never-clean
// list of 24 entries (some reached through links): one selection change flips the ticks
// of the rows (the rows themselves are built on a worker), then the view reads each
// row's tick, which must have followed. The items the list hides are counted, so a build
// that stopped hiding them shows. Goal: under 5 ms per tick. Also the never-clean check
// of the 3,000 items as a build makes it, and the check that looks at the disk, once
// per row, for comparison. And the rescan as the GUI thread lives it, with a never-clean
// list of 3,000 existing folders and 300 cache folders: the longest time the thread is
// held at once between the press of "重新扫描" and the rows being current again, timed
// by the gaps between the ticks of a 1 ms timer on it. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "CleanerWhitelist.hpp"
#include "FullCleanScreenModel.hpp"
#include "HistoryStore.hpp"
#include "ProStorageStore.hpp"
#include "ResolvedItemPaths.hpp"

#include <FullCleanerKit/FullCleaner.hpp>
#include <Platform/UserDefaults.hpp>

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

constexpr int items = 3000;

struct Screen {
    QTemporaryDir dir;
    fs::path home = fs::path(dir.path().toStdString()) / "home";
    Platform::UserDefaults defaults{fs::path(dir.path().toStdString()) / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    std::unique_ptr<ProStorageStore> store;
    std::unique_ptr<FullCleanScreenModel> model;

    // `folders` cache folders; a never-clean list of 24 entries (8 of them links to listed
    // folders) and `listedFolders` existing folders elsewhere.
    explicit Screen(int folders = items, int listedFolders = 0, int yarnPackages = 0) {
        // A yarn cache of that many packages with one file its tool never makes there.
        for (int i = 0; i < yarnPackages; ++i) {
            const fs::path package = home / ".cache/yarn/v6" / ("npm-pkg" + std::to_string(i) + "-1.0.0-integrity");
            fs::create_directories(package / "node_modules/pkg");
            std::ofstream(package / "node_modules/pkg/index.js") << "module.exports = 1;\n";
        }
        if (yarnPackages > 0) std::ofstream(home / ".cache/yarn/v6/todo-for-release.txt") << "ship it\n";
        for (int i = 0; i < listedFolders; ++i) {
            fs::create_directories(home / "Projects" / ("keep-" + std::to_string(i)) / "build");
            whitelist.add(home / "Projects" / ("keep-" + std::to_string(i)) / "build");
        }
        for (int i = 0; i < folders; ++i) {
            const fs::path folder = home / ".cache" / ("app-" + std::to_string(i));
            fs::create_directories(folder);
            std::ofstream(folder / "blob") << std::string(100 + i, 'x');
        }
        fs::create_directories(home / "elsewhere");
        for (int i = 0; i < 8; ++i) {
            fs::create_directory_symlink(home / ".cache" / ("app-" + std::to_string(i * 7)),
                                         home / "elsewhere" / ("link-" + std::to_string(i)));
            whitelist.add(home / "elsewhere" / ("link-" + std::to_string(i)));
        }
        for (int i = 0; i < 16; ++i) whitelist.add(home / ".cache" / ("kept-" + std::to_string(i)));
        StorageStoreSeams seams;
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.watch = [](std::vector<fs::path>) {};
        store = std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
        model = std::make_unique<FullCleanScreenModel>(*store, history, whitelist);
        model->appear();
        QElapsedTimer waited;
        waited.start();
        // The scan, then the resolution of the item paths and the rows, all off this thread.
        while ((model->scanning() || model->rowCount() < folders / 2 || model->rowCount() > folders + 10 ||
                !model->rowsCurrent()) &&
               waited.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int i = 0; i < 40; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (!model->rowsCurrent() && waited.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    bool settled() const { return !model->scanning() && model->hasScanned() && model->rowsCurrent(); }
    int firstItemRow() const {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r), FullCleanScreenModel::KindRole).toString() == QLatin1String("item")) return r;
        return -1;
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

void BM_RefreshAndFlagsOf3000Rows(benchmark::State& state) {
    Screen& s = screen();
    const int row = s.firstItemRow();
    if (row < 0) {
        state.SkipWithError("the scan listed nothing");
        return;
    }
    int itemRows = 0;
    for (auto _ : state) {
        const bool before = s.model->data(s.model->index(row), FullCleanScreenModel::CheckedRole).toBool();
        s.model->toggleRow(row);
        if (s.model->data(s.model->index(row), FullCleanScreenModel::CheckedRole).toBool() == before) {
            state.SkipWithError("the row's tick did not follow the selection");
            break;
        }
        itemRows = 0;
        int ticked = 0;
        for (int r = 0; r < s.model->rowCount(); ++r) {
            const QModelIndex index = s.model->index(r);
            if (s.model->data(index, FullCleanScreenModel::KindRole).toString() != QLatin1String("item")) continue;
            ++itemRows;
            ticked += s.model->data(index, FullCleanScreenModel::CheckedRole).toBool();
        }
        benchmark::DoNotOptimize(ticked);
    }
    state.counters["rows"] = s.model->rowCount();
    // The eight folders reached through listed links are hidden.
    state.counters["hidden"] = items - itemRows;
    if (items - itemRows != 8) state.SkipWithError("the never-clean list did not hide the listed items");
}
BENCHMARK(BM_RefreshAndFlagsOf3000Rows)->Unit(benchmark::kMillisecond);

// The never-clean check alone, as a build of the rows makes it for every item of the result.
void BM_NeverCleanCheckOf3000Items(benchmark::State& state) {
    Screen& s = screen();
    std::vector<fs::path> urls;
    for (const auto& result : s.store->fullCleaner()->results())
        for (const auto& item : result.items) urls.push_back(item.url);
    bool resolved = false;
    QObject context;
    ResolvedItemPaths resolver(&context);
    resolver.resolve(urls, [&] { resolved = true; });
    QElapsedTimer waited;
    waited.start();
    while (!resolved && waited.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const ListedItems listed{&s.whitelist, &resolver};
    int count = 0;
    for (auto _ : state) {
        count = 0;
        for (const fs::path& url : urls) count += listed.contains(url);
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = static_cast<double>(urls.size());
    state.counters["listed"] = count;
}
BENCHMARK(BM_NeverCleanCheckOf3000Items)->Unit(benchmark::kMillisecond);

void BM_DiskCheckPerRow(benchmark::State& state) {
    Screen& s = screen();
    std::vector<fs::path> urls;
    for (const auto& result : s.store->fullCleaner()->results())
        for (const auto& item : result.items) urls.push_back(item.url);
    for (auto _ : state) {
        int listed = 0;
        for (const fs::path& url : urls) listed += s.whitelist.contains(url);
        benchmark::DoNotOptimize(listed);
    }
    state.counters["rows"] = static_cast<double>(urls.size());
}
BENCHMARK(BM_DiskCheckPerRow)->Unit(benchmark::kMillisecond);

void BM_RescanLongestGuiStall(benchmark::State& state) {
    static Screen s(300, 3000);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        // The press itself runs on this thread too: it counts from the start.
        s.model->rescan();
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while ((!s.settled() || waited.elapsed() < 50) && waited.elapsed() < 120'000);
        ticker.stop();
        const double ms = static_cast<double>(longest) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["rows"] = s.model->rowCount();
}
BENCHMARK(BM_RescanLongestGuiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rescan over a yarn cache of 4,100 packages and one foreign file: one row for
// the cache and one for the file, however many packages go. Goal: under 50 ms.
void BM_RescanLongestGuiStallOverASplitYarnCache(benchmark::State& state) {
    static Screen s(0, 0, 4100);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        ticker.start();
        s.model->rescan();
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while ((!s.settled() || waited.elapsed() < 50) && waited.elapsed() < 120'000);
        ticker.stop();
        const double ms = static_cast<double>(longest) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["rows"] = s.model->rowCount();
}
BENCHMARK(BM_RescanLongestGuiStallOverASplitYarnCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
