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
    };

    void focusMoved();
    void popupClosed(QObject* popup);
    void giveBack(const Opener& recorded);
    static bool byKeyboard(const QQuickItem* item);
    // The opener to give the focus to, following pop-ups opened from closed pop-ups.
    Opener resolve(Opener opener) const;
    bool usable(const QQuickItem* item) const;
    QQuickItem* nextStopWithin(QQuickItem* scope) const;

    QQuickWindow* m_window;
    QPointer<QQuickItem> m_last;
    bool m_lastByKeyboard = false;
    QHash<QObject*, Opener> m_open;
    // Closed pop-ups' openers, kept while a pop-up opened from inside them may still close.
    QHash<QObject*, Opener> m_closed;
    QList<QPointer<QObject>> m_connected;
};

}  // namespace ZelkorPro
