#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace ZelkorPro {

/// Whether the window an item lies in can be seen: it is shown, not minimised, and the
/// windowing system exposes it (mapped, with something of it on screen). A window closed
/// into the tray, minimised, unmapped by the desktop, or shown but not yet given its first
/// expose (before its first frame) is not exposed. Attached in QML as
/// `WindowExposure.exposed` to any item; the main window and the tray panel hide their
/// content while it is false, so every screen reads as off screen (monitors stop,
/// spinners, pulses and timers stand still) and nothing animates, polishes or draws for a
/// window nobody sees. Follows the item into another window. GUI thread only.
class WindowExposure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("WindowExposure is an attached property")
    QML_ATTACHED(WindowExposure)
    Q_PROPERTY(bool exposed READ exposed NOTIFY exposedChanged)

  public:
    /// Follows the window of `owner` (an item; any other object has no window and is never
    /// exposed).
    explicit WindowExposure(QObject* owner);

    static WindowExposure* qmlAttachedProperties(QObject* owner);

    bool exposed() const { return m_exposed; }
    /// What `exposed` is for `window` now (false for none).
    static bool isExposed(const QWindow* window);
    /// Hides the whole scene of `window` while it is not exposed: beside its content,
    /// the overlay that holds its open popups, menus, tool tips and their dimming, which
    /// lie outside any content item a screen can hide. What runs there only while visible
    /// (a spinner in a popup) then stands still with the window. For as long as the
    /// window lives.
    static void hideSceneWhileUnseen(QQuickWindow* window);

  signals:
    void exposedChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow(QWindow* window);
    void update();

    QPointer<QWindow> m_window;
    bool m_exposed = false;
};

}  // namespace ZelkorPro
