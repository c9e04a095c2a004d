// What a never-clean list of 3,000 entries costs the GUI thread on the full-clean
// screen as the user sees it: the real screen (its rows over 3,000 scanned items, the
// list's panel in the row list's header, checked to be there and in sight) rendered in a
// window, while entries are added and removed one by one and the screen rescans (the
// results cleared, then published again with 2,400 rows shown). A timer beats every millisecond on the
// GUI thread; the longest gap between two beats is the longest the interface could not
// answer. Goal: no gap over 50 ms.
//
// Usage: bench_whitelist_panel [rounds]   (QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software)
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CleanerWhitelist.hpp"
#include "FullCleanScreenModel.hpp"
#include "ProStorageStore.hpp"
#include "WhitelistCodec.hpp"

#include <FullCleanerKit/FullCleaner.hpp>
#include <Platform/UserDefaults.hpp>

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

constexpr int kEntries = 3000;
constexpr int kItems = 3000;

class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    /// Runs `steps` one per `spacingMs` on the GUI thread, waits for `settled`, then
    /// half a second more for the worker's answers to land; the longest gap between
    /// beats in milliseconds.
    double measure(const std::vector<std::function<void()>>& steps, int spacingMs,
                   const std::function<bool()>& settled) {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
        std::size_t next = 0;
        QElapsedTimer waited;
        waited.start();
        qint64 due = 0;
        while ((next < steps.size() || !settled()) && waited.elapsed() < 600'000) {
            if (next < steps.size() && waited.elapsed() >= due) {
                steps[next++]();
                due = waited.elapsed() + spacingMs;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        const qint64 end = m_clock.nsecsElapsed() + 500'000'000;
        while (m_clock.nsecsElapsed() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        m_timer.stop();
        return static_cast<double>(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const fs::path home = fs::path(dir.path().toStdString());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (dir.path() + QLatin1Char('/') + QString::fromLatin1(name)).toLocal8Bit());
    qputenv("HOME", dir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // 3,000 cache folders for the screen's rows, and a stored list of 3,000 entries
    // (every fifth one a folder that exists, so resolving has real work).
    const fs::path cache = home / "XDG_CACHE_HOME";
    for (int i = 0; i < kItems; ++i) {
        fs::create_directories(cache / ("app-" + std::to_string(i)));
        std::ofstream(cache / ("app-" + std::to_string(i)) / "blob") << std::string(100 + i, 'x');
    }
    std::vector<std::string> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(i % 5 == 0 ? (cache / ("app-" + std::to_string(i))).string()
                                     : (home / "kept" / ("entry-" + std::to_string(i))).string());
    std::sort(entries.begin(), entries.end());
    {
        Platform::UserDefaults defaults(home / "XDG_CONFIG_HOME/ZelkorPro/defaults.json");
        const std::string json = encodeWhitelist(entries);
        defaults.setData(CleanerWhitelist::defaultsKey, std::vector<std::uint8_t>(json.begin(), json.end()));
    }

    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 1400);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/ZelkorPro/ProCleanerView.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        std::fprintf(stderr, "the screen did not load\n");
        return 1;
    }
    view.show();
    auto* model = qobject_cast<FullCleanScreenModel*>(view.rootObject()->property("model").value<QObject*>());
    CleanerWhitelist& list = CleanerWhitelist::shared();
    QElapsedTimer waited;
    waited.start();
    while ((!model || model->scanning() || model->rowCount() < 10 || !model->rowsCurrent()) &&
           waited.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    list.flush();
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The list's own view, as the screen shows it: in the row list's header, in sight.
    QQuickItem* panel = nullptr;
    for (QQuickItem* item : view.rootObject()->findChildren<QQuickItem*>())
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("CleanerWhitelistPanel")))
            panel = item;
    int panelRows = -1;
    if (panel)
        for (QObject* child : panel->findChildren<QObject*>())
            if (qobject_cast<QQuickItem*>(child) && child->inherits("QQuickListView"))
                panelRows = child->property("count").toInt();
    if (!panel || !panel->isVisible() || panelRows != list.count()) {
        std::fprintf(stderr, "the never-clean panel is not on the screen (rows %d)\n", panelRows);
        return 1;
    }
    std::printf("entries %d, panel rows %d, screen rows %d\n", list.count(), panelRows, model->rowCount());

    Heartbeat beat;
    // Settled: the list written and resolved, and the screen's rows built for it.
    const auto settledList = [&] { return model->rowsCurrent(); };
    for (int round = 1; round <= rounds; ++round) {
        std::vector<std::function<void()>> adds, removes;
        for (int i = 0; i < 20; ++i) {
            const fs::path added = home / "added" / ("r" + std::to_string(round) + "-" + std::to_string(i));
            adds.push_back([&list, added] { list.add(added); });
            removes.push_back([&list, added] { list.removeURL(added); });
        }
        const double add = beat.measure(adds, 30, settledList);
        const double remove = beat.measure(removes, 30, settledList);
        bool rescanned = false;
        const double refresh = beat.measure(
            {[&] {
                if (!ProStorageStore::shared().rescanFullClean([&] { rescanned = true; })) rescanned = true;
            }},
            0, [&] { return rescanned && model->rowsCurrent(); });
        std::printf("round %d: longest GUI-thread stall  add %.1f ms  remove %.1f ms  refresh %.1f ms  (entries %d)\n",
                    round, add, remove, refresh, list.count());
    }
    return 0;
}
