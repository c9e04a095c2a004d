// The uninstaller's two lists on the GUI thread: 600 leftovers of removed apps on the
// orphan screen and 400 installed apps (Flatpaks) on the app list. The longest
// time the GUI thread is held at once, timed by the gaps between the ticks of a 1 ms
// timer on it, from the start of each action until its rows are current: the orphan
// scan, "select all" and its undoing, the app list's first showing and a search.
// The rows are built on a worker and handed over whole. Goal: under 50 ms for each.
// A second run lists 3,000 ".app" bundles and times the GUI thread's longest hold for a
// search keystroke (the first letter, which keeps every app, and one more letter) and
// for a change of the category filter and of the order.
// A third run gives one app 6,000 leftovers and times a tick of one leftover and "select
// all"; a fourth lists 8,000 orphans and times "select all" and their removal to the
// Trash (from the press until the rows show what stayed).
#include <benchmark/benchmark.h>

#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/HomeLayout.hpp>
#include <Platform/UserDefaults.hpp>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AppManagerScreenModel.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "ManyInstalledApps.hpp"
#include "OrphanResidueScreenModel.hpp"
#include "ProStorageStore.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

constexpr int orphans = 600;
constexpr int apps = 400;

class GuiExecutor final : public BaseKit::Executor {
  public:
    void post(Task task) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    }
};

