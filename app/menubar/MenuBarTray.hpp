#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

#include "TrayIconImage.hpp"

class QWidget;

class QQmlEngine;
class QQuickWindow;

namespace ZelkorPro {

class MenuBarController;
class PrivacyMonitor;

/// The tray icon and its panel. The icon shows the controller's readout drawn into
/// the image (symbol and value) at the size the tray gives it, and the full text in its
/// tooltip; the picture is handed to the tray only when the symbol, the text or that
/// size changed, and drawn only when it is not among the last few shown. A click toggles the panel, a frameless window placed next
/// to the icon (at the cursor when the tray does not tell where the icon is). The menu
/// offers the panel, the main window and quit. Without a tray host no icon is shown and
/// the panel can still be opened from the main window. GUI thread only.
class MenuBarTray : public QObject {
    Q_OBJECT

public:
    MenuBarTray(QQmlEngine& engine, MenuBarController& controller, PrivacyMonitor& privacy,
                std::function<void()> openApp, QObject* parent = nullptr);
    ~MenuBarTray() override;

    /// The process-wide tray, once the application made it; null before and in tests.
    static MenuBarTray* instance();

    /// Shows the icon when the desktop has a tray host; false otherwise.
    bool showIcon();
    bool iconShown() const { return m_icon != nullptr; }

    /// The panel window, made on first use; null when its QML could not be loaded.
    QQuickWindow* panel();
    void showPanel();
    void togglePanel();

    /// The text of the tooltip: the title and the readout.
    QString toolTip() const;

public slots:
    /// Brings up the main window (the panel's and the menu's "open main window").
    void openApp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateIcon();
    /// The icon's side in device-independent pixels: the docked icon's own size, read
    /// without asking the X server where it is; a common tray size before it is docked.
    int iconSize();

    QQmlEngine& m_engine;
    MenuBarController& m_controller;
    PrivacyMonitor& m_privacy;
    std::function<void()> m_openApp;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QPointer<QQuickWindow> m_panel;
    /// The X11 tray's icon window (Qt's own widget), where the tray embeds one.
    QPointer<QWidget> m_iconWidget;
    TrayIconPictures m_pictures;
    QString m_shownToolTip;
};

}  // namespace ZelkorPro
