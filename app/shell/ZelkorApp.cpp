// Wires the screens: the shell's one place that names the menu bar's tray and monitors.
#include "ZelkorApp.hpp"

#include "AppIconProvider.hpp"
#include "Defaults.hpp"
#include "HelperClient.hpp"
#include "MenuBarController.hpp"
#include "MenuBarTray.hpp"
#include "MonitoringCenter.hpp"
#include "Notifier.hpp"
#include "Platform/HeapRelease.hpp"
#include "PlainToolTips.hpp"
#include "PrivacyMonitor.hpp"
#include "WindowExposure.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QWindow>

namespace ZelkorPro {

namespace {

constexpr const char* appIconPath = ":/qt/qml/ZelkorPro/app-icon.svg";
// How often a launch without a tray host looks for one that started since; one
// selection-owner query each time, and only until the icon is docked.
constexpr int trayHostPollMilliseconds = 2000;
// After closing the main window: long enough for the deletions it queued to have run.
constexpr int heapReleaseDelayMilliseconds = 1500;

}  // namespace

void ZelkorApp::configureAppearance(bool chineseInterface) {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // Han characters take the Simplified Chinese face of Noto CJK, so they keep their
    // mainland forms instead of whatever fallback fontconfig picks. An English interface
    // puts the system's Latin face first: the CJK face draws its quotes and dashes at
    // full width, wide gaps in an English sentence.
    const QStringList families = QFontDatabase::families();
    QFont font = QGuiApplication::font();
    QStringList chosen;
    if (!chineseInterface) {
        const QString latin = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (!latin.isEmpty() && !latin.contains(QLatin1String("CJK"))) chosen.append(latin);
    }
    for (const char* family : {"Noto Sans CJK SC", "Noto Sans SC", "Noto Sans CJK"}) {
        if (families.contains(QString::fromUtf8(family))) {
            chosen.append(QString::fromUtf8(family));
            break;
        }
    }
    if (!chosen.isEmpty()) font.setFamilies(chosen);
    font.setPixelSize(13);
    QGuiApplication::setFont(font);
    QGuiApplication::setWindowIcon(QIcon(QString::fromUtf8(appIconPath)));
}

void ZelkorApp::openFirstWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() != Qt::Window || !qobject_cast<QQuickWindow*>(window)) continue;
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
        return;
    }
}

void ZelkorApp::prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    AppIconProvider::install(engine);
    makeToolTipsPlainText(engine);
}

ZelkorApp::ZelkorApp() {
    prepareEngine(m_engine);
}

ZelkorApp::~ZelkorApp() {
    m_trayHostPoll.stop();
    // The engine destroys the window, which hides itself from QWindow's destructor, when
    // it is no longer a QQuickWindow: nothing may answer that as a close.
    disconnect(m_hiddenRelease);
    disconnect(m_minimisedRelease);
    // The tray's panel lives in the engine; it goes before the engine does.
    m_tray.reset();
}

bool ZelkorApp::start() {
    // The readout, the alert evaluation and the short history run from launch on,
    // and camera and microphone watching when the user left it on.
    m_menuBar = std::make_unique<MenuBarController>();
    static DesktopNotifier privacyNotifier;
    m_privacy = std::make_unique<PrivacyMonitor>(std::chrono::seconds(3), std::make_shared<DefaultCaptureProbe>(),
                                                 Defaults::shared(), privacyNotifier,
                                                 PrivacyMonitor::workerOffload(m_menuBar.get()));
    // The one helper client reads the daemon's install state from the start, so the
    // sidebar and the settings row show the real state before any screen asks.
    HelperClient::shared();
    m_engine.load(QUrl(QString::fromUtf8(mainUrl)));
    if (m_engine.rootObjects().isEmpty()) return false;
    if (auto* window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().constFirst())) {
        WindowExposure::hideSceneWhileUnseen(window);
        releaseWhenHidden(window);
    }
    setUpTray();
    return true;
}

void ZelkorApp::releaseWhenHidden(QQuickWindow* window) {
    // A window closed into the tray or minimised may stay unseen for days: its scene graph
    // and graphics context (tens of MiB, far more with a CPU-drawn OpenGL) go with it and
    // are made again on the next show. The screens themselves stay, so work they run
    // goes on.
    window->setPersistentSceneGraph(false);
    window->setPersistentGraphics(false);
    const auto unseen = [window] {
        return !window->isVisible() || (window->windowStates() & Qt::WindowMinimized);
    };
    const auto release = [window, unseen] {
        if (!unseen()) return;
        window->releaseResources();
        // What the window freed (its scene, the backing store, the objects deleted later
        // in the event loop, the screens visited before and since unloaded) stays resident
        // as free heap, scattered between blocks still in use, until it is asked back; once
        // the deferred deletions have run, it is. The GUI thread's font cache goes first: it
        // holds the window's font engines and glyph caches, which Qt's cache timer would
        // otherwise drop a few at a time, every ten seconds over the next minutes; fonts
        // still in use (the tray's) load again once.
        QTimer::singleShot(heapReleaseDelayMilliseconds, window, [window, unseen] {
            if (!unseen()) return;
            // The compiled screens visited before, and the script objects they left, are
            // held until asked for; a screen shown again compiles once more.
            if (QQmlEngine* engine = qmlEngine(window)) {
                engine->collectGarbage();
                engine->trimComponentCache();
            }
            QFont::cleanup();
            Platform::releaseFreeHeap();
            // The code and constants the visited screens ran stay in the page cache, out of
            // this process's resident size; what the tray goes on using comes back at once.
            Platform::releaseReadOnlyMappings();
        });
    };
    m_hiddenRelease = connect(window, &QWindow::visibleChanged, window, release);
    m_minimisedRelease = connect(window, &QWindow::windowStateChanged, window, release);
}

void ZelkorApp::setUpTray() {
    m_tray = std::make_unique<MenuBarTray>(m_engine, *m_menuBar, *m_privacy, [] { openFirstWindow(); });
    if (dockTrayIcon()) return;
    // A tray host that starts after the application (a panel started late in the
    // session, or restarted) still gets the icon.
    m_trayHostPoll.setInterval(trayHostPollMilliseconds);
    connect(&m_trayHostPoll, &QTimer::timeout, this, [this] {
        if (dockTrayIcon()) m_trayHostPoll.stop();
    });
    m_trayHostPoll.start();
}

bool ZelkorApp::dockTrayIcon() {
    // Without a tray host the main window is the only way back into the app, so closing
    // it must quit; with a tray the app keeps running in the background.
    const bool docked = m_tray && m_tray->showIcon();
    QApplication::setQuitOnLastWindowClosed(!docked);
    return docked;
}

}  // namespace ZelkorPro
