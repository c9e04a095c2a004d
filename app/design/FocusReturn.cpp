#include "FocusReturn.hpp"

#include <QLineF>

#include <algorithm>
#include <memory>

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

FocusReturnWatcher::Opener FocusReturnWatcher::placeOf(QQuickItem* item) {
    QObject* popup = popupOf(item);
    Opener place{item, byKeyboard(item), {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)),
                 popup, popup != nullptr};
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) place.around.append(up);
    return place;
}

void FocusReturnWatcher::focusMoved() {
    QQuickItem* focused = m_window->activeFocusItem();
    const Opener held = m_held;
    // The control that held the keyboard went away under it (removed, hidden, disabled):
    // once what removed it has finished (a list lays its rows out again), the nearest
    // stop takes the keyboard. A closing pop-up's own focus is given back on its closing.
    // Whether it is gone is told once the removal has finished: the focus leaves an item
    // being destroyed while it still looks whole.
    const bool fell = held.item != focused && !held.around.isEmpty() && lostFrom(focused, held);
    if (fell)
        QMetaObject::invokeMethod(
            this, [this, held, fellTo = QPointer<QQuickItem>(focused)] { recover(held, fellTo); },
            Qt::QueuedConnection);
    if (!focused) return;
    QObject* popup = popupOf(focused);
    if (popup && !m_open.contains(popup) && held.item && held.item != focused && held.popup != popup) {
        m_open.insert(popup, held);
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
    // Where the keyboard merely fell (the window's content, a scope around the control
    // that went away) is no place to come back to.
    if (!fell && focused != m_window->contentItem()) hold(focused);
    // A control learns why it got the focus from the focus event, which may come after
    // this signal: read again once the event has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, item = QPointer<QQuickItem>(focused)] {
            if (item && item == m_held.item && item->hasActiveFocus()) m_held.byKeyboard = byKeyboard(item);
        },
        Qt::QueuedConnection);
}

void FocusReturnWatcher::hold(QQuickItem* item) {
    if (item != m_held.item) {
        for (const QMetaObject::Connection& connection : m_heldWatch) disconnect(connection);
        m_heldWatch.clear();
        // Qt keeps the focus on an item that is hidden: the keys would go to something
        // nobody sees.
        const auto check = [this] {
            if (m_held.item && m_held.item->hasActiveFocus() && !usable(m_held.item))
                QMetaObject::invokeMethod(this, [this, held = m_held] { recover(held, {}); }, Qt::QueuedConnection);
        };
        m_heldWatch.append(connect(item, &QQuickItem::visibleChanged, this, check));
        m_heldWatch.append(connect(item, &QQuickItem::enabledChanged, this, check));
    }
    m_held = placeOf(item);
}

bool FocusReturnWatcher::lostFrom(const QQuickItem* focused, const Opener& held) const {
    return !focused || focused == m_window->contentItem() ||
           std::any_of(held.around.begin(), held.around.end(),
                       [&](const QPointer<QQuickItem>& up) { return up == focused; }) ||
           (popupOf(focused) && !popupOf(focused)->property("visible").toBool());
}

void FocusReturnWatcher::recover(const Opener& held, const QPointer<QQuickItem>& fellTo) {
    // A list that lost a row, or all of them in a refresh, lays out its new rows in the
    // window's next frame: the nearest stop is looked for after it.
    if (m_window->isExposed()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_window, &QQuickWindow::afterAnimating, this, [this, held, fellTo, once] {
            disconnect(*once);
            recoverNow(held, fellTo);
        });
        m_window->update();
        return;
    }
    recoverNow(held, fellTo);
}

