// Where the keyboard goes when the control that holds it goes away: a row removed or a
// whole list refreshed under it, the control hidden or disabled by what it started, an
// opener that vanishes after its menu has given the keyboard back. It lands on the Tab
// stop nearest to where the control was (a control only disabled while it works takes it
// back instead), with its ring when the keyboard had put it
// there, and a focus a screen moved on purpose stays where it is.
#include "FocusReturn.hpp"
#include "QmlTestSupport.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// A button above a list of five rows (a..e), a menu the rows open and a button below.
constexpr const char* scene = R"(
import QtQuick
import QtQuick.Controls
import ZelkorPro
Item {
    width: 300; height: 420
    property alias menu: menu
    function removeRow(index) { rows.remove(index) }
    // A refresh that replaces every row, as a list model reset does.
    function refresh(names) {
        rows.clear()
        for (const name of names) rows.append({ name: name })
    }
    FocusReturn {}
    ListModel {
        id: rows
        Component.onCompleted: { for (const name of ["a", "b", "c", "d", "e"]) append({ name: name }) }
    }
    Button { objectName: "top"; text: "top"; y: 0; width: 300; height: 30 }
    ListView {
        objectName: "list"
        y: 40; width: 300; height: 300
        model: rows
        delegate: Button { objectName: "row-" + model.name; text: model.name; width: 300; height: 30; onClicked: menu.open() }
    }
    Button { objectName: "bottom"; text: "bottom"; y: 380; width: 300; height: 30 }
    Popup {
        id: menu
        focus: true
        Button { objectName: "entry"; text: "entry"; focus: true }
    }
}
)";

class Scene {
public:
    Scene() {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData(scene, QUrl(moduleUrl + QStringLiteral("FocusReturnProbe.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!m_root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_window.resize(300, 420);
        m_root->setParentItem(m_window.contentItem());
        m_window.show();
        m_window.requestActivate();
        // A list applies a removal when it lays out, which a shown window does.
        if (!QTest::qWaitForWindowExposed(&m_window)) ADD_FAILURE() << "the window was never shown";
        settle();
    }

    QQuickItem* root() const { return m_root.get(); }
    QQuickWindow* window() { return &m_window; }
    void removeRow(int index) { QMetaObject::invokeMethod(m_root.get(), "removeRow", Q_ARG(QVariant, index)); }
    QObject* menu() const { return m_root->property("menu").value<QObject*>(); }

    QQuickItem* item(const QString& name) const {
        QQuickItem* found = nullptr;
        visitItems(m_root.get(), [&](QQuickItem* item) {
            if (!found && item->objectName() == name && item->isVisible()) found = item;
        });
        return found;
    }

    QString focusedName() const {
        const QQuickItem* focused = m_window.activeFocusItem();
        return focused ? focused->objectName() : QString();
    }

    // Puts the keyboard on a control the way Tab does, so that its ring shows.
    bool focusByTab(const QString& name) {
        QQuickItem* target = item(name);
        if (!target) return false;
        target->forceActiveFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return focusedName() == name; }, ZelkorTest::hangBoundMs);
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

struct Case {
    const char* name;
    const char* focused;
    std::function<void(Scene&)> act;
    const char* expected;
};

}  // namespace

TEST(FocusReturn, TheKeyboardLandsOnTheNearestStopWhenItsControlGoesAway) {
    const auto removeRow = [](int index) { return [index](Scene& s) { s.removeRow(index); }; };
    const std::vector<Case> cases = {
        {"a row removed under the keyboard", "row-c", removeRow(2), "row-d"},
        {"the last row removed", "row-e", removeRow(4), "row-d"},
        {"every row replaced by a refresh", "row-c",
         [](Scene& s) {
             const QStringList names{QStringLiteral("v"), QStringLiteral("w"), QStringLiteral("x"),
                                     QStringLiteral("y"), QStringLiteral("z")};
             QMetaObject::invokeMethod(s.root(), "refresh", Q_ARG(QVariant, QVariant(names)));
         },
         "row-x"},
        {"the control hidden", "bottom", [](Scene& s) { s.item(QStringLiteral("bottom"))->setVisible(false); },
         "row-e"},
        {"the control disabled, then hidden", "top",
         [](Scene& s) {
             s.item(QStringLiteral("top"))->setEnabled(false);
             s.item(QStringLiteral("top"))->setVisible(false);
         },
         "row-a"},
        {"the whole list hidden", "row-b", [](Scene& s) { s.item(QStringLiteral("list"))->setVisible(false); },
         "top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        ASSERT_NE(s.root(), nullptr);
        ASSERT_TRUE(s.focusByTab(QString::fromLatin1(c.focused)));
        c.act(s);
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == expected; }, ZelkorTest::hangBoundMs))
            << "the keyboard is on \"" << s.focusedName().toStdString() << "\", not " << c.expected;
        const QQuickItem* focused = s.window()->activeFocusItem();
        EXPECT_TRUE(focused && focused->property("visualFocus").toBool()) << "no ring on " << c.expected;
    }
}

