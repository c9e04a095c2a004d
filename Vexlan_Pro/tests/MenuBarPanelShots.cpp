// Renders the tray panel offscreen over this machine's live figures and saves PNGs of
// it (each section expanded in turn, the switches, the confirmation) and of the tray
// icon for every readout into $ZELKOR_TRAY_SHOTS (skipped when unset).
#include "HealthKit/MonitoringSettings.hpp"
#include "MenuBarController.hpp"
#include "MonitoringCenter.hpp"
#include "Notifier.hpp"
#include "PrivacyMonitor.hpp"
#include "QmlTestSupport.hpp"
#include "RarozuVozuzurEdu/MenuBarReadout.hpp"
#include "TempDefaults.hpp"
#include "TrayIconImage.hpp"

#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZelkorPro;

namespace {

// Discards each notification, so taking the pictures puts none on the desktop.
class DroppingNotifier final : public Notifier {
public:
    void post(const Notification&) override {}
};

// Runs both steps on the calling thread, one after the other, whatever the name says. The work and
// its follow-up are done when the call returns, so nothing needs to be waited for.
void runOffThread(std::function<void()> work, std::function<void()> done) {
    work();
    done();
}

}  // namespace

// Drives the real controller and panel, then draws the icons straight from the controller without
// the panel. The figures differ from run to run, so the checks cover loading and saving, not the
// content of the pictures.
TEST(MenuBarPanelShots, LivePanelAndIcons) {
    const QString out = qEnvironmentVariable("ZELKOR_TRAY_SHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set ZELKOR_TRAY_SHOTS to a folder to take the screenshots";
    // Creates the folder and its parents if needed, since saving an image does not create them.
    QDir().mkpath(out);

    // The settings changed below go to this temporary store, not to the user's own.
    Testing::TempDefaults defaults;
    HealthKit::MonitoringSettings settings(defaults.store);
    DroppingNotifier notifier;
    // The health input is a fixed empty value whatever argument comes in, so only the other
    // figures are live.
    MonitoringCenter center(settings, notifier, HealthKit::SystemHealthClock::shared(),
                            [](std::optional<double>) { return HealthKit::HealthInput{}; }, runOffThread);
    MenuBarController::Dependencies deps;
    // These are plain pointers. Both objects are declared before the controller and so outlive it.
    deps.settings = &settings;
    deps.center = &center;
    MenuBarController controller(std::move(deps));
    PrivacyMonitor privacy(std::chrono::seconds(3), std::make_shared<DefaultCaptureProbe>(), defaults.defaults,
                           notifier, PrivacyMonitor::workerOffload(&controller));

    // This machine's only traffic may be none at all: a python3 child sends about
    // 2 MB/s to itself over a loopback TCP connection, so the traffic list has a row.
    QProcess talker;
    // Port 0 lets the system choose a free port. Reading after each send keeps the socket buffers
    // from filling, and the 60 second limit ends the child even if the test stops before killing
    // it.
    talker.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import socket,time\n"
                                 "s=socket.socket();s.bind(('127.0.0.1',0));s.listen(1)\n"
                                 "c=socket.create_connection(s.getsockname());a,_=s.accept()\n"
                                 "end=time.time()+60\n"
                                 "while time.time()<end:\n"
                                 "  c.sendall(b'x'*200000);a.recv(1<<20);time.sleep(0.1)\n")});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("MenuBarPanelWindow.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
         {QStringLiteral("privacy"), QVariant::fromValue(&privacy)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // The root of this QML file is a window itself, so it needs no host window, only a cast.
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->show();
    Testing::settle();
    // Nothing in the test tells the controller that the panel is open, so this shows that the
    // window reported it.
    EXPECT_TRUE(controller.popoverOpen());
    privacy.setEnabled(true);

    // A few seconds of the panel's 1 s cadence, so rates and process groups are there.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(1100);
        controller.tick();
    }
    auto* content = window->property("content").value<QQuickItem*>();
    ASSERT_TRUE(content);
    QObject* model = content->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    // The panel's height follows its content, which changes with the open section. The window is
    // therefore resized first, then given time to lay out and finish its animations, and only then
    // grabbed.
    auto shoot = [&](const QString& name) {
        window->resize(window->width(), static_cast<int>(content->implicitHeight()));
        Testing::settle(10);
        QTest::qWait(300);
        const QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(out + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    };
    for (const char* domain : {"cpu", "memory", "network", "ane"}) {
        model->setProperty("selectedDomain", QString::fromLatin1(domain));
        // Ticks once after the section changes, so the opened section gets a fresh sample before
        // its picture.
        controller.tick();
        shoot(QStringLiteral("panel-") + QString::fromLatin1(domain));
    }
    // An empty name selects no section, so all of them are collapsed.
    model->setProperty("selectedDomain", QString());
    controller.setKeepAwake(true);
    QMetaObject::invokeMethod(model, "postStatus", Q_ARG(QString, QStringLiteral("已关闭 Example")));
    shoot(QStringLiteral("panel-collapsed-switches"));
    // Switched off again straight after the shot, so the rest of the test does not run with it on.
    controller.setKeepAwake(false);
    // The pid and name are sample values for the question. It is cancelled after the shot without
    // being confirmed.
    QMetaObject::invokeMethod(model, "requestProcessTermination", Q_ARG(int, 4242), Q_ARG(QString, QStringLiteral("curl")),
                              Q_ARG(bool, true));
    shoot(QStringLiteral("panel-confirm"));
    QMetaObject::invokeMethod(model, "cancelTermination");

    talker.kill();
    // Waits for the killed child to end, so the QProcess is not destroyed while its process is
    // still running.
    talker.waitForFinished(3000);

    for (const auto readout : RarozuVozuzurEdu::allMenuBarReadouts) {
        // Set before the symbol and title are read, because the controller takes the chosen
        // readout from these settings.
        settings.setMenuBarReadout(readout);
        // Only a bare pointer is passed on, so the raw value has to be text that ends in a null
        // character.
        const QString raw = QString::fromUtf8(RarozuVozuzurEdu::rawValue(readout).data());
        const QImage icon = renderTrayIcon(controller.readoutSymbol(), controller.statusTitle(), 48, 2.0);
        EXPECT_TRUE(icon.save(out + QStringLiteral("/icon-") + raw + QStringLiteral(".png")));
    }
}
