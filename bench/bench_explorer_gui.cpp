// What the space explorer costs the GUI thread on a large folder, in the real screen:
// the explorer's own QML view (its list drawing the rows) in an offscreen window. A
// timer beats every millisecond on the GUI thread while the explorer lists the folder
// and publishes the listing, then while it re-sorts the rows by name, size and date.
// The longest gap between two beats is the longest the interface could not answer;
// the gap around the moment the rows change is the pause the explorer itself caused.
// Then ten cycles of what a user does there: one entry moved to the Trash through the
// screen's confirmation, then the folder measured again; each action's longest gap and
// the resident size after the first and after the last cycle (goal: within 20 %).
// Goal: no gap over 50 ms. The folder is ZELKOR_BENCH_SIZE_PATH
// (bench/explorer-200k.sh makes one of 200,000 entries); /usr otherwise.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "DiskExplorerModel.hpp"

#include <Platform/HeapRelease.hpp>

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

// CPU time of the calling thread: what the GUI thread itself spent, without the time it
// waited for the render thread or for a processor.
double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Context switches of the calling thread: voluntary (it waited for something) and
// involuntary (another thread took its processor).
std::pair<long, long> threadSwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

// Resident memory of this process, in MiB.
double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What the allocator hands out now (every arena, mapped blocks included): beside the
// resident size it tells live growth from freed pages an arena keeps.
double heapInUseMiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Lets the event loop and the workers finish what an action left behind (the old
// listing freed, the heap given back), for about `ms` milliseconds.
void idleFor(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

fs::path listedPath() {
    const char* path = std::getenv("ZELKOR_BENCH_SIZE_PATH");
    return path != nullptr && path[0] == '/' ? fs::path(path) : fs::path("/usr");
}

// The longest pause of the GUI thread's event loop while `work` runs to `finished`.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            if (m_eventFrom >= 0) {
                m_eventGap = std::max(m_eventGap, now - m_eventFrom);
                m_eventFrom = -1;
            }
            m_last = now;
        });
    }
    /// Called on the GUI thread while the rows change: the gap that holds this moment
    /// is the pause the change itself caused (the whole window also holds pauses of a
    /// machine too busy to schedule the thread while the listing runs on every core).
    void markEvent() {
        if (m_eventFrom < 0) m_eventFrom = m_last;
    }
    double eventGapMs() const { return static_cast<double>(m_eventGap) / 1e6; }
    /// Milliseconds of the longest gap between beats while waiting for `finished`.
    double measure(const std::function<void()>& work, const std::function<bool()>& finished) {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_eventFrom = -1;
        m_eventGap = 0;
        m_timer.start();
        work();
        QElapsedTimer waited;
        waited.start();
        while (!finished() && waited.elapsed() < 600'000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // One more beat after the last change, so a stall at the very end counts.
        const qint64 end = m_clock.nsecsElapsed();
        while (m_last < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_timer.stop();
        return static_cast<double>(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_eventFrom = -1;
    qint64 m_eventGap = 0;
};

// The explorer screen as the app shows it, over the app's own store.
struct Explorer {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> screen;
    DiskExplorerModel* model = nullptr;

    Explorer() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/ZelkorPro/DiskExplorerView.qml")));
        screen.reset(component.create());
        auto* item = qobject_cast<QQuickItem*>(screen.get());
        if (!item) {
            std::fprintf(stderr, "DiskExplorerView.qml: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        window.resize(900, 720);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(900, 720));
        window.show();
        model = qobject_cast<DiskExplorerModel*>(screen->property("model").value<QObject*>());
        // The home listing the screen starts with is done before anything is measured.
        QElapsedTimer waited;
        waited.start();
        while (model->scanning() && waited.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    /// The screen's list of rows.
    QQuickItem* list() const {
        QQuickItem* found = nullptr;
        const std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            // The screen's list is a QML type of the design system built on ListView.
            if (!found && item->inherits("QQuickListView")) found = item;
            for (QQuickItem* child : item->childItems()) find(child);
        };
        find(window.contentItem());
        return found;
    }
    /// The list's delegates that exist: the rows the screen really draws.
    int drawnRows() const {
        int rows = 0;
        const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
            if (QByteArray(item->metaObject()->className()).startsWith("DiskExplorerRow")) ++rows;
            for (QQuickItem* child : item->childItems()) count(child);
        };
        count(window.contentItem());
        return rows;
    }
};

void BM_GuiThreadStallWhileListingAndSorting(benchmark::State& state) {
    const fs::path path = listedPath();
    double publish = 0, byName = 0, byDate = 0, bySize = 0;
    double publishStall = 0, byNameStall = 0, byDateStall = 0, bySizeStall = 0;
    double publishCpu = 0, byNameCpu = 0, byDateCpu = 0, bySizeCpu = 0;
    int rows = 0, drawn = 0, rowsAfter = 0;
    constexpr int cycles = 10;
    double trashGap = 0, trashStall = 0, rescanGap = 0, rescanStall = 0, rssFirst = 0, rssLast = 0;
    double trashCpu = 0, rescanCpu = 0, heapFirst = 0, heapLast = 0;
    double resetMs = 0, resetCpuMs = 0;
    long waits = 0, preempted = 0;
    for (auto _ : state) {
        Explorer e;
        Heartbeat beat;
        QQuickItem* list = e.list();
        if (!list) {
            std::fprintf(stderr, "the explorer screen shows no list of rows\n");
            std::exit(1);
        }
        // From the moment the rows start to change until the list has laid out and
        // filled its rows anew: the GUI thread's own CPU time for the change.
        double cpuFrom = -1;
        // The reset itself, with everything the list does at once in answer (it builds
        // its rows at the next frame's polish, which Qt's render loop times itself).
        QElapsedTimer resetCall;
        double longestReset = 0, longestResetCpu = 0;
        long resetWaits = 0, resetPreempted = 0;
        std::pair<long, long> switchesFrom;
        QObject::connect(e.model, &QAbstractItemModel::modelAboutToBeReset, [&] {
            beat.markEvent();
            cpuFrom = threadCpuMs();
            switchesFrom = threadSwitches();
            resetCall.start();
        });
        int resets = 0;
        QObject::connect(e.model, &QAbstractItemModel::modelReset, [&] {
            ++resets;
            const double wall = static_cast<double>(resetCall.nsecsElapsed()) / 1e6;
            if (wall > longestReset) {
                longestReset = wall;
                longestResetCpu = threadCpuMs() - cpuFrom;
                const auto now = threadSwitches();
                resetWaits = now.first - switchesFrom.first;
                resetPreempted = now.second - switchesFrom.second;
            }
        });
        const auto settled = [&](int before) { return resets > before && list && !QQuickTest::qIsPolishScheduled(list); };
        // A move or a rescan changes few rows, or none: the rows tell the view which
        // leave or arrive, or nothing at all. It has shown once the rows read the
        // analyzer's current listing and the list has laid them out.
        for (auto aboutToChange :
             {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted})
            QObject::connect(e.model, aboutToChange, [&] { beat.markEvent(); });
        const auto shown = [&] {
            const auto& entries = e.model->analyzer().entries();
            const DiskAnalyzerKit::DiskEntry* first = e.model->entryAt(0);
            return first && first >= entries.data() && first < entries.data() + entries.size() && list &&
                   !QQuickTest::qIsPolishScheduled(list);
        };
        e.model->setSortOption(int(ExplorerSortOption::sizeDescending));
        int before = resets;
        publish = beat.measure([&] { e.model->analyzer().scan(path, true, true); },
                               [&] { return !e.model->analyzer().state().isScanning() && settled(before); });
        publishCpu = threadCpuMs() - cpuFrom;
        rows = e.model->rowCount();
        publishStall = beat.eventGapMs();
        drawn = e.drawnRows();
        const auto resort = [&](ExplorerSortOption option, double& stall, double& cpu) {
            const int from = resets;
            const double gap = beat.measure([&] { e.model->setSortOption(int(option)); }, [&] { return settled(from); });
            cpu = threadCpuMs() - cpuFrom;
            stall = beat.eventGapMs();
            return gap;
        };
        byName = resort(ExplorerSortOption::nameAscending, byNameStall, byNameCpu);
        byDate = resort(ExplorerSortOption::dateDescending, byDateStall, byDateCpu);
        bySize = resort(ExplorerSortOption::sizeDescending, bySizeStall, bySizeCpu);
        resetMs = longestReset;
        resetCpuMs = longestResetCpu;
        waits = resetWaits;
        preempted = resetPreempted;

        // Move one entry to the Trash and measure the folder again, ten times over.
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            e.model->requestTrash(0);
            QElapsedTimer waited;
            waited.start();
            while (!e.model->pendingReady() && waited.elapsed() < 10'000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            const int rowsBefore = e.model->rowCount();
            double cpu = threadCpuMs();
            trashGap = std::max(trashGap, beat.measure([&] { e.model->confirmTrash(); },
                                                       [&] {
                                                           return !e.model->trashing() &&
                                                                  e.model->rowCount() < rowsBefore && shown();
                                                       }));
            trashCpu = std::max(trashCpu, threadCpuMs() - cpu);
            trashStall = std::max(trashStall, beat.eventGapMs());
            cpu = threadCpuMs();
            rescanGap =
                std::max(rescanGap,
                         beat.measure([&] { e.model->rescan(); },
                                      [&] { return !e.model->analyzer().state().isScanning() && shown(); }));
            rescanCpu = std::max(rescanCpu, threadCpuMs() - cpu);
            rescanStall = std::max(rescanStall, beat.eventGapMs());
            // What stays resident once the replaced listings are freed and the heap is
            // given back, which workers do after the action: the least seen over 1.5 s.
            double settledRss = residentMiB();
            for (int i = 0; i < 30; ++i) {
                idleFor(50);
                settledRss = std::min(settledRss, residentMiB());
            }
            if (cycle == 1) {
                rssFirst = settledRss;
                heapFirst = heapInUseMiB();
            }
            rssLast = settledRss;
            heapLast = heapInUseMiB();
        }
        rowsAfter = e.model->rowCount();
    }
    // The longest reset call, the GUI thread's CPU time within it and how often it lost
    // its processor meanwhile: wall time far above CPU time with many involuntary
    // switches is a machine too busy to schedule the thread, not work of ours.
    state.counters["longestResetCall_ms"] = resetMs;
    state.counters["longestResetCallCpu_ms"] = resetCpuMs;
    state.counters["longestResetCallWaits"] = static_cast<double>(waits);
    state.counters["longestResetCallPreempted"] = static_cast<double>(preempted);
    state.counters["rows"] = rows;
    state.counters["rowsAfterCycles"] = rowsAfter;
    state.counters["maxGapTrash_ms"] = trashGap;
    state.counters["maxGapRescan_ms"] = rescanGap;
    state.counters["rowsChangeStallTrash_ms"] = trashStall;
    state.counters["rowsChangeStallRescan_ms"] = rescanStall;
    // The GUI thread's own CPU time over the whole action (the heartbeat included).
    state.counters["guiCpuTrash_ms"] = trashCpu;
    state.counters["guiCpuRescan_ms"] = rescanCpu;
    state.counters["rssAfterFirstCycle_MiB"] = rssFirst;
    state.counters["rssAfterLastCycle_MiB"] = rssLast;
    state.counters["heapInUseAfterFirstCycle_MiB"] = heapFirst;
    state.counters["heapInUseAfterLastCycle_MiB"] = heapLast;
    state.counters["drawnRows"] = drawn;
    state.counters["maxGapPublish_ms"] = publish;
    state.counters["maxGapSortName_ms"] = byName;
    state.counters["maxGapSortDate_ms"] = byDate;
    state.counters["maxGapSortSize_ms"] = bySize;
    state.counters["rowsChangeStallPublish_ms"] = publishStall;
    state.counters["rowsChangeStallName_ms"] = byNameStall;
    state.counters["rowsChangeStallDate_ms"] = byDateStall;
    state.counters["rowsChangeStallSize_ms"] = bySizeStall;
    state.counters["guiCpuPublish_ms"] = publishCpu;
    state.counters["guiCpuName_ms"] = byNameCpu;
    state.counters["guiCpuDate_ms"] = byDateCpu;
    state.counters["guiCpuSize_ms"] = bySizeCpu;
    state.SetLabel(path.string());
}
BENCHMARK(BM_GuiThreadStallWhileListingAndSorting)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // As the application starts.
    Platform::keepHeapReturnable();
    // The app's store keeps its settings below the home folder: a temporary one here,
    // or ZELKOR_BENCH_HOME, whose Trash then keeps what the run moved there.
    QTemporaryDir temporary;
    const QString home = qEnvironmentVariableIsEmpty("ZELKOR_BENCH_HOME") ? temporary.path()
                                                                          : qEnvironmentVariable("ZELKOR_BENCH_HOME");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home + QLatin1Char('/') + QString::fromLatin1(name)).toLocal8Bit());
    qputenv("HOME", home.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
