#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

/// The main window's way to the tray panel where the desktop has no tray host to show
/// the icon. GUI thread only.
class TrayPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Whether the application made its tray (false in tests and tools).
    Q_PROPERTY(bool available READ available NOTIFY changed)
    /// Whether the icon is docked in a tray.
    Q_PROPERTY(bool iconShown READ iconShown NOTIFY changed)

public:
    static TrayPanel& shared();
    static TrayPanel* create(QQmlEngine*, QJSEngine*);

    bool available() const;
    bool iconShown() const;
    /// Opens the panel (at the pointer when there is no icon to place it by).
    Q_INVOKABLE void show();
    /// Called by the tray when it was made or its icon shown.
    void notifyChanged() { emit changed(); }

signals:
    void changed();

private:
    // Not default-constructible from outside: QML would otherwise build a panel of its
    // own instead of calling `create`, and never hear the tray's change notices.
    TrayPanel() = default;
};

}  // namespace ZelkorPro
