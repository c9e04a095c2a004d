// The main window by keyboard alone: on every destination of the sidebar, Tab goes round
// each control of the screen once, in the order the screen lays them out, never stuck and
// never behind; every item it reaches draws the focus ring, and no other ring shows.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "WorkspaceCatalog.hpp"
#include "ZelkorApp.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

void collectItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    visit(item);
    for (QQuickItem* child : item->childItems()) collectItems(child, visit);
}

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
    const QPointF at = item->mapToScene(QPointF(0, 0));
    return text + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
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
        collectItems(window->contentItem(), [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("focusRing") && drawn(item)) found.append(item);
        });
        return found;
    }

    QList<QQuickItem*> stops() const {
        QList<QQuickItem*> found;
        collectItems(window->contentItem(), [&](QQuickItem* item) {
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
    for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
        for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
            SCOPED_TRACE(std::string(rawValue(entry.domain)) + " " + std::to_string(tab));
            model.setSelectedDomain(entry.domain);
            model.setSubTab(entry.domain, tab);
            settle(10);
            window->contentItem()->forceActiveFocus();
            // The stops in the order the screen declares them, which is its reading order.
            const QList<QQuickItem*> expected = stops();
            ASSERT_FALSE(expected.isEmpty());

            QList<QQuickItem*> walked;
            for (int press = 0; press <= expected.size(); ++press) {
                QTest::keyClick(window.get(), Qt::Key_Tab);
                ASSERT_NE(window->activeFocusItem(), nullptr);
                QQuickItem* focused = stopOf(window->activeFocusItem());
                if (!walked.isEmpty() && focused == walked.first()) break;
                ASSERT_FALSE(walked.contains(focused))
                    << "Tab came back to " << describe(focused).toStdString() << " before going round, after "
                    << describe(walked.last()).toStdString();
                walked.append(focused);

                // The ring of what Tab reached, and no other.
                const QList<QQuickItem*> shown = rings();
                const bool ringed = std::any_of(shown.begin(), shown.end(), [&](QQuickItem* ring) {
                    return focused == ring || focused->isAncestorOf(ring);
                });
                EXPECT_TRUE(ringed) << describe(focused).toStdString() << " shows no focus ring";
                for (QQuickItem* ring : shown)
                    EXPECT_TRUE(focused->isAncestorOf(ring))
                        << "a ring stays lit on " << describe(ring->parentItem()).toStdString() << " while "
                        << describe(focused).toStdString() << " has the focus";
            }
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

            // Shift+Tab walks the same round backwards.
            QStringList back;
            for (qsizetype i = 0; i < walked.size(); ++i) {
                QTest::keyClick(window.get(), Qt::Key_Backtab);
                back.prepend(describe(stopOf(window->activeFocusItem())));
            }
            EXPECT_EQ(back.join(QLatin1Char('\n')).toStdString(), got.join(QLatin1Char('\n')).toStdString());
        }
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
