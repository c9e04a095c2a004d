// Entry point of the app tests: a QApplication on the offscreen platform, with the XDG
// folders pointed at a temporary directory so no test reads or writes the user's files.
#include "ZelkorApp.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(ZelkorProPlugin)

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "ZelkorProTests: cannot create a temporary folder\n");
        return 1;
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        qputenv(name, (home.path() + QLatin1Char('/') + QString::fromLatin1(name)).toLocal8Bit());
    }
    qputenv("HOME", home.path().toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelkorProTests"));
    ZelkorPro::ZelkorApp::configureAppearance();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
