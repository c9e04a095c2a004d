#include "AppearanceSettings.hpp"
#include "HistoryStore.hpp"
#include "ZelkorApp.hpp"

#include <QApplication>
#include <QtQml/QQmlExtensionPlugin>

#include <clocale>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Widgets are needed for the tray icon and its menu.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelkorPro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelkor Pro"));
    QApplication::setOrganizationName(QStringLiteral("Ostrival"));
    QApplication::setOrganizationDomain(QStringLiteral("ostrival.com"));
    QApplication::setApplicationVersion(QStringLiteral(ZELKOR_APP_VERSION));
    ZelkorPro::ZelkorApp::configureAppearance();
    // The interface language is fixed for the whole run; the theme follows every change.
    ZelkorPro::AppearanceSettings& appearance = ZelkorPro::AppearanceSettings::shared();
    appearance.installTranslator(app);
    appearance.applyToApplication();
    // Opened before any window so a store that cannot be opened is reported at start-up.
    ZelkorPro::HistoryStore::shared();

    ZelkorPro::ZelkorApp zelkor;
    if (!zelkor.start()) {
        std::fprintf(stderr, "zelkor-pro: the main window could not be loaded from %s; see the QML errors above\n",
                     ZelkorPro::ZelkorApp::mainUrl);
        return 1;
    }
    return app.exec();
}
