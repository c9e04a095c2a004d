// The application as a user runs it on the system inspector's network table: the main
// window (Main.qml through ZelkorApp, with the tray and every monitor the app starts),
// switched to the monitor domain's inspector and its network domain once it shows,
// running until it is ended. bench/monitor-screens-cost.sh measures its whole-process
// CPU beside htop (scenario "network"). It prints "network domain shown" once there.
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

    // The inspector appears once the sensor monitor's first sample is in.
    QTimer find;
    QObject::connect(&find, &QTimer::timeout, [&find] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (!quick || !quick->isVisible()) continue;
            const auto screens = quick->findChildren<SystemInspectorScreen*>();
            if (screens.isEmpty()) continue;
            screens.front()->model()->setSelectedDomain(InspectorDomain::network);
            std::printf("network domain shown\n");
            std::fflush(stdout);
            find.stop();
            return;
        }
    });
    find.start(200);
    return QApplication::exec();
}
