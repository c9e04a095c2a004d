#include "AccountIdentity.hpp"
#include "AppearanceSettings.hpp"
#include "DuplicateAutoShare.hpp"
#include "HistoryStore.hpp"
#include "LoopExitGuard.hpp"
#include "Relaunch.hpp"
#include "RenderingSetup.hpp"
#include "SingleInstance.hpp"
#include "WaylandTextInput.hpp"
#include "WebAuthSession.hpp"
#include "ZelkorApp.hpp"

#include <BaseKit/OwnerHandoff.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/HeapRelease.hpp>
#include <Platform/TerminationSignals.hpp>

#include <QApplication>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <string>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

int main(int argc, char** argv) {
    Platform::keepHeapReturnable();
    std::setlocale(LC_ALL, "");
    // From the first moment on, a request to end (logout, kill, Ctrl-C, a closed
    // terminal) waits for the event loop and leaves through the same quit as the
    // menu's, so the instance socket and its lock are removed and sessions closed.
    const int endRequests = Platform::TerminationSignals::install();
    ZelkorPro::Relaunch::rememberLaunch(argc, argv);
    // Before any of Qt starts: a second launch only asks the running instance to show
    // its window and leaves.
    // A browser that finished a sign-in starts the program with the redirect address; it
    // belongs to the instance that is waiting for it.
    const std::string openUrl = argc > 1 && std::strchr(argv[1], ':') != nullptr ? argv[1] : "";
    auto claim = ZelkorPro::SingleInstance::claim(ZelkorPro::SingleInstance::defaultSocketPath(), 10.0, openUrl);
    if (claim.outcome == ZelkorPro::SingleInstance::Outcome::handedOff) return 0;
    const bool alone = claim.outcome == ZelkorPro::SingleInstance::Outcome::alone;
    if (alone)
        std::fprintf(stderr, "zelkor-pro: running without the one-instance socket: %s\n", claim.reason.c_str());

    // A window with something moving is redrawn at most about 60 times a second, as a
    // display would show it; without a display's pace the software renderer would draw a
    // frame every 5 ms for as long as a gauge eases.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "16");

    // Before the application and its threads exist: the probe runs in a child process.
    const auto rendering = ZelkorPro::RenderingSetup::chooseSceneGraphBackend(argc, argv);
    if (rendering.software)
        std::fprintf(stderr, "zelkor-pro: drawing with Qt Quick's software renderer: %s\n", qPrintable(rendering.reason));

    // Before Qt connects to the compositor: a compositor without a seat must not be asked
    // for one by the first empty text.
    if (const auto textInput = ZelkorPro::WaylandTextInput::avoidTextInputWithoutSeat())
        std::fprintf(stderr, "zelkor-pro: %s\n", qPrintable(*textInput));

    // Widgets are needed for the tray icon and its menu.
    QApplication app(argc, argv);
    // Qt's raster fills spread every tall fill over the shared pool, one task per 64 lines.
    // The live screens only redraw small pieces each second, and waking a thread per core
    // for each of them costs far more than it saves; the application runs no work of its
    // own on this pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QSocketNotifier endNotifier(endRequests, QSocketNotifier::Read);
    endNotifier.setEnabled(endRequests >= 0);
    QObject::connect(&endNotifier, &QSocketNotifier::activated, &app, [endRequests] {
        while (Platform::TerminationSignals::take(endRequests) != 0) {
        }
        QCoreApplication::quit();
    });
    ZelkorPro::InstanceServer instance(std::move(claim));
    // A quitting instance stops answering at once, so a launch in that moment takes over.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, [&instance] { instance.release(); });
    QObject::connect(&instance, &ZelkorPro::InstanceServer::activationRequested, &app,
                     [] { ZelkorPro::ZelkorApp::openFirstWindow(); });
    QObject::connect(&instance, &ZelkorPro::InstanceServer::openUrlRequested, &app,
                     [](const QString& url) { ZelkorPro::WebAuthSession::shared().deliver(QUrl(url)); });
    QApplication::setApplicationName(QStringLiteral("ZelkorPro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelkor Pro"));
    QApplication::setOrganizationName(QStringLiteral("Ostrival"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrival.com"));
    QApplication::setApplicationVersion(QStringLiteral(ZELKOR_APP_VERSION));
    // The interface language is fixed for the whole run; the theme follows every change.
    ZelkorPro::AppearanceSettings& appearance = ZelkorPro::AppearanceSettings::shared();
    const bool translated = appearance.installTranslator(app);
    ZelkorPro::ZelkorApp::configureAppearance(translated &&
                                              appearance.interfaceLanguage() ==
                                                  ZelkorPro::AppearanceSettings::Language::SimplifiedChinese);
    appearance.applyToApplication();
    // Opened before any window so a store that cannot be opened is reported at start-up.
    ZelkorPro::HistoryStore::shared();
    // The stored session is restored from the keyring and checked once with the account server.
    // Without the one-instance socket a second instance may share this home and keyring.
    ZelkorPro::AccountIdentity::shared().setOtherInstancesPossible(alone);
    ZelkorPro::AccountIdentity::shared().refresh();

    std::optional<ZelkorPro::ZelkorApp> zelkor(std::in_place);
    if (!zelkor->start()) {
        std::fprintf(stderr, "zelkor-pro: the main window could not be loaded from %s; see the QML errors above\n",
                     ZelkorPro::ZelkorApp::mainUrl);
        return 1;
    }
    // Automatic duplicate sharing checks once now, then every 15 minutes.
    ZelkorPro::DuplicateAutoShare::shared().start();
    // The end of a run, once its loop is over: the screens go and cancel what they started,
    // but a run may still be ending on a worker (a benchmark finishing its sample, a request
    // its timeout): it ends before the statics it uses, ours and the libraries', are destroyed.
    const auto endRun = [&zelkor](int status) {
        zelkor.reset();
        if (BaseKit::WorkerPool::settleAll(std::chrono::seconds(5))) return;
        // Work that does not end in time (a hung mount, a sample on a machine too busy to
        // finish it) would go on using the statics while they are torn down: the program
        // leaves without tearing anything down, and the kernel closes what it held.
        std::fprintf(stderr, "zelkor-pro: leaving with work still running on a worker thread\n");
        std::fflush(nullptr);
        std::_Exit(status);
    };
    // A display that is gone ends the program with exit() from inside the loop (Qt's X11
    // platform, status 1): the same end runs first, after what the loop's end would have
    // told (the instance socket released, the history store closed, the session ended).
    // The guard is made after what the screens' teardown reads on this thread, so that
    // it goes first.
    BaseKit::OwnerHandoff::prepareCallingThread();
    ZelkorPro::LoopExitGuard::arm([&app, &endRun] {
        std::fprintf(stderr, "zelkor-pro: ended from inside the event loop (the display is gone): ending the run\n");
        QMetaObject::invokeMethod(&app, "aboutToQuit", Qt::DirectConnection);
        endRun(1);
    });
    const int status = app.exec();
    ZelkorPro::LoopExitGuard::disarm();
    endRun(status);
    return status;
}
