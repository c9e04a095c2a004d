// The application as a user runs it on one domain of the system inspector: the main
// window (Main.qml through ZelkorApp, with the tray and every monitor the app starts),
// switched to the monitor domain's inspector and to the domain named by
// $ZELKOR_BENCH_INSPECTOR_DOMAIN ("Network", the default, or "Memory", "CPU", "GPU",
// "ANE") once it shows, running until it is ended. bench/monitor-screens-cost.sh
// measures its whole-process CPU beside htop (scenarios "network", "network-shown",
// "memory-shown"). It prints "inspector domain shown" once there, then every second
// "frames N": the frames its window has drawn so far.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <clocale>
#include <cstdio>

#include "AppearanceSettings.hpp"
#include "ProAppModel.hpp"
#include "SystemInspectorScreen.hpp"
#include "ZelkorApp.hpp"

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

using namespace ZelkorPro;

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "16");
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
    ProAppModel::shared().setSelectedDomain(ProDomain::Monitor);
    ProAppModel::shared().setMonitorSubTab(1);

    const QString wanted = qEnvironmentVariable("ZELKOR_BENCH_INSPECTOR_DOMAIN", QStringLiteral("Network"));
    InspectorDomain domain = InspectorDomain::network;
    for (auto candidate : allInspectorDomains)
        if (rawValue(candidate) == wanted) domain = candidate;
    long frames = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&frames] {
        std::printf("frames %ld\n", frames);
        std::fflush(stdout);
    });

    // The inspector appears once the sensor monitor's first sample is in.
    QTimer find;
    QObject::connect(&find, &QTimer::timeout, [&find, &report, &frames, domain] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick || !quick->isVisible()) continue;
            const auto screens = quick->findChildren<SystemInspectorScreen*>();
            if (screens.isEmpty()) continue;
            screens.front()->model()->setSelectedDomain(domain);
            QObject::connect(quick, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
            std::printf("inspector domain shown\n");
            std::fflush(stdout);
            find.stop();
            report.start(1000);
            return;
        }
    });
    find.start(200);
    return QApplication::exec();
}
