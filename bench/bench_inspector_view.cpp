// What a change of the row count costs the GUI thread in the inspector's memory table as
// drawn: the real view (SystemInspectorView.qml) in a window, over a screen state of
// 20,000 process groups whose ranking and search run on the ranking's worker. The filter
// is set, in turn, to texts that leave 100, 11, 1 and no rows (the grow from none back to
// 100 is the dearest: every drawn row takes a new place); each change is timed from the
// query set to the first frame drawn after the answer stood in the table, as the GUI
// thread's own processor time over that stretch (the waits for the worker left out) and
// its longest single step, after one untimed round. Goal: no step over 50 ms.
//
// Usage: bench_inspector_view [changes]   (QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
// are set when unset)
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "SystemInspectorScreen.hpp"

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

using namespace ZelkorPro;

namespace {

constexpr int population = 20'000;

std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot() {
    auto s = std::make_shared<MonitorKit::SensorSnapshot>();
    s->timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    s->monotonicTime = std::chrono::steady_clock::time_point(std::chrono::seconds(10'000));
    for (int i = 0; i < population; ++i) {
        MonitorKit::ProcessGroup g;
        g.id = "pid:" + std::to_string(1000 + i);
        g.name = "process-" + std::to_string(i);
        g.cpuFraction = 0.01 * ((i * 7) % 97);
        g.footprintBytes = (static_cast<std::uint64_t>((i * 13) % 211) + 1) << 20;
        g.processCount = 1 + i % 4;
        g.members.push_back(MonitorKit::ProcessReading::make(1000 + i, g.name, g.cpuFraction, g.footprintBytes,
                                                             g.footprintBytes, "/usr/bin/" + g.name));
        s->processGroups.push_back(std::move(g));
    }
    return s;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(3, std::atoi(argv[1])) : 60;

    InspectorServices services;
    services.scanListeningPorts = [](auto done) { done({}); };
    services.sampleTraffic = [](auto, auto done) { done({}); };
    services.terminatePid = [](const auto&, auto, auto) {};
    services.terminateGroup = [](const auto&, auto, auto) {};
    services.purge = [](auto) {};
    services.now = [] { return std::chrono::steady_clock::now(); };
    services.schedule = [](QObject*, auto, auto) {};
    SystemInspectorScreen screen(std::move(services));
    screen.setLogicalCores(8);
    screen.setHardwareProbe({});
    screen.model()->setSelectedDomain(InspectorDomain::memory);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/ZelkorPro/SystemInspectorView.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"externalScreen", QVariant::fromValue(&screen)}}));
    if (!object) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1180, 760);
    auto* view = qobject_cast<QQuickItem*>(object.get());
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1180, 760));
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window.show();

    // Until the ranking's answer stands and a frame after it is drawn: the GUI thread's
    // processor time in that stretch, and its longest single step.
    struct Cost {
        double cpu = 0;
        double longest = 0;
    };
    const auto until = [&](auto act) {
        Cost cost;
        const auto step = [&](auto work) {
            const double start = threadSeconds();
            work();
            const double took = threadSeconds() - start;
            cost.cpu += took;
            cost.longest = std::max(cost.longest, took);
        };
        step(act);
        while (!screen.rankingSettled()) {
            step([] { QCoreApplication::processEvents(); });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const int drawn = frames;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (frames == drawn && std::chrono::steady_clock::now() < bound) {
            step([] { QCoreApplication::processEvents(); });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return cost;
    };
    until([&] { screen.setSnapshots(snapshot(), std::nullopt); });

    const QString queries[] = {QString(), QStringLiteral("process-123"), QStringLiteral("process-1234"),
                               QStringLiteral("process-123"), QStringLiteral("process-1234"), QStringLiteral("no such process")};
    constexpr int kinds = static_cast<int>(std::size(queries));
    std::vector<double> cpu, longest;
    // One round of them first, untimed: the first of each kind of change compiles
    // bindings and fills font caches once for the application's life.
    for (int i = 1 - kinds; i <= changes; ++i) {
        const QString query = queries[(i + kinds) % kinds];
        const Cost cost = until([&] { screen.model()->setSearchQuery(query); });
        if (i < 1) continue;
        cpu.push_back(1000 * cost.cpu);
        longest.push_back(1000 * cost.longest);
    }
    std::printf("rows drawn: %d; %d changes of the row count (100, 11, 1, 11, 1, 0 rows in turn) over %d groups\n",
                screen.table()->rowCountProperty(), changes, population);
    std::printf("GUI thread per change: %.1f ms median, %.1f ms at most; longest step %.1f ms median, %.1f ms at most\n",
                median(cpu), *std::max_element(cpu.begin(), cpu.end()), median(longest),
                *std::max_element(longest.begin(), longest.end()));
    if (qEnvironmentVariableIsSet("ZELKOR_BENCH_EACH")) {
        for (std::size_t i = 0; i < cpu.size(); ++i) std::printf("change %zu: %.1f ms, longest step %.1f ms\n", i + 1, cpu[i], longest[i]);
    }
    object.reset();
    return 0;
}
