// The main window by keyboard alone: on every destination of the sidebar, Tab goes round
// each control of the screen once, in the order the screen lays them out, never stuck and
// never behind; every item it reaches draws the focus ring, and no other ring shows. The
// tray panel by keyboard: its headers and rows, their menus and Escape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QKeySequence>
#include <QPalette>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "Defaults.hpp"
#include "FocusReturn.hpp"
#include "InspectorFixtures.hpp"
#include "MenuBarController.hpp"
#include "PrivacyMonitor.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "TrayControllerFixture.hpp"
#include "WorkspaceCatalog.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/QuietSensorSource.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// Drawn as the eye sees it: shown, of some size, and not faded out by itself or an ancestor.
bool drawn(const QQuickItem* item) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    for (const QQuickItem* up = item; up; up = up->parentItem())
        if (up->opacity() <= 0) return false;
    return true;
}

// What Tab may reach on a screen: every shown, enabled item that asks for Tab focus.
bool tabStop(const QQuickItem* item) {
    return item->activeFocusOnTab() && item->isVisible() && item->isEnabled() && item->width() > 0 &&
           item->height() > 0;
}

// The Tab stop that holds the focus: a list hands it on to its current row.
QQuickItem* stopOf(QQuickItem* focused) {
    for (QQuickItem* item = focused; item; item = item->parentItem())
        if (tabStop(item)) return item;
    return focused;
}

QString describe(const QQuickItem* item) {
    if (!item) return QStringLiteral("(nothing)");
    QString text = QString::fromUtf8(item->metaObject()->className());
    if (!item->objectName().isEmpty()) text += QLatin1Char('#') + item->objectName();
    const QString title = item->property("text").toString();
    if (!title.isEmpty()) text += QStringLiteral(" \"") + title + QLatin1Char('"');
    // Where it sits on its page, which stays put while the page scrolls.
    QPointF at = item->mapToScene(QPointF(0, 0));
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable")) {
            if (auto* page = up->property("contentItem").value<QQuickItem*>())
                at = item->mapToItem(page, QPointF(0, 0));
            break;
        }
    return text + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
}

QQuickItem* firstOfType(QQuickItem* from, const char* typePrefix) {
    QQuickItem* found = nullptr;
    visitItems(from, [&](QQuickItem* item) {
        if (!found &&
            QString::fromUtf8(item->metaObject()->className()).startsWith(QLatin1String(typePrefix)) &&
            item->isVisible())
            found = item;
    });
    return found;
}

// Where the keyboard is on a stop: a list's current row, else the stop itself.
QQuickItem* markOf(QQuickItem* stop) {
    if (auto* row = stop->property("currentItem").value<QQuickItem*>(); row && row->isVisible()) return row;
    return stop;
}

// Why `item` is not in sight inside the window and every clipping area around it, or
// nothing. What is larger than an area must fill it.
QString outOfSight(QQuickItem* item, const QQuickWindow& window) {
    const QRectF own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QRectF sight(0, 0, window.width(), window.height());
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->clip()) sight &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    const QRectF seen = own & sight;
    constexpr qreal slack = 1.5;
    if (seen.height() + slack < std::min(own.height(), sight.height()) ||
        seen.width() + slack < std::min(own.width(), sight.width()))
        return QStringLiteral("%1 is out of sight: %2,%3 %4x%5 shown in %6,%7 %8x%9")
            .arg(describe(item))
            .arg(own.x())
            .arg(own.y())
            .arg(own.width())
            .arg(own.height())
            .arg(sight.x())
            .arg(sight.y())
            .arg(sight.width())
            .arg(sight.height());
    return {};
}

bool ringShown(QQuickItem* item) {
    bool shown = false;
    visitItems(item, [&](QQuickItem* child) {
        if (child->objectName() == QLatin1String("focusRing") && drawn(child)) shown = true;
    });
    return shown;
}

class KeyboardWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        ProAppModel& model = ProAppModel::shared();
        for (ProDomain domain : allProDomains) model.setSubTab(domain, 0);
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("Main.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window, nullptr);
        window->show();
        window->requestActivate();
        settle();
    }

    void TearDown() override {
        window.reset();
        settle();
        ProAppModel& model = ProAppModel::shared();
        for (ProDomain domain : allProDomains) model.setSubTab(domain, 0);
        model.setSelectedDomain(ProDomain::Monitor);
    }

    QList<QQuickItem*> rings() const {
        QList<QQuickItem*> found;
        visitItems(window->contentItem(), [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("focusRing") && drawn(item)) found.append(item);
        });
        return found;
    }

    QList<QQuickItem*> stops() const {
        QList<QQuickItem*> found;
        visitItems(window->contentItem(), [&](QQuickItem* item) {
            if (tabStop(item)) found.append(item);
        });
        return found;
    }

    WarningCollector warnings;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

}  // namespace

TEST_F(KeyboardWalk, TabGoesRoundEveryControlOfEveryScreenOnceWithItsRing) {
    ProAppModel& model = ProAppModel::shared();
    // At the size the window opens with and at the smallest it can be made, where the most
    // is scrolled out of sight.
    for (const QSize size : {window->size(), window->minimumSize()}) {
    window->resize(size);
    for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
        for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
            SCOPED_TRACE(std::string(rawValue(entry.domain)) + " " + std::to_string(tab) + " at " +
                         std::to_string(size.width()) + "x" + std::to_string(size.height()));
            model.setSelectedDomain(entry.domain);
            model.setSubTab(entry.domain, tab);
            settle(10);
            // A screen still filling in (findings, lists) may add controls while Tab walks
            // it: the walk counts once the screen's stops stayed the same around it.
            QList<QQuickItem*> expected, walked, backwards;
            QStringList faults;
            for (int attempt = 0; attempt < 10; ++attempt) {
                bool changed = false;
                window->contentItem()->forceActiveFocus();
                // The stops in the order the screen declares them, which is its reading order.
                expected = stops();
                walked.clear();
                faults.clear();
                for (int press = 0; press <= expected.size(); ++press) {
                    QTest::keyClick(window.get(), Qt::Key_Tab);
                    if (!window->activeFocusItem()) {
                        faults.append(QStringLiteral("Tab left nothing with the focus"));
                        break;
                    }
                    QQuickItem* focused = stopOf(window->activeFocusItem());
                    if (!walked.isEmpty() && focused == walked.first()) break;
                    if (walked.contains(focused)) {
                        faults.append(QStringLiteral("Tab came back to %1 before going round, after %2")
                                          .arg(describe(focused), describe(walked.last())));
                        break;
                    }
                    walked.append(focused);
                    // In sight once it holds the keyboard, scrolled there if need be.
                    settle(2);
                    // A control the screen disabled or hid meanwhile (a rescan button while
                    // its scan starts) loses the focus and its ring by design: walk again.
                    // So does one disabled and enabled again within the wait (a scan that
                    // ended at once): a stop again, but the focus has moved on.
                    if (!stops().contains(focused) || stopOf(window->activeFocusItem()) != focused) {
                        changed = true;
                        break;
                    }
                    if (const QString why = outOfSight(markOf(focused), *window); !why.isEmpty())
                        faults.append(why);
                    // The ring of what Tab reached, and no other.
                    const QList<QQuickItem*> shown = rings();
                    if (std::none_of(shown.begin(), shown.end(), [&](QQuickItem* ring) {
                            return focused == ring || focused->isAncestorOf(ring);
                        }))
                        faults.append(describe(focused) + QStringLiteral(" shows no focus ring"));
                    for (QQuickItem* ring : shown)
                        if (!focused->isAncestorOf(ring))
                            faults.append(QStringLiteral("a ring stays lit on %1 while %2 has the focus")
                                              .arg(describe(ring->parentItem()), describe(focused)));
                }
                if (changed || stops() != expected) continue;
                // Shift+Tab walks the same round backwards; a screen that changed its stops
                // meanwhile (a rescan disabling its buttons) is walked again, both ways.
                // Named once the walk is over: the page scrolls under the keyboard on the way.
                backwards.clear();
                for (qsizetype i = 0; i < walked.size() && !changed; ++i) {
                    QTest::keyClick(window.get(), Qt::Key_Backtab);
                    backwards.prepend(stopOf(window->activeFocusItem()));
                    changed = stops() != expected;
                }
                if (!changed) break;
            }
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
            ASSERT_FALSE(walked.isEmpty());
            EXPECT_EQ(stopOf(window->activeFocusItem()), walked.first()) << "Tab never came round";

            // Round, every control once, in the screen's order, from wherever the walk began.
            const qsizetype start = expected.indexOf(walked.first());
            ASSERT_GE(start, 0) << describe(walked.first()).toStdString() << " is not a Tab stop";
            QList<QQuickItem*> inOrder = expected.mid(start) + expected.mid(0, start);
            QStringList want, got;
            for (QQuickItem* item : inOrder) want.append(describe(item));
            for (QQuickItem* item : walked) got.append(describe(item));
            EXPECT_EQ(got.join(QLatin1Char('\n')).toStdString(), want.join(QLatin1Char('\n')).toStdString());

            QStringList back;
            for (QQuickItem* item : backwards) back.append(describe(item));
            EXPECT_EQ(back.join(QLatin1Char('\n')).toStdString(), got.join(QLatin1Char('\n')).toStdString());
        }
    }
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

