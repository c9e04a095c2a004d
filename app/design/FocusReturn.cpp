#include "FocusReturn.hpp"

#include <algorithm>

namespace ZelkorPro {

namespace {

constexpr const char* watcherName = "zelkorFocusReturn";

}  // namespace

FocusReturn::FocusReturn(QObject* parent) : QObject(parent) {}

void FocusReturn::watch(QQuickWindow* window) {
    if (!window || window->findChild<FocusReturnWatcher*>(QString::fromUtf8(watcherName), Qt::FindDirectChildrenOnly))
        return;
    new FocusReturnWatcher(window);
}

void FocusReturn::componentComplete() {
    if (auto* window = qobject_cast<QQuickWindow*>(parent())) {
        watch(window);
        return;
    }
    if (auto* item = qobject_cast<QQuickItem*>(parent())) {
        if (item->window()) watch(item->window());
        connect(item, &QQuickItem::windowChanged, this, [](QQuickWindow* window) { watch(window); });
    }
}

FocusReturnWatcher::FocusReturnWatcher(QQuickWindow* window) : QObject(window), m_window(window) {
    setObjectName(QString::fromUtf8(watcherName));
    connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusReturnWatcher::focusMoved);
}

QObject* FocusReturnWatcher::popupOf(const QQuickItem* item) {
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem")) {
            QObject* popup = up->parent();
            return popup && popup->inherits("QQuickPopup") ? popup : nullptr;
        }
    }
    return nullptr;
}

void FocusReturnWatcher::focusMoved() {
    QQuickItem* focused = m_window->activeFocusItem();
    if (!focused) return;
    QObject* popup = popupOf(focused);
    if (popup && !m_open.contains(popup) && m_last && m_last != focused && popupOf(m_last) != popup) {
        Opener opener{m_last, m_lastByKeyboard, {}};
        for (QQuickItem* up = m_last->parentItem(); up; up = up->parentItem()) opener.around.append(up);
        m_open.insert(popup, opener);
        m_closed.remove(popup);
        const bool connected = std::any_of(m_connected.begin(), m_connected.end(),
                                           [&](const QPointer<QObject>& known) { return known == popup; });
        if (!connected) {
            m_connected.removeAll(nullptr);
            m_connected.append(popup);
            // Called after Qt has handed the closed pop-up's focus to the window's content.
            connect(popup, SIGNAL(closed()), this, SLOT(onPopupClosed()));
            connect(popup, &QObject::destroyed, this, [this, popup] {
                m_open.remove(popup);
                m_closed.remove(popup);
            });
        }
    }
    m_last = focused;
    m_lastByKeyboard = byKeyboard(focused);
    // A control learns why it got the focus from the focus event, which may come after
    // this signal: read again once the event has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, item = QPointer<QQuickItem>(focused)] {
            if (item && item == m_last && item->hasActiveFocus()) m_lastByKeyboard = byKeyboard(item);
        },
        Qt::QueuedConnection);
}

bool FocusReturnWatcher::byKeyboard(const QQuickItem* item) {
    const QVariant visual = item->property("visualFocus");
    // Items other than controls show their ring whenever they hold the focus.
    return visual.isValid() ? visual.toBool() : true;
}

void FocusReturnWatcher::onPopupClosed() {
    if (QObject* popup = sender()) popupClosed(popup);
}

void FocusReturnWatcher::popupClosed(QObject* popup) {
    if (!m_open.contains(popup)) return;
    const Opener recorded = m_open.take(popup);
    m_closed.insert(popup, recorded);
    // Once Qt has finished closing it (and handed its focus to the window's content), and
    // once what the screen does on its closing (opening the next question) has run.
    QMetaObject::invokeMethod(this, [this, recorded] { giveBack(recorded); }, Qt::QueuedConnection);
}

void FocusReturnWatcher::giveBack(const Opener& recorded) {
    QQuickItem* focused = m_window->activeFocusItem();
    const Opener back = resolve(recorded);
    // Qt gave the focus back itself (the opener was its scope's focus), but as a pop-up's
    // reason, which draws no ring where the keyboard had put one.
    if (focused && focused == back.item) {
        if (back.byKeyboard && !byKeyboard(focused)) {
            if (focused->property("focusReason").isValid())
                focused->setProperty("focusReason", static_cast<int>(Qt::TabFocusReason));
            else
                focused->forceActiveFocus(Qt::TabFocusReason);
        }
        return;
    }
    // A screen that moved the focus to a control of its own (or another pop-up) keeps it.
    const bool lost = !focused || focused == m_window->contentItem() ||
                      std::any_of(recorded.around.begin(), recorded.around.end(),
                                  [&](const QPointer<QQuickItem>& up) { return up == focused; }) ||
                      (popupOf(focused) && !popupOf(focused)->property("visible").toBool());
    if (!lost) return;
    const Opener& opener = back;
    const Qt::FocusReason reason = opener.byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason;
    if (usable(opener.item)) {
        opener.item->forceActiveFocus(reason);
        return;
    }
    for (const QPointer<QQuickItem>& up : opener.around) {
        if (!up || !up->isVisible()) continue;
        if (QQuickItem* stop = nextStopWithin(up)) {
            stop->forceActiveFocus(reason);
            return;
        }
    }
}

FocusReturnWatcher::Opener FocusReturnWatcher::resolve(Opener opener) const {
    // Bounded by the pop-ups there are: each step goes to an earlier one.
    for (qsizetype step = 0; step <= m_closed.size() && opener.item; ++step) {
        QObject* within = popupOf(opener.item);
        if (!within || within->property("visible").toBool() || !m_closed.contains(within)) break;
        opener = m_closed.value(within);
    }
    return opener;
}

bool FocusReturnWatcher::usable(const QQuickItem* item) const {
    if (!item || item->window() != m_window || !item->isVisible() || !item->isEnabled()) return false;
    const QObject* popup = popupOf(item);
    return !popup || popup->property("visible").toBool();
}

QQuickItem* FocusReturnWatcher::nextStopWithin(QQuickItem* scope) const {
    QQuickItem* item = scope;
    for (int steps = 0; steps < 10000; ++steps) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == scope || !scope->isAncestorOf(item)) return nullptr;
        if (item->activeFocusOnTab() && usable(item)) return item;
    }
    return nullptr;
}

}  // namespace ZelkorPro
