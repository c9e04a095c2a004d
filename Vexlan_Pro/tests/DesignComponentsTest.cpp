// Behaviour of the interactive design components: where the round start button takes
// clicks, when its ring pulses, that a running action button ignores clicks, and when a
// bar springs to a new fraction.
#include "QmlTestSupport.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ZelkorPro::Testing;

namespace {

// One component made from inline QML, shown at the top-left corner of its own window.
class Hosted {
public:
    // Builds in a fixed order: import path, component, object, window. On a QML error it records a
    // failure and returns early, leaving item() null and the window hidden. ADD_FAILURE does not
    // stop the calling test, so each test asserts on item() before it uses the item.
    explicit Hosted(const QByteArray& qml) {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport ZelkorPro\n" + qml, QUrl(moduleUrl + QStringLiteral("Probe.qml")));
        m_object.reset(component.create());
        m_item = qobject_cast<QQuickItem*>(m_object.get());
        if (!m_item) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_window.resize(300, 200);
        // This sets the visual parent only. The QObject is still owned by m_object.
        m_item->setParentItem(m_window.contentItem());
        m_window.show();
        settle();
    }

    QQuickItem* item() const { return m_item; }
    QQuickWindow* window() { return &m_window; }

    // Takes a point in the item's own coordinates and sends a real mouse press and release through
    // the window, so hit testing takes part. It needs a non-null item.
    void click(QPointF at) {
        QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, m_item->mapToScene(at).toPoint());
        settle(2);
    }

private:
    // Members are destroyed from the bottom up: the object goes first, then its window, then the
    // engine that made it. Keep this order when adding fields.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_object;
    QQuickItem* m_item = nullptr;
};

TEST(GoButton, TakesClicksInsideItsCircleOnly) {
    WarningCollector warnings;
    // The counter is declared on the instance itself, so it counts the clicked signals the button
    // emits, not the mouse events sent.
    Hosted go("GoButton { property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(go.item(), nullptr);
    // Measured from (54, 54), the next click is 51 away, while the three corner clicks are about
    // 69 to 71 away. Only the first two may count, hence the expected 2.
    go.click({54, 54});
    go.click({54, 3});    // top edge, inside the circle
    go.click({4, 4});     // corners of the square frame
    go.click({104, 104});
    go.click({104, 6});
    EXPECT_EQ(go.item()->property("clicks").toInt(), 2);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(GoButton, PulsesOnlyAfterAChangeToRunning) {
    Hosted shownRunning("GoButton { state: GoButtonState.Running }");
    ASSERT_NE(shownRunning.item(), nullptr);
    // A button created in the running state has made no change to it, so it must not pulse.
    EXPECT_FALSE(shownRunning.item()->property("pulsing").toBool());

    Hosted go("GoButton {}");
    ASSERT_NE(go.item(), nullptr);
    const struct {
        const char* state;
        int value;
        // The steps run in order on one button, and each depends on the state before it. The
        // second Running comes after Again, so it checks that the pulse comes back and is not a
        // one-time effect.
        bool pulsing;
    } steps[] = {{"Running", 1, true}, {"Again", 2, false}, {"Running", 1, true}, {"Idle", 0, false}};
    for (const auto& step : steps) {
        go.item()->setProperty("state", step.value);
        EXPECT_EQ(go.item()->property("pulsing").toBool(), step.pulsing) << step.state;
    }
}

TEST(GlassButton, IgnoresClicksWhileRunning) {
    WarningCollector warnings;
    Hosted button("GlassButton { title: \"Start\"; property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(button.item(), nullptr);
    // The button sets its own size here, so the middle is computed from it.
    const QPointF middle(button.item()->width() / 2, button.item()->height() / 2);
    button.click(middle);
    EXPECT_EQ(button.item()->property("clicks").toInt(), 1);

    button.item()->setProperty("isRunning", true);
    settle(2);
    button.click(middle);
    // The direct call does not pass through mouse delivery, so this path has to respect the
    // running state as well. The count stays at the 1 from before the run.
    QMetaObject::invokeMethod(button.item(), "activate");
    EXPECT_EQ(button.item()->property("clicks").toInt(), 1);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(ModuleCard, ClicksAnywhereOnTheCard) {
    Hosted card("ModuleCard { width: 200; title: \"CPU\"; property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(card.item(), nullptr);
    // Clicks 3 px inside two opposite corners. The height comes from the card itself, so the
    // second point is computed.
    card.click({3, 3});
    card.click({card.item()->width() - 3, card.item()->height() - 3});
    EXPECT_EQ(card.item()->property("clicks").toInt(), 2);
}

}  // namespace

TEST(BarRow, SpringsOnlyForMovesYouCanSee) {
    WarningCollector warnings;
    Hosted bar("BarRow { width: 300; label: \"CPU\"; fraction: 0.5 }");
    ASSERT_NE(bar.item(), nullptr);
    QQuickItem* row = bar.item();
    EXPECT_DOUBLE_EQ(row->property("shownFraction").toDouble(), 0.5) << "a new bar starts at its fraction";

    // The track is about 140 px wide: 0.002 of it is a fraction of a pixel.
    row->setProperty("fraction", 0.502);
    // Read straight after the write, with no event processing between. An animated move would
    // still show 0.5 here; 0.002 of 140 px is about 0.28 px.
    EXPECT_DOUBLE_EQ(row->property("shownFraction").toDouble(), 0.502) << "a sub-pixel move is made at once";

    row->setProperty("fraction", 0.9);
    // The same immediate read now has to catch the bar on its way from 0.502.
    EXPECT_LT(row->property("shownFraction").toDouble(), 0.9) << "a visible move springs instead of jumping";
    // The comparison is exact, so the animation has to end on the target itself and not just close
    // to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("shownFraction").toDouble() == 0.9; }, 3000));

    row->setProperty("fraction", 1.7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("shownFraction").toDouble() == 1.0; }, 3000))
        << "the fill stops at the full track";
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(RingGauge, EasesOnlyForMovesYouCanSee) {
    WarningCollector warnings;
    Hosted ring("RingGauge { size: 92; value: 0.3 }");
    ASSERT_NE(ring.item(), nullptr);
    QQuickItem* gauge = ring.item();
    // The ring is shown at its first value without easing up from zero.
    EXPECT_DOUBLE_EQ(gauge->property("shownValue").toDouble(), 0.3);
    // Around the 92 px ring, 0.001 of a turn is under a third of a pixel.
    gauge->setProperty("value", 0.301);
    // The ring's outline is about 92 x 3.14 = 289 px, so this step moves the end by about 0.29 px
    // and must show at once.
    EXPECT_DOUBLE_EQ(gauge->property("shownValue").toDouble(), 0.301);
    gauge->setProperty("value", 0.8);
    EXPECT_LT(gauge->property("shownValue").toDouble(), 0.8) << "a visible move eases instead of jumping";
    EXPECT_TRUE(QTest::qWaitFor([&] { return gauge->property("shownValue").toDouble() == 0.8; }, 2000));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
