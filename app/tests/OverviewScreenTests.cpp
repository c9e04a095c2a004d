// The overview screen inside the monitor domain's container, on this machine's live
// monitors: it leaves the waiting state once samples arrive, draws the chip header, the
// rings and the cards, and the card grid gains columns as the window widens. With
// $ZELKOR_OVERVIEW_SHOTS set it saves one PNG per width there. A card passes a new map on
// to its rows only when the content changed.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "QmlTestSupport.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

QQuickItem* named(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

}  // namespace

TEST(OverviewScreen, GoesLiveOnTheContainersMonitorsAndWidensItsGrid) {
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("SystemDiagnosticsView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> container(component.create());
    ASSERT_NE(container, nullptr);
    auto* item = qobject_cast<QQuickItem*>(container.get());
    QQuickWindow window;
    // Shown first: the container drops its screen while its window is hidden.
    window.show();
    item->setParentItem(window.contentItem());

    QObject* screen = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (screen = named(container.get(), "systemOverview")) != nullptr; }, ZelkorTest::hangBoundMs));
    // Both monitors reach the screen, not only the sensor monitor.
    EXPECT_NE(screen->property("systemMonitor").value<QObject*>(), nullptr);
    EXPECT_NE(screen->property("sensorMonitor").value<QObject*>(), nullptr);

    QQuickItem* header = named(screen, "chipHeader");
    QQuickItem* grid = named(screen, "cardGrid");
    QQuickItem* cpu = named(screen, "cpuCard");
    QQuickItem* memory = named(screen, "memoryCard");
    ASSERT_TRUE(header && grid && cpu && memory);
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->isVisible() && grid->isVisible(); }, ZelkorTest::hangBoundMs))
        << "the overview never left its waiting state";
    EXPECT_FALSE(named(screen, "waitingCard")->isVisible());
    // Two samples give the network rates and the series something to show.
    QTest::qWait(2500);

    const QString shots = qEnvironmentVariable("ZELKOR_OVERVIEW_SHOTS");
    int previousColumns = 0;
    for (int width : {700, 1100, 1500}) {
        window.resize(width, 900);
        item->setSize(QSizeF(width, 900));
        QTest::qWait(400);
        const int columns = grid->property("columns").toInt();
        EXPECT_GT(columns, previousColumns) << "at " << width << " px";
        previousColumns = columns;
        EXPECT_GT(cpu->height(), 0.0);
        EXPECT_GT(memory->height(), 0.0);
        EXPECT_LE(cpu->x() + cpu->width(), grid->width() + 0.5) << "a card overflows the grid at " << width << " px";
        if (!shots.isEmpty()) {
            window.grabWindow().save(shots + QStringLiteral("/overview-%1.png").arg(width));
        }
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    container.reset();
    Testing::settle();
}

TEST(OverviewCard, RedrawsItsRowsOnlyWhenTheContentChanged) {
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport ZelkorPro\n"
                      "OverviewCard { width: 400; property int taken: 0; onFieldsChanged: taken++ }",
                      QUrl(Testing::moduleUrl + QStringLiteral("Probe.qml")));
    std::unique_ptr<QObject> card(component.create());
    ASSERT_NE(card, nullptr) << component.errorString().toStdString();

    const auto details = [](const QString& used) {
        return QVariantMap{{"rows", QVariantList{QVariantMap{{"label", "Used"}, {"value", used}, {"fraction", 0.4},
                                                             {"color", "indigo"}, {"highlighted", true}}}}};
    };
    // Rows are placed by a repeater: looked for among the items, not the objects.
    const std::function<QQuickItem*(QQuickItem*)> barValue = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String("barValue")) return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = barValue(child)) return found;
        }
        return nullptr;
    };
    const auto shownValue = [&] {
        QQuickItem* value = barValue(qobject_cast<QQuickItem*>(card.get()));
        return value ? value->property("text").toString() : QString();
    };
    card->setProperty("details", details("1.0 GB"));
    const int taken = card->property("taken").toInt();
    EXPECT_EQ(shownValue(), "1.0 GB");

    // A new map with the same content, as every sample brings: the rows keep their binding.
    card->setProperty("details", details("1.0 GB"));
    EXPECT_EQ(card->property("taken").toInt(), taken);

    card->setProperty("details", details("1.5 GB"));
    EXPECT_EQ(card->property("taken").toInt(), taken + 1);
    EXPECT_EQ(shownValue(), "1.5 GB");

    card->setProperty("details", QVariantMap{});
    EXPECT_EQ(shownValue(), "") << "a card whose map lost its rows draws none";
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
