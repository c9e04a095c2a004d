// The tray panel offscreen over this machine's live figures: each section expanded in
// turn shows what its model holds, the switches show their owners' states, and ending a
// process asks first, naming it; the tray icon is drawn for every readout. PNGs of each
// go into $ZELKOR_TRAY_SHOTS (a temporary folder when unset).
#include "AppearanceSettings.hpp"
#include "HealthKit/MonitoringSettings.hpp"
#include "MenuBarController.hpp"
#include "MonitoringCenter.hpp"
#include "Notifier.hpp"
#include "PrivacyMonitor.hpp"
#include "QmlTestSupport.hpp"
#include "MonitorKit/MenuBarReadout.hpp"
#include "ScreenShooter.hpp"
#include "TempDefaults.hpp"
#include "TrayControllerFixture.hpp"
#include "TrayIconImage.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

void runOffThread(std::function<void()> work, std::function<void()> done) {
    work();
    done();
}

}  // namespace

TEST(MenuBarPanelShots, LivePanelAndIcons) {
    Testing::WarningCollector warnings;
    const Testing::ShotFolder out("ZELKOR_TRAY_SHOTS");

    Testing::TempDefaults defaults;
    HealthKit::MonitoringSettings settings(defaults.store);
    Testing::DroppingNotifier notifier;
    MonitoringCenter center(settings, notifier, HealthKit::SystemHealthClock::shared(),
                            [](std::optional<double>) { return HealthKit::HealthInput{}; }, runOffThread);
    MenuBarController::Dependencies deps;
    deps.settings = &settings;
    deps.center = &center;
    MenuBarController controller(std::move(deps));
    PrivacyMonitor privacy(std::chrono::seconds(3), std::make_shared<DefaultCaptureProbe>(), defaults.defaults,
                           notifier, PrivacyMonitor::workerOffload(&controller));

    // This machine's only traffic may be none at all: a python3 child sends about
    // 2 MB/s to itself over a loopback TCP connection, so the traffic list likely has a row.
    QProcess talker;
    talker.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import socket,time\n"
                                 "s=socket.socket();s.bind(('127.0.0.1',0));s.listen(1)\n"
                                 "c=socket.create_connection(s.getsockname());a,_=s.accept()\n"
                                 "end=time.time()+60\n"
                                 "while time.time()<end:\n"
                                 "  c.sendall(b'x'*200000);a.recv(1<<20);time.sleep(0.1)\n")});

    {
        QQmlEngine engine;
        std::unique_ptr<QObject> object = Testing::loadPanelWindow(engine, controller, privacy);
        ASSERT_TRUE(object);
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window);
        window->show();
        Testing::settle();
        EXPECT_TRUE(controller.popoverOpen());
        privacy.setEnabled(true);

        // A few rounds of the panel's 1 s cadence, so rates and process groups are there.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(1100);
            controller.tick();
        }
        auto* content = window->property("content").value<QQuickItem*>();
        ASSERT_TRUE(content);
        QObject* model = content->property("model").value<QObject*>();
        ASSERT_TRUE(model);
        const auto shown = [&](const QString& text) { return Testing::findShown(window->contentItem(), text); };
        const auto expectShown = [&](const QString& text) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown(text) != nullptr; }, ZelkorTest::hangBoundMs))
                << "nothing shows " << text.toStdString() << "; shown: "
                << Testing::shownTexts(window->contentItem()).join(QStringLiteral(" | ")).toStdString();
        };
        const auto shoot = [&](const QString& name) {
            window->resize(window->width(), static_cast<int>(content->implicitHeight()));
            Testing::settle(10);
            QTest::qWait(300);
            Testing::saveShot(*window, out, name + QStringLiteral(".png"));
        };
        for (const char* label : {"Zelkor Pro", "CPU", "内存", "网络", "防休眠 (Keep Awake)",
                                  "隐私防窥监测 (Privacy)", "打开主界面", "退出"})
            expectShown(QString::fromUtf8(label));
        // The neural engine's section only on a machine that has one.
        const bool npu = model->property("anePresent").toBool();
        if (npu)
            expectShown(QStringLiteral("ANE 神经引擎"));
        else
            EXPECT_EQ(shown(QStringLiteral("ANE 神经引擎")), nullptr);

        // Each section, expanded, shows its rows as the model has them, or its waiting text.
        struct Section {
            const char* domain;
            const char* rows;
            const char* rowText;
            const char* waiting;
        };
        for (const Section& section : {Section{"cpu", "cpuGroups", "valueText", "正在采样 CPU 进程..."},
                                       Section{"memory", "memoryGroups", "valueText", "正在采样内存进程..."},
                                       Section{"network", "networkRows", "name", "正在检测网络进程..."},
                                       Section{"ane", "aneClients", nullptr, "ANE 待机中 · 随时就绪"}}) {
            SCOPED_TRACE(section.domain);
            if (!npu && std::string_view(section.domain) == "ane") continue;
            model->setProperty("selectedDomain", QString::fromLatin1(section.domain));
            controller.tick();
            Testing::settle(10);
            const QVariantList rows = model->property(section.rows).toList();
            if (rows.isEmpty()) {
                expectShown(QString::fromUtf8(section.waiting));
            } else {
                EXPECT_EQ(shown(QString::fromUtf8(section.waiting)), nullptr);
                if (section.rowText) expectShown(rows.front().toMap().value(QString::fromLatin1(section.rowText)).toString());
            }
            shoot(QStringLiteral("panel-") + QString::fromLatin1(section.domain));
        }
        // In both appearances every figure, tinted or not, reads on the panel: each section
        // open in turn, then all closed (the header's uptime and the footer).
        const QPalette original = QGuiApplication::palette();
        for (const bool dark : {false, true}) {
            const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
            QGuiApplication::setPalette(AppearanceSettings::paletteFor(dark, other));
            for (const char* domain : {"cpu", "memory", "network", "ane", ""}) {
                model->setProperty("selectedDomain", QString::fromLatin1(domain));
                controller.tick();
                Testing::settle(10);
                const QStringList unreadable =
                    Testing::unreadableTexts(window->contentItem(), QGuiApplication::palette().color(QPalette::Window));
                EXPECT_TRUE(unreadable.isEmpty()) << (dark ? "dark, " : "light, ") << domain << ": "
                                                  << unreadable.join(QStringLiteral("; ")).toStdString();
            }
            shoot(dark ? QStringLiteral("panel-readable-dark") : QStringLiteral("panel-readable-light"));
        }
        QGuiApplication::setPalette(original);

        // Collapsed, a section's rows are gone.
        model->setProperty("selectedDomain", QString());
        Testing::settle(10);
        EXPECT_EQ(shown(QStringLiteral("ANE 待机中 · 随时就绪")), nullptr);

        // The switches show their owners' states (keep-awake may be refused here), and a
        // status line says what was done.
        controller.setKeepAwake(true);
        QMetaObject::invokeMethod(model, "postStatus", Q_ARG(QString, QStringLiteral("已关闭 Example")));
        expectShown(QStringLiteral("已关闭 Example"));
        Testing::settle(10);
        QQuickItem* keepAwake = shown(QStringLiteral("防休眠 (Keep Awake)"));
        ASSERT_TRUE(keepAwake);
        EXPECT_EQ(keepAwake->property("checked").toBool(), controller.keepAwake());
        QQuickItem* privacySwitch = shown(QStringLiteral("隐私防窥监测 (Privacy)"));
        ASSERT_TRUE(privacySwitch);
        EXPECT_EQ(privacySwitch->property("checked").toBool(), privacy.enabled());
        shoot(QStringLiteral("panel-collapsed-switches"));
        controller.setKeepAwake(false);

        QMetaObject::invokeMethod(model, "requestProcessTermination", Q_ARG(int, 4242), Q_ARG(qint64, 4242),
                                  Q_ARG(QString, QStringLiteral("curl")), Q_ARG(bool, true));
        const QString confirm = model->property("confirmText").toString();
        EXPECT_TRUE(confirm.contains(QStringLiteral("curl"))) << confirm.toStdString();
        expectShown(confirm);
        expectShown(QStringLiteral("结束"));
        shoot(QStringLiteral("panel-confirm"));
        QMetaObject::invokeMethod(model, "cancelTermination");
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(confirm) == nullptr; }, ZelkorTest::hangBoundMs)) << "cancelled: the question goes";
        Testing::settle();
    }

    talker.kill();
    talker.waitForFinished(ZelkorTest::hangBoundMs);

    for (const auto readout : MonitorKit::allMenuBarReadouts) {
        settings.setMenuBarReadout(readout);
        const QString raw = QString::fromUtf8(MonitorKit::rawValue(readout).data());
        SCOPED_TRACE(raw.toStdString());
        const QImage icon = renderTrayIcon(controller.readoutSymbol(), controller.statusTitle(), 48, 2.0);
        EXPECT_EQ(icon.height(), 96);
        EXPECT_TRUE(Testing::hasContent(icon));
        EXPECT_TRUE(icon.save(QDir(out).filePath(QStringLiteral("icon-") + raw + QStringLiteral(".png"))));
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
