#pragma once

#include <QObject>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <memory>

class QQuickWindow;

namespace ZelkorPro {

class MenuBarController;
class MenuBarTray;
class PrivacyMonitor;

/// The application object: creates the tray controller and the privacy monitor (both
/// run for the whole process, window open or not), loads the main window and, where
/// the desktop has a tray host, shows the tray icon with its panel; without one it
/// looks for a host every two seconds and docks the icon once one appears. Closing
/// the main window quits while no icon is docked. A main window closed into the tray
/// releases its scene graph and graphics resources, then gives the freed heap back to
/// the system. Lives for the whole process.
/// GUI thread only.
class ZelkorApp : public QObject {
    Q_OBJECT

public:
    /// The URL of the main window's QML file.
    static constexpr const char* mainUrl = "qrc:/qt/qml/ZelkorPro/Main.qml";

    /// Application-wide look shared by the app, the tests and the screenshot tool:
    /// the Qt Quick Controls style (unless the user chose one) and the interface font, the
    /// CJK face alone for a Chinese interface, after the system's Latin face otherwise.
    /// Call after the QApplication exists and before any QML is loaded.
    static void configureAppearance(bool chineseInterface = true);

    /// Makes `engine` ready for the app's QML: the module's import path and the image
    /// providers its screens name ("image://appicon/..."). Every engine that shows the
    /// app's screens goes through here: the app's own, the tests' and the tools'.
    static void prepareEngine(QQmlEngine& engine);

    /// Raises and activates the first main window of the application; never creates one.
    static void openFirstWindow();

    ZelkorApp();
    ~ZelkorApp() override;

    /// Loads the main window and sets up the tray. Returns false when the main window
    /// could not be created (the QML errors have been printed by then).
    bool start();

    QQmlApplicationEngine& engine() { return m_engine; }
    MenuBarController* menuBar() const { return m_menuBar.get(); }
    PrivacyMonitor* privacy() const { return m_privacy.get(); }
    MenuBarTray* tray() const { return m_tray.get(); }

private:
    void setUpTray();
    /// Shows the icon when a tray host exists and sets whether closing the window quits.
    bool dockTrayIcon();
    void releaseWhenHidden(QQuickWindow* window);

    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<PrivacyMonitor> m_privacy;
    QQmlApplicationEngine m_engine;
    QMetaObject::Connection m_hiddenRelease;
    QMetaObject::Connection m_minimisedRelease;
    std::unique_ptr<MenuBarTray> m_tray;
    QTimer m_trayHostPoll;
};

}  // namespace ZelkorPro