// A control that disables itself while it works keeps its place: no other control takes
// the keys meant for it meanwhile, and it has the keyboard (and its ring) again once
// enabled, unless the user put the keyboard elsewhere in between.
TEST(FocusReturn, AControlDisabledWhileItWorksTakesTheKeyboardBack) {
    for (const bool movedMeanwhile : {false, true}) {
        SCOPED_TRACE(movedMeanwhile ? "the user moved the keyboard meanwhile" : "the keyboard left alone");
        Scene s;
        ASSERT_NE(s.root(), nullptr);
        ASSERT_TRUE(s.focusByTab(QStringLiteral("top")));
        QQuickItem* top = s.item(QStringLiteral("top"));
        top->setEnabled(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.focusedName() != QLatin1String("top"); }, ZelkorTest::hangBoundMs));
        settle();
        const QQuickItem* during = s.window()->activeFocusItem();
        EXPECT_TRUE(!during || !during->activeFocusOnTab())
            << "\"" << s.focusedName().toStdString() << "\" took the keys while the control worked";
        if (movedMeanwhile) {
            ASSERT_TRUE(s.focusByTab(QStringLiteral("bottom")));
        }
        top->setEnabled(true);
        const QString expected = movedMeanwhile ? QStringLiteral("bottom") : QStringLiteral("top");
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == expected; }, ZelkorTest::hangBoundMs))
            << "the keyboard is on \"" << s.focusedName().toStdString() << "\"";
        settle();
        EXPECT_EQ(s.focusedName(), expected);
        const QQuickItem* focused = s.window()->activeFocusItem();
        EXPECT_TRUE(focused && focused->property("visualFocus").toBool()) << "no ring";
    }
}

// The opener of a menu takes the keyboard back on Escape; removed seconds later (a
// refresh after the action it started), its place goes to the row that took its place.
TEST(FocusReturn, AnOpenerRemovedAfterItsMenuClosedHandsTheKeyboardToItsNeighbour) {
    Scene s;
    ASSERT_NE(s.root(), nullptr);
    ASSERT_TRUE(s.focusByTab(QStringLiteral("row-c")));
    QMetaObject::invokeMethod(s.menu(), "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == QLatin1String("entry"); }, ZelkorTest::hangBoundMs));
    QTest::keyClick(s.window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == QLatin1String("row-c"); }, ZelkorTest::hangBoundMs))
        << s.focusedName().toStdString();
    settle();
    s.removeRow(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == QLatin1String("row-d"); }, ZelkorTest::hangBoundMs))
        << "the keyboard is on \"" << s.focusedName().toStdString() << "\"";
    EXPECT_TRUE(s.window()->activeFocusItem()->property("visualFocus").toBool());
}

// A screen that gives the keyboard to a control of its choice before removing the old
// one keeps that choice; a click's focus comes back without a ring.
TEST(FocusReturn, AChosenFocusStaysAndAClickedControlComesBackWithoutARing) {
    {
        Scene s;
        ASSERT_NE(s.root(), nullptr);
        ASSERT_TRUE(s.focusByTab(QStringLiteral("row-c")));
        s.item(QStringLiteral("bottom"))->forceActiveFocus(Qt::OtherFocusReason);
        s.removeRow(2);
        settle();
        EXPECT_EQ(s.focusedName(), QStringLiteral("bottom"));
    }
    {
        Scene s;
        ASSERT_NE(s.root(), nullptr);
        QQuickItem* row = s.item(QStringLiteral("row-b"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(s.window(), Qt::LeftButton, Qt::NoModifier, row->mapToScene(QPointF(150, 15)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == QLatin1String("entry"); }, ZelkorTest::hangBoundMs))
            << s.focusedName().toStdString();
        QMetaObject::invokeMethod(s.menu(), "close");
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == QLatin1String("row-b"); }, ZelkorTest::hangBoundMs))
            << s.focusedName().toStdString();
        s.removeRow(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return s.focusedName() == QLatin1String("row-c"); }, ZelkorTest::hangBoundMs))
            << "the keyboard is on \"" << s.focusedName().toStdString() << "\"";
        EXPECT_FALSE(s.window()->activeFocusItem()->property("visualFocus").toBool());
    }
}