void FocusReturnWatcher::recoverNow(const Opener& held, const QPointer<QQuickItem>& fellTo) {
    // Someone gave the keyboard a place meanwhile, or the control came back: nothing to do.
    QQuickItem* focused = m_window->activeFocusItem();
    // Still there: the focus was moved on purpose (to the list itself), and stays.
    if (usable(held.item)) {
        if (focused && focused != held.item && held.item == m_held.item) hold(focused);
        return;
    }
    // A pop-up that closed gives the keyboard back to its opener on its closing.
    if (held.inPopup && (!held.popup || (!held.popup->property("visible").toBool() && m_closed.contains(held.popup))))
        return;
    // A list that took the focus hands it to its current row (its first after a reset)
    // by itself, without a ring: that is where the list is, not where the user was.
    const bool handedOn = fellTo && fellTo != m_window->contentItem() && focused && focused != fellTo &&
                          fellTo->isAncestorOf(focused) && !byKeyboard(focused);
    if (focused != held.item && !handedOn && !lostFrom(focused, held)) return;
    // A control that disables itself while it works (a check, a scan, a refresh) stays in
    // sight: another control taking the keyboard would take the next key meant for it (a
    // second Space opening another screen). Nothing holds the keyboard meanwhile, and the
    // control takes it back once it is enabled again.
    if (held.item && held.item->window() == m_window && held.item->isVisible() && !held.item->isEnabled() &&
        !held.inPopup) {
        waitForEnabled(held);
        return;
    }
    giveToNearest(held, held.byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void FocusReturnWatcher::waitForEnabled(const Opener& held) {
    if (m_waiting.item == held.item && !m_waitWatch.isEmpty()) return;
    endWait();
    m_waiting = held;
    QQuickItem* item = held.item;
    const auto settle = [this] {
        const Opener waiting = m_waiting;
        QQuickItem* focused = m_window->activeFocusItem();
        if (waiting.item && waiting.item->isVisible() && !waiting.item->isEnabled()) return;
        endWait();
        const Qt::FocusReason reason = waiting.byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason;
        // Qt handed the focus back itself (the control stayed its scope's focus), with no
        // ring where the keyboard had put one.
        if (focused && focused == waiting.item) {
            if (waiting.byKeyboard && !byKeyboard(focused)) {
                if (focused->property("focusReason").isValid())
                    focused->setProperty("focusReason", static_cast<int>(reason));
                else
                    focused->forceActiveFocus(reason);
            }
            return;
        }
        // The user gave the keyboard a place meanwhile: it stays there.
        if (!lostFrom(focused, waiting)) return;
        if (usable(waiting.item))
            waiting.item->forceActiveFocus(reason);
        else
            recover(waiting, {});  // hidden or removed instead: the nearest stop
    };
    m_waitWatch.append(connect(item, &QQuickItem::enabledChanged, this, settle, Qt::QueuedConnection));
    m_waitWatch.append(connect(item, &QQuickItem::visibleChanged, this, settle, Qt::QueuedConnection));
    m_waitWatch.append(connect(item, &QObject::destroyed, this, settle, Qt::QueuedConnection));
}

void FocusReturnWatcher::endWait() {
    for (const QMetaObject::Connection& connection : m_waitWatch) disconnect(connection);
    m_waitWatch.clear();
    m_waiting = {};
}

void FocusReturnWatcher::giveToNearest(const Opener& held, Qt::FocusReason reason) {
    for (const QPointer<QQuickItem>& up : held.around) {
        if (!up || !up->isVisible() || up->window() != m_window) continue;
        if (QQuickItem* stop = nearestStopWithin(up, held.centre)) {
            stop->forceActiveFocus(reason);
            return;
        }
    }
    if (QQuickItem* stop = nearestStopWithin(m_window->contentItem(), held.centre)) stop->forceActiveFocus(reason);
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
    if (!lostFrom(focused, recorded)) return;
    const Opener& opener = back;
    const Qt::FocusReason reason = opener.byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason;
    if (usable(opener.item)) {
        opener.item->forceActiveFocus(reason);
        return;
    }
    giveToNearest(opener, reason);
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

QQuickItem* FocusReturnWatcher::nearestStopWithin(QQuickItem* scope, QPointF centre) const {
    // Bounded by the items drawn: a list makes items for the rows in sight only.
    QQuickItem* nearest = nullptr;
    QQuickItem* first = nullptr;
    qreal best = 0;
    QQuickItem* item = scope;
    for (int steps = 0; steps < 10000; ++steps) {
        item = item->nextItemInFocusChain(true);
        // The chain goes round the window: it ends where it leaves the scope or comes back.
        if (!item || item == scope || item == first || !scope->isAncestorOf(item)) break;
        if (!first) first = item;
        if (!item->activeFocusOnTab() || !usable(item)) continue;
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const qreal distance = QLineF(at, centre).length();
        // The first in Tab order wins a tie: the row that took a removed row's place.
        if (!nearest || distance < best) {
            nearest = item;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace ZelkorPro
