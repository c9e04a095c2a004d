// The application as a user runs it on one of its live screens: the main window
// (Main.qml through ZelkorApp, with the tray and every monitor the app starts, drawn
// with the renderer the application chooses), then the screen named by
// $ZELKOR_BENCH_SCREEN, running until it is ended:
//   inspector  (the default) the monitor domain's inspector on the domain named by
//              $ZELKOR_BENCH_INSPECTOR_DOMAIN ("Network", the default, or "Memory",
//              "CPU", "GPU", "ANE")
//   overview   the monitor domain's overview
//   popover    the tray's panel, the main window hidden as a user closes it
// bench/monitor-screens-cost.sh measures its whole-process CPU beside htop. It prints
// "screen shown" once there, then every second "frames N": the frames the screen's
// window has drawn so far, and "step MS CPU_MS": the longest stretch in that second over
// which the GUI thread worked without going back to wait for events (from the return of
// the event loop's poll to its next poll), which is how long a key or a click could
// wait, and the processor time the thread had in that stretch (on a loaded machine the
// rest is the scheduler's).
// With $ZELKOR_BENCH_FILTER_KEYS set to a word (the inspector only), the word is typed
// into the inspector's filter one key every 730 ms, then taken back key by key, over
// and over, as key events to the window; each key prints "key DRAWN ANSWERED HANDLED":
// the ms from the key to the first frame drawn after the filter's answer stood in the
// table, to that answer (the ranking's worker searched every group, the table was
// merged), and the GUI thread's own handling of the key event.
// With $ZELKOR_BENCH_LONG_STEP=MS, each step of at least MS ms is printed as well (see
// g_longStep), to cut a profile of the GUI thread to its long steps.
#include <glib.h>

#include <QApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <time.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "AppearanceSettings.hpp"
#include "MenuBarTray.hpp"
#include "ProAppModel.hpp"
#include "RankedGroups.hpp"
#include "RenderingSetup.hpp"
#include "SystemInspectorScreen.hpp"
#include "SystemOverviewModel.hpp"
#include "TrayPanel.hpp"
#include "ZelkorApp.hpp"

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

using namespace ZelkorPro;

namespace {

// The shown main window that holds an object of type T, or null.
template <class T>
QQuickWindow* windowHolding() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible() && !quick->findChildren<T*>().isEmpty()) return quick;
    }
    return nullptr;
}

// The GUI thread's steps, measured around the poll of its GLib main context (Qt's
// event dispatcher here): a step runs from one poll's return to the next poll.
// Both on the GUI thread only: the poll runs there, and so does the report.
GPollFunc g_contextPoll = nullptr;
std::chrono::steady_clock::time_point g_stepBegan{};
std::int64_t g_stepBeganCpu = 0;
std::int64_t g_longestStep = 0;     // ns, since the last report
std::int64_t g_longestStepCpu = 0;  // the thread's processor time in that step, ns
// With $ZELKOR_BENCH_LONG_STEP set to a number of ms, every step at least that long is
// printed as "long BEGIN END CPU_MS", its ends on the monotonic clock in ns, so that a
// profile taken with `perf record -k CLOCK_MONOTONIC` can be cut to the long steps.
std::int64_t g_longStep = 0;  // ns; 0: not printed

std::int64_t threadCpuNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

