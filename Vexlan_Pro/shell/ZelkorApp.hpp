#pragma once

#include <QMenu>
#include <QObject>
#include <QQmlApplicationEngine>
#include <QSystemTrayIcon>

#include <memory>

namespace ZelkorPro {

/// The application object: loads the main window and, where the desktop has a tray host,
/// shows the tray icon with its menu. Lives for the whole process. GUI thread only.
class ZelkorApp : public QObject {
    Q_OBJECT

public:
    /// The URL of the main window's QML file.
    static constexpr const char* mainUrl = "qrc:/qt/qml/ZelkorPro/Main.qml";

    /// Application-wide look shared by the app, the tests and the screenshot tool:
    /// the Qt Quick Controls style (unless the user chose one) and the interface font.
    /// Call after the QApplication exists and before any QML is loaded.
    static void configureAppearance();

    /// Raises and activates the first main window of the application; never creates one.
    static void openFirstWindow();

    ZelkorApp();
    ~ZelkorApp() override;

    /// Loads the main window and sets up the tray. Returns false when the main window
    /// could not be created (the QML errors have been printed by then).
    bool start();

    QQmlApplicationEngine& engine() { return m_engine; }

private:
    void setUpTray();

    QQmlApplicationEngine m_engine;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

}  // namespace ZelkorPro
