// The overview's card grid in a shown window: the frame in which the cards first
// appear already has them placed in their columns, with the process list below the
// grid, instead of piled up at the grid's top-left corner until a later turn of the
// event loop placed them.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>
#include <memory>

#include "QmlTestSupport.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemMonitorModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

namespace {

QQuickItem* named(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

}  // namespace

TEST(OverviewMasonry, TheFrameThatFirstShowsTheCardsHasThemPlaced) {
    Testing::WarningCollector warnings;
    // This machine's monitors, sampled before the screen sees them: handing them over
    // turns the screen live at once, with no turn of the event loop before the frame.
    SystemMonitorModel system;
    SensorMonitorModel sensors;
    system.start();
    sensors.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return system.hasSnapshot() && sensors.hasSnapshot(); }, ZelkorTest::hangBoundMs));

    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("SystemOverviewView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.create());
    auto* screen = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(screen, nullptr);
    QQuickWindow window;
    window.resize(1260, 1400);
    screen->setParentItem(window.contentItem());
    screen->setSize(QSizeF(1260, 1400));
    window.show();
    Testing::settle();
    QQuickItem* grid = named(screen, "cardGrid");
    QQuickItem* processList = named(screen, "processList");
    ASSERT_TRUE(grid && processList);
    ASSERT_TRUE(named(screen, "waitingCard")->isVisible());
    ASSERT_FALSE(grid->isVisible());

    screen->setProperty("systemMonitor", QVariant::fromValue(&system));
    screen->setProperty("sensorMonitor", QVariant::fromValue(&sensors));
    ASSERT_TRUE(grid->isVisible()) << "the screen went live";
    const QImage frame = window.grabWindow();
    ASSERT_FALSE(frame.isNull());

    QList<QQuickItem*> cards;
    for (QQuickItem* child : grid->childItems()) {
        if (child->isVisible()) cards << child;
    }
    ASSERT_GE(cards.size(), 3);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QRectF a(cards[i]->position(), cards[i]->size());
        EXPECT_GT(a.height(), 0.0) << cards[i]->objectName().toStdString();
        EXPECT_LE(a.right(), grid->width() + 0.5) << cards[i]->objectName().toStdString();
        EXPECT_LE(a.bottom(), grid->height() + 0.5) << cards[i]->objectName().toStdString() << " reaches below the grid";
        for (qsizetype j = i + 1; j < cards.size(); ++j) {
            const QRectF overlap = a.intersected(QRectF(cards[j]->position(), cards[j]->size()));
            EXPECT_TRUE(overlap.width() < 1 || overlap.height() < 1)
                << cards[i]->objectName().toStdString() << " lies over " << cards[j]->objectName().toStdString();
        }
    }
    if (processList->isVisible()) {
        const double gridBottom = grid->mapToScene(QPointF(0, grid->height())).y();
        EXPECT_GE(processList->mapToScene(QPointF(0, 0)).y(), gridBottom) << "the process list starts inside the grid";
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    object.reset();
    Testing::settle();
}
