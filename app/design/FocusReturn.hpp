#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// Gives the keyboard back to the control that opened a dialog, a menu or any other pop-up
/// of a window once it closes. Qt hands the focus of a closed pop-up to the window's
/// content, so Tab would start again at the window's first control; this puts it on the
/// control that held it when the pop-up took it, with its ring when the keyboard had put
/// it there. A pop-up opened from inside another (a confirmation from a menu entry) gives
/// it back to the first one's opener once both are closed. When the opener is gone or can
/// no longer take the focus, the nearest Tab stop inside what held it (its list, its
/// card) takes it. A screen that moved the focus itself meanwhile keeps its choice.
///
/// The same holds whenever the control that holds the keyboard goes away: a row removed
/// by a refresh seconds after its menu closed, a button hidden or disabled by what it
/// started. Qt then hands the focus to the window's content or to a scope around the
/// control, where the ring vanishes and Tab starts again at the top; the watcher gives it
/// to the Tab stop nearest to where the control was, inside the nearest part of the
/// window that is still shown.
///
/// Placed in a window (`FocusReturn {}`) it watches that window; `watch` does the same
/// from C++. GUI thread only.
class FocusReturn : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit FocusReturn(QObject* parent = nullptr);

    /// Watches `window` for as long as it lives; a second call for the same window does nothing.
    static void watch(QQuickWindow* window);

    void classBegin() override {}
    void componentComplete() override;
};

/// The watcher of one window (see FocusReturn).
class FocusReturnWatcher : public QObject {
    Q_OBJECT

public:
    explicit FocusReturnWatcher(QQuickWindow* window);

    /// The pop-up (a QQuickPopup) whose content holds `item`, or null.
    static QObject* popupOf(const QQuickItem* item);

private slots:
    void onPopupClosed();

private:
    // Who held the keyboard when a pop-up took it, and everything around it, nearest
    // first, for when it is gone.
    struct Opener {
        QPointer<QQuickItem> item;
        bool byKeyboard = false;
        QList<QPointer<QQuickItem>> around;
        // Its centre in the window when it took the keyboard, for the stop nearest to it.
        QPointF centre;
        // The pop-up it sits in, if any: a pop-up's own closing is handled as such.
        QPointer<QObject> popup;
        bool inPopup = false;
    };

    static Opener placeOf(QQuickItem* item);
    void focusMoved();
    void hold(QQuickItem* item);
    // Whether the keyboard sits nowhere a user can see: on no item, on the window's
    // content, on something around the control that held it, or on a hidden pop-up.
    bool lostFrom(const QQuickItem* focused, const Opener& held) const;
    // `fellTo` is where Qt put the keyboard when the control went (a list, the window's
    // content), null when it stayed on a hidden control.
    void recover(const Opener& held, const QPointer<QQuickItem>& fellTo);
    void recoverNow(const Opener& held, const QPointer<QQuickItem>& fellTo);
    void giveToNearest(const Opener& held, Qt::FocusReason reason);
    void waitForEnabled(const Opener& held);
    void endWait();
    void popupClosed(QObject* popup);
    void giveBack(const Opener& recorded);
    static bool byKeyboard(const QQuickItem* item);
    // The opener to give the focus to, following pop-ups opened from closed pop-ups.
    Opener resolve(Opener opener) const;
    bool usable(const QQuickItem* item) const;
    QQuickItem* nearestStopWithin(QQuickItem* scope, QPointF centre) const;

    QQuickWindow* m_window;
    // Where the keyboard is, and the watch on it going away.
    Opener m_held;
    QList<QMetaObject::Connection> m_heldWatch;
    Opener m_waiting;  ///< a control disabled while in sight, which takes the keyboard back when enabled
    QList<QMetaObject::Connection> m_waitWatch;
    QHash<QObject*, Opener> m_open;
    // Closed pop-ups' openers, kept while a pop-up opened from inside them may still close.
    QHash<QObject*, Opener> m_closed;
    QList<QPointer<QObject>> m_connected;
};

}  // namespace ZelkorPro
