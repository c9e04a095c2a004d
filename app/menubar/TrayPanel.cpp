/*
 * Gives QML and C++ one process-wide object that passes questions and the request to open on to
 * the current tray; without a tray it answers false or does nothing.
 */
#include "TrayPanel.hpp"

#include <QQmlEngine>

#include "MenuBarTray.hpp"

namespace ZelkorPro {

TrayPanel& TrayPanel::shared() {
    static auto* instance = new TrayPanel();
    return *instance;
}

TrayPanel* TrayPanel::create(QQmlEngine*, QJSEngine*) {
    auto* panel = &shared();
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    return panel;
}

bool TrayPanel::available() const { return MenuBarTray::instance() != nullptr; }

bool TrayPanel::iconShown() const { return MenuBarTray::instance() && MenuBarTray::instance()->iconShown(); }

void TrayPanel::show() {
    if (auto* tray = MenuBarTray::instance()) tray->showPanel();
}

}  // namespace ZelkorPro