struct Machine {
    const int orphanCount;
    const int appCount;
    QTemporaryDir dir;
    fs::path root = fs::path(dir.path().toStdString());
    fs::path home = root / "home";
    Platform::UserDefaults defaults{root / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    GuiExecutor gui;
    std::unique_ptr<AppManagerKit::AppManager> manager;
    std::unique_ptr<ProStorageStore> store;
    std::unique_ptr<OrphanResidueScreenModel> orphanScreen;
    std::unique_ptr<AppManagerScreenModel> appScreen;

    explicit Machine(int orphanFolders = orphans, int flatpaks = apps)
        : orphanCount(orphanFolders), appCount(flatpaks) {
        for (int i = 0; i < orphanCount; ++i) {
            const fs::path folder = home / ".config" / ("com.removed.app" + std::to_string(i));
            fs::create_directories(folder);
            std::ofstream(folder / "settings.db") << std::string(4096 + i, 's');
        }
        // Flatpaks of the user's installation, laid out as flatpak deploys them.
        const fs::path installation = root / "flatpak";
        for (int i = 0; i < appCount; ++i) {
            const std::string id = "org.bench.App" + std::to_string(i);
            const fs::path app = installation / "app" / id;
            const fs::path deploy = app / "x86_64/stable/0123abcd";
            fs::create_directories(deploy / "files/bin");
            fs::create_directory_symlink("0123abcd", app / "x86_64/stable/active");
            fs::create_directory_symlink("x86_64/stable", app / "current");
            std::ofstream(deploy / "metadata") << "[Application]\nname=" << id << "\nruntime=org.gnome.Platform/x86_64/45\n";
            fs::create_directories(deploy / "export/share/applications");
            std::ofstream(deploy / "export/share/applications" / (id + ".desktop"))
                << "[Desktop Entry]\nName=Bench App " << i << "\nIcon=" << id << "\n";
            std::ofstream(deploy / "files/bin/run") << std::string(2048 + i, 'r');
        }
        AppManagerKit::AppManagerEnvironment env;
        env.applicationFolders = std::vector<fs::path>{};
        env.flatpakInstallations = std::vector<AppManagerKit::FlatpakInstallation>{
            {installation, AppManagerKit::AppSource::flatpakUser}};
        env.languages = std::vector<std::string>{};
        env.desktopEntryFolders = std::vector<fs::path>{};
        env.appImageFolders = std::vector<fs::path>{};
        env.packagedEntryFolders = std::vector<fs::path>{};
        manager = std::make_unique<AppManagerKit::AppManager>(gui, BaseKit::WorkerPool::shared(), home, env);
        StorageStoreSeams seams;
        seams.apps = appListTarget(*manager);
        seams.orphans = orphanListTarget(*manager);
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.watch = [](std::vector<fs::path>) {};
        store = std::make_unique<ProStorageStore>(std::move(seams));
        manager->setObserver([s = store.get()](AppManagerKit::AppManager::Property p) { emit s->appManagerChanged(int(p)); });
        orphanScreen = std::make_unique<OrphanResidueScreenModel>(*store, *manager, history, whitelist);
        appScreen = std::make_unique<AppManagerScreenModel>(*store, *manager);
    }
    ~Machine() { manager->setObserver({}); }
};

// The longest gap between the ticks of a 1 ms timer on the GUI thread while `work`
// runs and until `done` holds (at most a minute), in milliseconds.
double longestGap(const std::function<void()>& work, const std::function<bool()>& done) {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    work();
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // The action's last change is on screen: one more tick tells how long it held.
    const qint64 end = clock.nsecsElapsed();
    while (last < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return static_cast<double>(longest) / 1e6;
}

void BM_UninstallerRowsLongestGuiStall(benchmark::State& state) {
    double scan = 0, selectAll = 0, unselect = 0, appList = 0, search = 0;
    int orphanRows = 0, appRows = 0;
    for (auto _ : state) {
        Machine m;
        OrphanResidueScreenModel& o = *m.orphanScreen;
        AppManagerScreenModel& a = *m.appScreen;
        // The app list first, until every size is known: its sizing would otherwise run
        // beside the orphan screen's actions.
        appList = std::max(appList, longestGap([&] { a.appear(); }, [&] {
            return m.manager->lastAppsScanDate() && !m.manager->isScanning() && a.appRowsCurrent() &&
                   a.apps()->count() == apps && !a.view().value(QStringLiteral("sizing")).toBool();
        }));
        appRows = a.apps()->count();
        search = std::max(search, longestGap([&] { a.setSearchQuery(QStringLiteral("App 1")); },
                                             [&] { return a.appRowsCurrent(); }));
        scan = std::max(scan, longestGap([&] { o.scan(true); }, [&] {
            return o.rows()->count() == orphans && !o.view().value(QStringLiteral("scanning")).toBool();
        }));
        selectAll = std::max(selectAll, longestGap([&] { o.toggleSelectAll(); },
                                                   [&] { return o.selectedIDs().size() == std::size_t(orphans); }));
        unselect = std::max(unselect, longestGap([&] { o.toggleSelectAll(); }, [&] { return o.selectedIDs().empty(); }));
        orphanRows = o.rows()->count();
    }
    state.counters["orphanRows"] = orphanRows;
    state.counters["appRows"] = appRows;
    state.counters["maxGapOrphanScan_ms"] = scan;
    state.counters["maxGapSelectAll_ms"] = selectAll;
    state.counters["maxGapUnselectAll_ms"] = unselect;
    state.counters["maxGapAppList_ms"] = appList;
    state.counters["maxGapAppSearch_ms"] = search;
    if (orphanRows != orphans || appRows != apps) state.SkipWithError("a list did not show every row");
}
BENCHMARK(BM_UninstallerRowsLongestGuiStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int manyApps = 3000;

void BM_UninstallerManyAppsLongestGuiStall(benchmark::State& state) {
    double firstLetter = 0, nextLetter = 0, filter = 0, order = 0;
    int rows = 0;
    for (auto _ : state) {
        // Each with a payload of its own, measured for real at background priority.
        Testing::ManyInstalledApps m(manyApps, 4096);
        AppManagerScreenModel& a = *m.model;
        // Listed and sized first: only the actions are timed.
        longestGap([&] { a.appear(); },
                   [&] {
                       return m.manager->lastAppsScanDate() && !m.manager->isScanning() &&
                              a.appRowsCurrent() && a.apps()->count() == manyApps &&
                              !a.view().value(QStringLiteral("sizing")).toBool();
                   });
        rows = a.apps()->count();
        const auto current = [&] { return a.appRowsCurrent(); };
        firstLetter =
            std::max(firstLetter, longestGap([&] { a.setSearchQuery(QStringLiteral("a")); }, current));
        nextLetter =
            std::max(nextLetter, longestGap([&] { a.setSearchQuery(QStringLiteral("ap")); }, current));
        filter = std::max(filter, longestGap([&] { a.setFilterCategory(1); }, current));
        order = std::max(order, longestGap([&] { a.setSortOption(1); }, current));
    }
    state.counters["appRows"] = rows;
    state.counters["maxGapFirstLetter_ms"] = firstLetter;
    state.counters["maxGapNextLetter_ms"] = nextLetter;
    state.counters["maxGapFilterChange_ms"] = filter;
    state.counters["maxGapOrderChange_ms"] = order;
    if (rows != manyApps) state.SkipWithError("the list did not show every app");
}
BENCHMARK(BM_UninstallerManyAppsLongestGuiStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int manyLeftovers = 6000;

void BM_UninstallerManyLeftoversLongestGuiStall(benchmark::State& state) {
    double tick = 0, selectAll = 0;
    int rows = 0;
    for (auto _ : state) {
        Testing::ManyInstalledApps m(2, 4096);
        AppManagerScreenModel& a = *m.model;
        const fs::path config = m.root / "home/.config";
        fs::create_directories(config);
        for (int i = 0; i < manyLeftovers; ++i)
            std::ofstream(config / (Testing::ManyInstalledApps::idOf(1) + ".part" + std::to_string(i)))
                << "left";
        longestGap([&] { a.appear(); },
                   [&] {
                       return m.manager->lastAppsScanDate() && !m.manager->isScanning() &&
                              a.appRowsCurrent() && a.apps()->count() == 2 &&
                              !a.view().value(QStringLiteral("sizing")).toBool();
                   });
        a.setSelectedAppKey(AppManagerScreenModel::appKey(
            *m.manager->appAt(Testing::ManyInstalledApps::bundleOf(m.apps, 1))));
        QElapsedTimer waited;
        waited.start();
        while (a.leftovers()->count() < manyLeftovers && waited.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        rows = a.leftovers()->count();
        const auto checked = [&](int row) {
            return a.leftovers()
                ->rows()[static_cast<std::size_t>(row)]
                .value(QStringLiteral("checked"))
                .toBool();
        };
        // The middle file row: its tick and its group's.
        const int row = rows / 2;
        const bool before = checked(row);
        tick = std::max(tick,
                        longestGap([&] { a.toggleLeftover(row); }, [&] { return checked(row) != before; }));
        selectAll = std::max(selectAll, longestGap([&] { a.selectLeftoversOnly(); },
                                                   [&] {
                                                       return a.selectedLeftovers().size() ==
                                                                  std::size_t(manyLeftovers) &&
                                                              checked(row);
                                                   }));
    }
    state.counters["leftoverRows"] = rows;
    state.counters["maxGapLeftoverTick_ms"] = tick;
    state.counters["maxGapLeftoverSelectAll_ms"] = selectAll;
    if (rows < manyLeftovers) state.SkipWithError("the leftovers did not show every row");
}
BENCHMARK(BM_UninstallerManyLeftoversLongestGuiStall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

constexpr int manyOrphans = 8000;

void BM_UninstallerManyOrphansLongestGuiStall(benchmark::State& state) {
    double selectAll = 0, removal = 0;
    int rows = 0;
    for (auto _ : state) {
        Machine m(manyOrphans, 0);
        OrphanResidueScreenModel& o = *m.orphanScreen;
        longestGap([&] { o.scan(true); },
                   [&] {
                       return o.rows()->count() == manyOrphans &&
                              !o.view().value(QStringLiteral("scanning")).toBool();
                   });
        rows = o.rows()->count();
        selectAll = std::max(selectAll,
                             longestGap([&] { o.toggleSelectAll(); },
                                        [&] { return o.selectedIDs().size() == std::size_t(manyOrphans); }));
        bool finished = false;
        QObject::connect(&o, &OrphanResidueScreenModel::cleanFinished, [&] { finished = true; });
        removal = std::max(removal, longestGap([&] { o.cleanSelected(); }, [&] { return finished; }));
        if (o.rows()->count() != 0) state.SkipWithError("the removal left rows");
    }
    state.counters["orphanRows"] = rows;
    state.counters["maxGapOrphanSelectAll_ms"] = selectAll;
    state.counters["maxGapOrphanRemoval_ms"] = removal;
    if (rows != manyOrphans) state.SkipWithError("the orphans did not show every row");
}
BENCHMARK(BM_UninstallerManyOrphansLongestGuiStall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (temporary.path() + QLatin1Char('/') + QString::fromLatin1(name)).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
