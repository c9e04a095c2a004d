// The full-clean screen's rescan as the GUI thread lives it, with a never-clean list of
// 3,000 entries and a home of 300 cache folders: the longest time the GUI thread is
// held at once between the press of "重新扫描" and the rows the screen shows being
// current again. A 1 ms timer on the GUI thread measures the gaps between its ticks, so
// whatever holds the thread (the engine publishing, the never-clean check, the rows
// handed to the view) shows as one gap. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include <FullCleanerKit/FullCleaner.hpp>
#include <Platform/UserDefaults.hpp>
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

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

constexpr int folders = 300;
constexpr int entries = 3000;

struct Screen {
    QTemporaryDir dir;
    fs::path home = fs::path(dir.path().toStdString()) / "home";
    Platform::UserDefaults defaults{fs::path(dir.path().toStdString()) / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    std::unique_ptr<ProStorageStore> store;
    std::unique_ptr<FullCleanScreenModel> model;

    Screen() {
        for (int i = 0; i < folders; ++i) {
            const fs::path folder = home / ".cache" / ("app-" + std::to_string(i));
            fs::create_directories(folder / "sub");
            std::ofstream(folder / "blob") << std::string(100 + i, 'x');
            std::ofstream(folder / "sub/part") << std::string(200, 'y');
        }
        std::vector<fs::path> listed;
        // Entries that exist, as a user's list holds them: resolving them costs what it costs.
        for (int i = 0; i < entries; ++i) {
            listed.push_back(home / "Projects" / ("keep-" + std::to_string(i)) / "build");
            fs::create_directories(listed.back());
        }
        for (const fs::path& path : listed) whitelist.add(path);
        StorageStoreSeams seams;
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.watch = [](std::vector<fs::path>) {};
        store = std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
        model = std::make_unique<FullCleanScreenModel>(*store, history, whitelist);
        model->appear();
        settle();
    }

    bool settled() const { return !model->scanning() && model->hasScanned() && model->rowsCurrent(); }

    void settle() {
        QElapsedTimer waited;
        waited.start();
        while (!settled() && waited.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

void BM_RescanLongestGuiStall(benchmark::State& state) {
    Screen s;
    if (s.model->rowCount() < folders) {
        state.SkipWithError("the scan listed too little");
        return;
    }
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
        // The press itself runs on this thread too: it counts from the start.
        last = 0;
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
    state.counters["never_clean"] = entries;
}
BENCHMARK(BM_RescanLongestGuiStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