namespace {

QPointF scrollOf(const QQuickItem* area) {
    return {area->property("contentX").toReal(), area->property("contentY").toReal()};
}

QSizeF contentOf(const QQuickItem* area) {
    return {area->property("contentWidth").toReal(), area->property("contentHeight").toReal()};
}

// Whether an area's view lies outside its content, as after its content shrank: it then
// glides back into bounds over the next frames, by itself.
bool outOfBounds(const QQuickItem* area) {
    const auto beyond = [&](const char* at, const char* origin, const char* extent, qreal view) {
        const qreal position = area->property(at).toReal(), first = area->property(origin).toReal();
        const qreal last = first + std::max<qreal>(0, area->property(extent).toReal() - view);
        return position < first - 0.5 || position > last + 0.5;
    };
    return beyond("contentX", "originX", "contentWidth", area->width()) ||
           beyond("contentY", "originY", "contentHeight", area->height());
}

struct ScrollMark {
    QPointer<QQuickItem> area;
    QPointF at;
    QSizeF content;
    // A live list that shrank and grew back while a key was pressed was moved back in
    // bounds by the shrinking, though its size ends where it began.
    std::shared_ptr<QSignalSpy> resized;
    std::shared_ptr<QSignalSpy> widened;
    // Still on its way back from a shrink before the key.
    bool returning = false;

    bool changedMeanwhile() const {
        return returning || contentOf(area) != content || !resized->isEmpty() || !widened->isEmpty();
    }
};

QList<ScrollMark> scrollMarks(QQuickItem* root) {
    QList<ScrollMark> marks;
    visitItems(root, [&](QQuickItem* item) {
        if (item->inherits("QQuickFlickable"))
            marks.append({item, scrollOf(item), contentOf(item),
                          std::make_shared<QSignalSpy>(item, SIGNAL(contentHeightChanged())),
                          std::make_shared<QSignalSpy>(item, SIGNAL(contentWidthChanged())), outOfBounds(item)});
    });
    return marks;
}

QString keyName(int key) {
    return QKeySequence(key).toString();
}

}  // namespace

// The keys a control shows no use for change nothing: on every control of every screen,
// the arrows, paging keys and a typed letter store no setting, scroll no area but the
// control's own, switch no screen and choose nothing in a closed pop-up menu (Up and Down
// open it). Space on a switch, a check box or a segment changes what the control shows,
// and the keyboard stays on it.
// One domain's screens a case, so that a loaded machine's slower key presses are bound
// per domain and the domains run side by side.
class KeyboardWalkKeys : public KeyboardWalk, public ::testing::WithParamInterface<ProDomain> {};