gint timedPoll(GPollFD* fds, guint count, gint timeout) {
    const auto now = std::chrono::steady_clock::now();
    if (g_stepBegan != std::chrono::steady_clock::time_point{}) {
        const std::int64_t step = std::chrono::duration_cast<std::chrono::nanoseconds>(now - g_stepBegan).count();
        if (step > g_longestStep) {
            g_longestStep = step;
            g_longestStepCpu = threadCpuNanos() - g_stepBeganCpu;
        }
        if (g_longStep > 0 && step >= g_longStep) {
            const auto sinceEpoch = [](std::chrono::steady_clock::time_point at) {
                return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
            };
            std::printf("long %lld %lld %.1f\n", static_cast<long long>(sinceEpoch(g_stepBegan)),
                        static_cast<long long>(sinceEpoch(now)),
                        static_cast<double>(threadCpuNanos() - g_stepBeganCpu) / 1e6);
        }
    }
    const gint ready = g_contextPoll(fds, count, timeout);
    g_stepBegan = std::chrono::steady_clock::now();
    g_stepBeganCpu = threadCpuNanos();
    return ready;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "16");
    // As the application chooses it, before Qt starts: on a CPU rasteriser, Qt Quick's
    // software renderer, which is what a user of such a machine sees drawn with.
    const auto rendering = RenderingSetup::chooseSceneGraphBackend(argc, argv);
    if (rendering.software)
        std::fprintf(stderr, "drawing with Qt Quick's software renderer: %s\n", qPrintable(rendering.reason));
    QApplication app(argc, argv);
    // As the application itself sets it.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName(QStringLiteral("ZelkorPro"));
    QApplication::setOrganizationName(QStringLiteral("Ostrival"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrival.com"));
    ZelkorApp::configureAppearance();
    AppearanceSettings::shared().installTranslator(app);
    AppearanceSettings::shared().applyToApplication();

    ZelkorApp zelkor;
    if (!zelkor.start()) return 1;
    const QString screen = qEnvironmentVariable("ZELKOR_BENCH_SCREEN", QStringLiteral("inspector"));
    ProAppModel::shared().setSelectedDomain(ProDomain::Monitor);
    ProAppModel::shared().setMonitorSubTab(screen == QStringLiteral("inspector") ? 1 : 0);

    const QString wanted = qEnvironmentVariable("ZELKOR_BENCH_INSPECTOR_DOMAIN", QStringLiteral("Network"));
    InspectorDomain domain = InspectorDomain::network;
    for (auto candidate : allInspectorDomains)
        if (rawValue(candidate) == wanted) domain = candidate;
    long frames = 0;
    g_longStep = static_cast<std::int64_t>(qEnvironmentVariableIntValue("ZELKOR_BENCH_LONG_STEP")) * 1'000'000;
    GMainContext* context = g_main_context_default();
    g_contextPoll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, timedPoll);
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&frames] {
        std::printf("frames %ld\nstep %.1f %.1f\n", frames, static_cast<double>(g_longestStep) / 1e6,
                    static_cast<double>(g_longestStepCpu) / 1e6);
        std::fflush(stdout);
        g_longestStep = g_longestStepCpu = 0;
    });

    // The filter's keys: sent, then followed until their answer is drawn.
    const QString word = qEnvironmentVariable("ZELKOR_BENCH_FILTER_KEYS");
    QTimer typing;
    QTimer watch;
    QQuickWindow* typedInto = nullptr;
    RankedGroups* ranking = nullptr;
    int typed = 0;  // keys of the word standing in the field
    bool backwards = false;
    bool answered = false;
    std::chrono::steady_clock::time_point keyAt{}, answerAt{};
    double handled = 0;
    typing.setInterval(730);
    watch.setInterval(1);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        if (!typedInto || !ranking || watch.isActive()) return;
        if (!backwards && typed == word.size()) backwards = true;
        if (backwards && typed == 0) backwards = false;
        const bool back = backwards;
        const QString text = back ? QString() : word.mid(typed, 1);
        const int key = back ? Qt::Key_Backspace : (text.front().isLetter() ? Qt::Key_A + (text.front().toLower().unicode() - 'a') : 0);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        keyAt = std::chrono::steady_clock::now();
        QGuiApplication::sendEvent(typedInto, &press);
        QGuiApplication::sendEvent(typedInto, &release);
        handled = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - keyAt).count();
        typed += back ? -1 : 1;
        answered = false;
        watch.start();
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (answered || !ranking->settled()) return;
        answered = true;
        answerAt = std::chrono::steady_clock::now();
        // A frame to wait for even when the answer left the drawn rows as they were.
        typedInto->update();
    });

    // Each screen appears once the first samples it shows are in.
    QTimer find;
    QObject::connect(&find, &QTimer::timeout, [&] {
        QQuickWindow* counted = nullptr;
        if (screen == QStringLiteral("popover")) {
            QQuickWindow* main = windowHolding<SystemOverviewModel>();
            MenuBarTray* tray = MenuBarTray::instance();
            if (!main || !tray) return;
            main->close();
            TrayPanel::shared().show();
            counted = tray->panel();
        } else if (screen == QStringLiteral("overview")) {
            counted = windowHolding<SystemOverviewModel>();
        } else if ((counted = windowHolding<SystemInspectorScreen>())) {
            counted->findChildren<SystemInspectorScreen*>().front()->model()->setSelectedDomain(domain);
        }
        if (!counted || !counted->isVisible()) return;
        QObject::connect(counted, &QQuickWindow::frameSwapped, [&] {
            ++frames;
            if (!watch.isActive() || !answered) return;
            watch.stop();
            const auto now = std::chrono::steady_clock::now();
            std::printf("key %.1f %.1f %.1f\n", std::chrono::duration<double, std::milli>(now - keyAt).count(),
                        std::chrono::duration<double, std::milli>(answerAt - keyAt).count(), handled);
            std::fflush(stdout);
        });
        if (!word.isEmpty() && screen == QStringLiteral("inspector")) {
            auto* inspector = counted->findChildren<SystemInspectorScreen*>().front();
            ranking = inspector->findChild<RankedGroups*>();
            QQuickItem* field = nullptr;
            std::vector<QQuickItem*> items{counted->contentItem()};
            while (!items.empty() && !field) {
                QQuickItem* item = items.back();
                items.pop_back();
                if (item->objectName() == QStringLiteral("filterField") && item->isVisible()) field = item;
                for (QQuickItem* child : item->childItems()) items.push_back(child);
            }
            if (!ranking || !field) {
                std::fprintf(stderr, "the inspector's filter was not found\n");
                std::exit(1);
            }
            field->forceActiveFocus();
            typedInto = counted;
            typing.start();
        }
        std::printf("screen shown\n");
        std::fflush(stdout);
        find.stop();
        report.start(1000);
    });
    find.start(200);
    return QApplication::exec();
}
