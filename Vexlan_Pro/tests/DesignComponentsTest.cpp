// Behaviour of the interactive design components: where the round start button takes
// clicks, when its ring pulses, and that a running action button ignores clicks.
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
        m_item->setParentItem(m_window.contentItem());
        m_window.show();
        settle();
    }

    QQuickItem* item() const { return m_item; }
    QQuickWindow* window() { return &m_window; }

    void click(QPointF at) {
        QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, m_item->mapToScene(at).toPoint());
        settle(2);
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_object;
    QQuickItem* m_item = nullptr;
};

TEST(GoButton, TakesClicksInsideItsCircleOnly) {
    WarningCollector warnings;
    Hosted go("GoButton { property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(go.item(), nullptr);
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
    EXPECT_FALSE(shownRunning.item()->property("pulsing").toBool());

    Hosted go("GoButton {}");
    ASSERT_NE(go.item(), nullptr);
    const struct {
        const char* state;
        int value;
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
    const QPointF middle(button.item()->width() / 2, button.item()->height() / 2);
    button.click(middle);
    EXPECT_EQ(button.item()->property("clicks").toInt(), 1);

    button.item()->setProperty("isRunning", true);
    settle(2);
    button.click(middle);
    QMetaObject::invokeMethod(button.item(), "activate");
    EXPECT_EQ(button.item()->property("clicks").toInt(), 1);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(ModuleCard, ClicksAnywhereOnTheCard) {
    Hosted card("ModuleCard { width: 200; title: \"CPU\"; property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(card.item(), nullptr);
    card.click({3, 3});
    card.click({card.item()->width() - 3, card.item()->height() - 3});
    EXPECT_EQ(card.item()->property("clicks").toInt(), 2);
}

}  // namespace