TEST_P(KeyboardWalkKeys, ChangeOnlyWhatTheFocusedControlShows) {
    ProAppModel& model = ProAppModel::shared();
    const QList<int> unused = {Qt::Key_Down, Qt::Key_Up,   Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home,
                               Qt::Key_End,  Qt::Key_Left, Qt::Key_Right,    Qt::Key_E,      Qt::Key_S};
    QStringList faults;
    for (const QSize size : {window->size(), window->minimumSize()}) {
        window->resize(size);
        for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
            if (entry.domain != GetParam()) continue;
            for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
                const QString where = QStringLiteral("%1 %2 at %3x%4: ")
                                          .arg(QString::fromUtf8(rawValue(entry.domain).data()))
                                          .arg(tab)
                                          .arg(size.width())
                                          .arg(size.height());
                const auto show = [&] {
                    if (model.selectedDomain() == entry.domain && model.subTab(entry.domain) == tab) return;
                    model.setSelectedDomain(entry.domain);
                    model.setSubTab(entry.domain, tab);
                    settle(10);
                };
                show();
                // A list that moves its own current row on the arrows is one Tab stop (the
                // design system's, once it has rows); one whose rows hold the keyboard leaves
                // the arrows alone. A pop-up menu's list is the menu's.
                visitItems(window->contentItem(), [&](QQuickItem* item) {
                    if (item->inherits("QQuickItemView") && item->property("keyNavigationEnabled").toBool() &&
                        !item->activeFocusOnTab() &&
                        !QString::fromUtf8(item->metaObject()->className())
                             .startsWith(QLatin1String("ZelkorListView")) &&
                        !(item->parentItem() && item->parentItem()->inherits("QQuickPopupItem")))
                        faults.append(where + describe(item) +
                                      QStringLiteral(" moves its rows on the arrows"));
                });
                for (qsizetype index = 0; index < stops().size(); ++index) {
                    QPointer<QQuickItem> stop = stops().at(index);
                    const QString name = describe(stop);
                    const bool sidebar =
                        QString::fromUtf8(stop->metaObject()->className()).startsWith("WorkspaceSidebar");
                    for (const int key : unused) {
                        if (!stop || !stops().contains(stop.data())) break;
                        // A field takes the letters it shows.
                        if (key >= Qt::Key_A && key <= Qt::Key_Z && stop->inherits("QQuickTextInput"))
                            continue;
                        stop->forceActiveFocus(Qt::TabFocusReason);
                        settle(2);
                        // A screen still filling in may remake its controls meanwhile.
                        if (!stop) break;
                        const QList<ScrollMark> before = scrollMarks(window->contentItem());
                        QSignalSpy stored(&Defaults::shared(), &Defaults::valueChanged);
                        const QVariant choice = stop->property("currentIndex");
                        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
                        settle(3);
                        const QString what =
                            where + keyName(key) + QStringLiteral(" on ") + name + QStringLiteral(": ");
                        for (const QList<QVariant>& change : stored)
                            faults.append(what + QStringLiteral("stored ") + change.at(0).toString());
                        // A live list that grew or shrank meanwhile moved by itself. So did an
                        // area whose focused control the screen took away during the key (the
                        // detail panel of a process that ended): the keyboard fell back to
                        // what holds it, and the area scrolled that into sight.
                        const bool takenAway = !stop || !stops().contains(stop.data());
                        for (const ScrollMark& mark : before)
                            if (mark.area && !takenAway && mark.area != stop && !stop->isAncestorOf(mark.area) &&
                                scrollOf(mark.area) != mark.at && !mark.changedMeanwhile())
                                faults.append(what + QStringLiteral("scrolled ") + describe(mark.area) +
                                              QStringLiteral(" from %1,%2 to %3,%4")
                                                  .arg(mark.at.x())
                                                  .arg(mark.at.y())
                                                  .arg(scrollOf(mark.area).x())
                                                  .arg(scrollOf(mark.area).y()));
                        if (!sidebar &&
                            (model.selectedDomain() != entry.domain || model.subTab(entry.domain) != tab))
                            faults.append(what + QStringLiteral("switched the screen"));
                        if (stop && stop->inherits("QQuickComboBox")) {
                            if (stop->property("currentIndex") != choice)
                                faults.append(what + QStringLiteral("chose in a closed menu"));
                            auto* menu = stop->property("popup").value<QObject*>();
                            const bool opens = key == Qt::Key_Up || key == Qt::Key_Down;
                            if (menu && menu->property("visible").toBool() != opens)
                                faults.append(what + (opens ? QStringLiteral("the menu stayed shut")
                                                            : QStringLiteral("the menu opened")));
                            if (menu && menu->property("visible").toBool()) {
                                QTest::keyClick(window.get(), Qt::Key_Escape);
                                settle(3);
                            }
                        }
                        for (const ScrollMark& mark : before)
                            if (mark.area) {
                                mark.area->setProperty("contentX", mark.at.x());
                                mark.area->setProperty("contentY", mark.at.y());
                            }
                        show();
                    }
                    // Space on what shows a state of its own: the state changes where the
                    // keyboard is, and pressed again on what was chosen before, it comes back.
                    if (!stop || !stops().contains(stop.data())) continue;
                    QPointer<QQuickItem> back;
                    const char* shown = nullptr;
                    if (stop->inherits("QQuickSwitch") || stop->inherits("QQuickCheckBox")) {
                        shown = "checked";
                        back = stop;
                    } else if (stop->property("selected").isValid() && stop->parentItem() &&
                               stop->parentItem()->parentItem() &&
                               stop->parentItem()->parentItem()->property("options").isValid()) {
                        // A segment: back to the segment chosen now.
                        shown = "selected";
                        for (QQuickItem* sibling : stop->parentItem()->childItems())
                            if (sibling->property("selected").toBool()) back = sibling;
                    }
                    if (!shown || !back) continue;
                    const bool was = stop->property(shown).toBool();
                    for (const QPointer<QQuickItem>& target : {stop, back}) {
                        if (!target || !stops().contains(target.data())) break;
                        target->forceActiveFocus(Qt::TabFocusReason);
                        settle(2);
                        if (!target) break;
                        const bool before = target->property(shown).toBool();
                        QSignalSpy stored(&Defaults::shared(), &Defaults::valueChanged);
                        QTest::keyClick(window.get(), Qt::Key_Space);
                        settle(3);
                        const QString what =
                            where + QStringLiteral("Space on ") + describe(target) + QStringLiteral(": ");
                        if (!target) {
                            faults.append(what + QStringLiteral("the control went away"));
                            break;
                        }
                        const bool now = target->property(shown).toBool();
                        // A segment already chosen stays so and stores nothing.
                        if (now == before &&
                            (shown == std::string_view("checked") || !before || !stored.isEmpty()))
                            faults.append(what +
                                          QStringLiteral("shows no change, %1 stored").arg(stored.count()));
                        if (!target->hasActiveFocus())
                            faults.append(what + QStringLiteral("the keyboard left it for ") +
                                          describe(window->activeFocusItem()));
                        show();
                    }
                    if (stop && stop->property(shown).toBool() != was)
                        faults.append(where + QStringLiteral("Space twice did not bring back ") +
                                      describe(stop));
                }
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryDomain, KeyboardWalkKeys, ::testing::ValuesIn(allProDomains),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// Every dialog, menu and other pop-up of every screen, opened from a control the keyboard
// is on, closes on Escape and gives the keyboard back to that control, its ring lit, so
// Tab goes on from there instead of from the window's first control. Pop-ups that hold no
// keyboard of their own (a tooltip) are left out.
TEST_F(KeyboardWalk, EscapeClosesEveryDialogOfEveryScreenAndTheKeyboardComesBack) {
    ProAppModel& model = ProAppModel::shared();
    QStringList faults;
    int closed = 0, found = 0, opened = 0;
    for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
        for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
            const QString where = QStringLiteral("%1 %2: ").arg(QString::fromUtf8(rawValue(entry.domain).data())).arg(tab);
            model.setSelectedDomain(entry.domain);
            model.setSubTab(entry.domain, tab);
            settle(10);
            // The screen's pop-ups: declared in an item that is shown now.
            QList<QPointer<QObject>> popups;
            visitItems(window->contentItem(), [&](QQuickItem* item) {
                if (!item->isVisible()) return;
                for (QObject* object : item->children())
                    if (object->inherits("QQuickPopup") && !object->inherits("QQuickToolTip") &&
                        !popups.contains(object))
                        popups.append(object);
            });
            found += static_cast<int>(popups.size());
            for (const QPointer<QObject>& popup : popups) {
                if (!popup) continue;
                // The opener: the screen's first control that Tab reaches, reached by Tab.
                QQuickItem* opener = nullptr;
                for (QQuickItem* stop : stops())
                    if (!QString::fromUtf8(stop->metaObject()->className()).startsWith("WorkspaceSidebar")) {
                        opener = stop;
                        break;
                    }
                if (!opener) break;
                QPointer<QQuickItem> openerGuard = opener;
                // Tab from the stop before it, so the opener takes the keyboard anew.
                if (QQuickItem* before = opener->nextItemInFocusChain(false)) before->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(window.get(), Qt::Key_Tab);
                settle(2);
                if (stopOf(window->activeFocusItem()) != opener) opener->forceActiveFocus(Qt::TabFocusReason);
                if (!ringShown(opener)) {
                    faults.append(where + describe(opener) + QStringLiteral(" shows no ring before the dialog opens"));
                    continue;
                }
                const QString name = describe(popup->property("contentItem").value<QQuickItem*>()) +
                                     QStringLiteral(" (") + QString::fromUtf8(popup->metaObject()->className()) +
                                     QStringLiteral(")");
                QMetaObject::invokeMethod(popup, "open");
                if (!QTest::qWaitFor([&] { return !popup || popup->property("opened").toBool(); }, ZelkorTest::hangBoundMs)) {
                    faults.append(where + name + QStringLiteral(" did not open"));
                    if (popup) QMetaObject::invokeMethod(popup, "close");
                    settle(3);
                    continue;
                }
                ++opened;
                // A pop-up that takes no keyboard (a hint shown beside its control) has no Escape of its own.
                QQuickItem* focused = window->activeFocusItem();
                const bool holdsKeyboard = focused && FocusReturnWatcher::popupOf(focused) == popup;
                if (!holdsKeyboard) {
                    QMetaObject::invokeMethod(popup, "close");
                    if (!QTest::qWaitFor([&] { return !popup || !popup->property("visible").toBool(); }, ZelkorTest::hangBoundMs))
                        faults.append(where + name + QStringLiteral(" did not close"));
                    continue;
                }
                QTest::keyClick(window.get(), Qt::Key_Escape);
                if (!QTest::qWaitFor([&] { return !popup || !popup->property("visible").toBool(); }, ZelkorTest::hangBoundMs)) {
                    faults.append(where + QStringLiteral("Escape did not close ") + name);
                    QMetaObject::invokeMethod(popup, "close");
                    settle(3);
                    continue;
                }
                settle(2);
                ++closed;
                if (!openerGuard) {
                    faults.append(where + QStringLiteral("the opener of ") + name + QStringLiteral(" went away"));
                    continue;
                }
                if (stopOf(window->activeFocusItem()) != opener)
                    faults.append(where + QStringLiteral("after Escape on ") + name + QStringLiteral(" the keyboard is on ") +
                                  describe(window->activeFocusItem()) + QStringLiteral(", not on its opener ") +
                                  describe(opener));
                else if (!ringShown(opener))
                    faults.append(where + QStringLiteral("after Escape on ") + name + QStringLiteral(", ") +
                                  describe(opener) + QStringLiteral(" has the keyboard but shows no ring"));
            }
        }
    }
    EXPECT_GT(closed, 0) << "no screen had a dialog to close: " << found << " found, " << opened << " opened";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Pictures of every screen with the keyboard on a control some stops into it, in the
// light and the dark appearance, into $ZELKOR_KEYBOARD_SHOTS (a temporary folder when unset).
TEST_F(KeyboardWalk, PicturesOfTheRingOnEveryScreen) {
    const ShotFolder out("ZELKOR_KEYBOARD_SHOTS");
    const QPalette light = QGuiApplication::palette();
    const QPalette dark = darkPalette();
    ProAppModel& model = ProAppModel::shared();
    for (const bool inDark : {false, true}) {
        QGuiApplication::setPalette(inDark ? dark : light);
        int shot = 0;
        for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
            for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
                model.setSelectedDomain(entry.domain);
                model.setSubTab(entry.domain, tab);
                settle(10);
                window->contentItem()->forceActiveFocus();
                const int stopsIn = static_cast<int>(stops().size());
                for (int press = 0; press < std::min(stopsIn, 7); ++press)
                    QTest::keyClick(window.get(), Qt::Key_Tab);
                QTest::qWait(200);
                const QImage picture =
                    saveShot(*window, out,
                             QStringLiteral("%1-%2-%3-%4.png")
                                 .arg(++shot, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromUtf8(rawValue(entry.domain).data()))
                                 .arg(tab)
                                 .arg(inDark ? QStringLiteral("dark") : QStringLiteral("light")));
                EXPECT_TRUE(hasContent(picture)) << rawValue(entry.domain) << " " << tab;
            }
        }
    }
    QGuiApplication::setPalette(light);
}

TEST(TrayPanelKeyboard, HeadersAndRowsWorkByKeyAndEscapeClosesAMenuThenThePanel) {
    WarningCollector warnings;
    TrayControllerFixture tray(
        std::make_shared<ZelkorTest::QuietSystemSource>(), std::make_shared<ZelkorTest::QuietSensorSource>(),
        {traffic(static_cast<std::int32_t>(::getpid()), "zelkor-probe", 0, 0, 4096, 2048)});
    MenuBarController& controller = *tray.controller;
    QQmlEngine engine;
    std::unique_ptr<QObject> object = tray.loadPanelWindow(engine);
    ASSERT_TRUE(object);
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    window->show();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.popoverOpen() && window->isActive(); }, ZelkorTest::hangBoundMs));
    auto* content = window->property("content").value<QQuickItem*>();
    ASSERT_TRUE(content);
    QObject* model = content->property("model").value<QObject*>();
    ASSERT_TRUE(model);
    const auto tabTo = [&](QQuickItem* target) {
        for (int i = 0; i < 40 && !target->hasActiveFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
        return target->hasActiveFocus();
    };

    QList<QQuickItem*> headers;
    visitItems(content, [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("sectionHeader")) headers.append(item);
    });
    ASSERT_EQ(headers.size(), 4);
    // A header: Tab shows its ring, Space and Enter fold its section open and shut.
    ASSERT_TRUE(tabTo(headers[0]));
    EXPECT_TRUE(ringShown(headers[0]));
    const auto expanded = [&](const QString& domain) {
        return QTest::qWaitFor([&] { return model->property("selectedDomain").toString() == domain; }, ZelkorTest::hangBoundMs);
    };
    // The panel opens on the CPU section or on none; either way a key folds it the other way.
    const bool cpuOpen = model->property("selectedDomain").toString() == QLatin1String("cpu");
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(expanded(cpuOpen ? QString() : QStringLiteral("cpu")));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(expanded(cpuOpen ? QStringLiteral("cpu") : QString()));
    ASSERT_TRUE(tabTo(headers[2]));
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_TRUE(expanded(QStringLiteral("network")));

    // A process row: a Tab stop with its ring; the Menu key, Shift+F10 and Space open its
    // menu at the row, its first entry current; Escape closes the menu, not the panel.
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            controller.tick();
            return (row = firstOfType(content, "PanelNetworkRow")) != nullptr;
        }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(tabTo(row));
    EXPECT_TRUE(ringShown(row));
    const ShotFolder trayShots("ZELKOR_TRAY_SHOTS");
    QObject* menu = nullptr;
    for (QObject* child : row->findChildren<QObject*>())
        if (child->inherits("QQuickMenu")) menu = child;
    ASSERT_TRUE(menu);
    for (const auto& [key, modifiers] :
         std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_Menu, Qt::NoModifier},
                                                                {Qt::Key_F10, Qt::ShiftModifier},
                                                                {Qt::Key_Space, Qt::NoModifier}}) {
        SCOPED_TRACE(key);
        QTest::keyClick(window, key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, ZelkorTest::hangBoundMs));
        // At the row, below its leading edge, wherever the pointer is.
        const QPointF at = row->mapToScene(QPointF(0, row->height()));
        auto* panel = menu->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(panel);
        const QPointF top = panel->mapToScene(QPointF(0, 0));
        EXPECT_NEAR(top.y(), at.y(), 12);
        EXPECT_NEAR(top.x(), at.x(), 30);
        // The first entry shown is current (a reveal entry without a bundle is hidden).
        QQuickItem* current = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, current),
                                  Q_ARG(int, menu->property("currentIndex").toInt()));
        ASSERT_TRUE(current);
        EXPECT_TRUE(current->isVisible() && current->height() > 0);
        EXPECT_TRUE(current->property("highlighted").toBool());
        if (key == Qt::Key_Menu) {
            window->resize(window->width(), static_cast<int>(content->implicitHeight()));
            settle(10);
            saveShot(*window, trayShots, QStringLiteral("panel-keyboard-row-menu.png"));
        }
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(window->isVisible());
        // The keyboard is back on the row, with its ring.
        EXPECT_TRUE(QTest::qWaitFor([&] { return row->hasActiveFocus(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(ringShown(row));
    }
    // With nothing of its own open, Escape closes the panel.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(controller.popoverOpen());
    object.reset();
    settle();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// A result's header: Close and Share are buttons that Tab reaches with their ring and
// Space or Enter presses; an inert Share (nothing to share) is no Tab stop.
TEST(ResultHeaderKeyboard, CloseAndSharePressByKeyAndAnInertShareIsSkipped) {
    WarningCollector warnings;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    for (const bool canShare : {true, false}) {
        SCOPED_TRACE(canShare);
        QQmlComponent component(&engine);
        component.setData(R"(import QtQuick
import ZelkorPro
Item {
    width: 400; height: 80
    property int dismissed: 0
    property int shared: 0
    property alias canShare: header.canShare
    ResultHeader { id: header; width: 400; title: "-"; onDismiss: parent.dismissed++; onShare: parent.shared++ }
})",
                          QUrl(moduleUrl + QStringLiteral("HeaderProbe.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setProperty("canShare", canShare);
        QQuickWindow window;
        window.resize(400, 80);
        root->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
        settle();
        QQuickItem* close = nullptr;
        QQuickItem* share = nullptr;
        visitItems(root.get(), [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("closeButton")) close = item;
            if (item->objectName() == QLatin1String("shareButton")) share = item;
        });
        ASSERT_TRUE(close && share);
        QTest::keyClick(&window, Qt::Key_Tab);
        ASSERT_TRUE(close->hasActiveFocus());
        EXPECT_TRUE(ringShown(close));
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Space);
        EXPECT_EQ(root->property("dismissed").toInt(), 2);
        QTest::keyClick(&window, Qt::Key_Tab);
        EXPECT_EQ(share->hasActiveFocus(), canShare);
        if (canShare) {
            EXPECT_TRUE(ringShown(share));
            QTest::keyClick(&window, Qt::Key_Enter);
        }
        EXPECT_EQ(root->property("shared").toInt(), canShare ? 1 : 0);
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// The sidebar lower than its rows: the selected row comes fully into sight, whether the
// arrows chose it or a screen asked for its domain, jumping from one end to the other.
TEST(SidebarReveal, TheSelectedRowComesIntoSightWhenTheRowsDoNotFit) {
    WarningCollector warnings;
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    ProAppModel& model = ProAppModel::shared();
    model.setSelectedDomain(ProDomain::Monitor);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport ZelkorPro\nWorkspaceSidebar { width: 220; height: 150 }\n",
                      QUrl(moduleUrl + QStringLiteral("SidebarProbe.qml")));
    std::unique_ptr<QQuickItem> sidebar(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(sidebar) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(220, 150);
    sidebar->setParentItem(window.contentItem());
    window.show();
    window.requestActivate();
    sidebar->forceActiveFocus(Qt::TabFocusReason);
    settle();
    QQuickItem* rows = firstOfType(sidebar.get(), "QQuickFlickable");
    ASSERT_TRUE(rows);
    ASSERT_GT(rows->property("contentHeight").toReal(), rows->height()) << "the rows fit: nothing to show";

    const auto check = [&](const char* how) {
        settle(3);
        QQuickItem* selected = nullptr;
        visitItems(rows, [&](QQuickItem* item) {
            if (QString::fromUtf8(item->metaObject()->className())
                    .startsWith(QLatin1String("WorkspaceSidebarRow")) &&
                item->property("selected").toBool())
                selected = item;
        });
        ASSERT_TRUE(selected) << how;
        const QRectF at = selected->mapRectToItem(rows, QRectF(0, 0, selected->width(), selected->height()));
        EXPECT_TRUE(at.top() >= 0 && at.bottom() <= rows->height())
            << how << ": " << selected->property("text").toString().toStdString() << " at " << at.top()
            << ".." << at.bottom() << " in 0.." << rows->height();
    };
    for (const ProDomain domain : {ProDomain::Settings, ProDomain::Monitor, ProDomain::Benchmark,
                                   ProDomain::Storage, ProDomain::Settings, ProDomain::Apps}) {
        model.setSelectedDomain(domain);
        check(rawValue(domain).data());
    }
    model.setSelectedDomain(ProDomain::Monitor);
    check("back to the top");
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(&window, Qt::Key_Down);
        check("Down");
    }
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(&window, Qt::Key_Up);
        check("Up");
    }
    // Made lower still while a row below is selected.
    model.setSelectedDomain(ProDomain::Benchmark);
    check("benchmark");
    window.resize(220, 110);
    sidebar->setHeight(110);
    check("lower");
    sidebar.reset();
    settle();
    model.setSelectedDomain(ProDomain::Monitor);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
