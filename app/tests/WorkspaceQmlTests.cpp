// The main window as a whole: navigation through every domain and sub-tab, the picker,
// the sidebar's daemon status line and the open-app action.
#include "DomainScreens.hpp"
#include "HelperStatus.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "WorkspaceCatalog.hpp"
#include "ZelkorApp.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

void resetNavigation() {
    ProAppModel& model = ProAppModel::shared();
    for (ProDomain domain : allProDomains) model.setSubTab(domain, 0);
    model.setSelectedDomain(ProDomain::Monitor);
}

void collectItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    visit(item);
    for (QQuickItem* child : item->childItems()) collectItems(child, visit);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetNavigation();
        helperWasInstalled = HelperStatus::shared().installed();
        helperVersion = HelperStatus::shared().version();
        helperWasAnswering = HelperStatus::shared().answering();
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("Main.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window, nullptr);
        settle();
    }

    void TearDown() override {
        window.reset();
        settle();
        resetNavigation();
        // The status is shared by every test: leave it exactly as this one found it.
        HelperStatus::shared().setInstalled(helperWasInstalled);
        HelperStatus::shared().setVersion(helperVersion);
        HelperStatus::shared().setAnswering(helperWasAnswering);
    }

    // The file names of every Loader's current source, outermost first.
    QStringList loadedFiles() const {
        QStringList files;
        collectItems(window->contentItem(), [&](QQuickItem* item) {
            if (qstrcmp(item->metaObject()->className(), "QQuickLoader") == 0)
                files.append(item->property("source").toUrl().fileName());
        });
        return files;
    }

    QList<QQuickItem*> itemsWithText(const QString& text) const {
        QList<QQuickItem*> found;
        collectItems(window->contentItem(), [&](QQuickItem* item) {
            if (item->isVisible() && item->property("text").toString() == text) found.append(item);
        });
        return found;
    }

    WarningCollector warnings;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    bool helperWasInstalled = false;
    bool helperWasAnswering = false;
    QString helperVersion;
};

QString expectedScreen(ProDomain domain, qint64 index) {
    switch (domain) {
    case ProDomain::Monitor: return DomainScreens::monitorScreen(index);
    case ProDomain::Storage: return DomainScreens::storageScreen(index);
    case ProDomain::Apps: return DomainScreens::appsScreen(index);
    case ProDomain::Tuning: return DomainScreens::tuningScreen(index);
    case ProDomain::Benchmark: return DomainScreens::benchmarkScreen(index);
    case ProDomain::Settings: return {};
    }
    return {};
}

}  // namespace

TEST(QmlHarness, CatchesQmlWarnings) {
    WarningCollector warnings;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { width: undefinedName.width }\n", QUrl(QStringLiteral("qrc:/probe.qml")));
    std::unique_ptr<QObject> object(component.create());
    settle(1);
    EXPECT_FALSE(warnings.messages().isEmpty());
}

TEST_F(MainWindowTest, OpensOnTheMonitorDomainAtTheSpecifiedSize) {
    EXPECT_EQ(window->width(), 1260);
    EXPECT_EQ(window->height(), 740);
    EXPECT_EQ(window->minimumSize(), QSize(1150, 620));
    EXPECT_EQ(loadedFiles(), (QStringList{QStringLiteral("SystemDiagnosticsView.qml"),
                                          QStringLiteral("SystemOverviewView.qml")}));
    EXPECT_FALSE(itemsWithText(QStringLiteral("监控与诊断")).isEmpty());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(MainWindowTest, EveryDomainAndIndexShowsOnlyItsContainerAndScreen) {
    ProAppModel& model = ProAppModel::shared();
    for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
        model.setSelectedDomain(entry.domain);
        std::vector<qint64> indices{-1, static_cast<qint64>(entry.subTabs.size()), 99};
        for (qint64 i = 0; i < static_cast<qint64>(entry.subTabs.size()); ++i) indices.push_back(i);
        for (qint64 index : indices) {
            model.setSubTab(entry.domain, index);
            settle(2);
            QStringList expected{QString::fromUtf8(entry.container) + QStringLiteral(".qml")};
            // The inspector sub-tab shows a gate of the monitor engine until the first sample.
            const bool gated = entry.domain == ProDomain::Monitor && index == 1;
            if (const QString screen = expectedScreen(entry.domain, index); !screen.isEmpty() && !gated)
                expected.append(screen + QStringLiteral(".qml"));
            const QStringList loaded = loadedFiles();
            // Screens may hold loaders of their own; the first ones are the container's.
            EXPECT_EQ(loaded.mid(0, expected.size()), expected)
                << rawValue(entry.domain) << " index " << index << ": " << loaded.join(u' ').toStdString();
            EXPECT_FALSE(window->grabWindow().isNull());
        }
        model.setSubTab(entry.domain, 0);
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(MainWindowTest, PickerWritesTheIndexAndEachDomainKeepsItsOwn) {
    ProAppModel& model = ProAppModel::shared();
    model.setSelectedDomain(ProDomain::Apps);
    settle();
    // The segment button comes before its label in the item tree.
    const auto segments = itemsWithText(QStringLiteral("孤立残留"));
    ASSERT_FALSE(segments.isEmpty());
    QQuickItem* segment = segments.first();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      segment->mapToScene(QPointF(segment->width() / 2, segment->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(model.appsSubTab(), 1);
    EXPECT_EQ(loadedFiles().value(1), QStringLiteral("OrphanResidueView.qml"));

    model.setSelectedDomain(ProDomain::Tuning);
    settle();
    EXPECT_TRUE(itemsWithText(QStringLiteral("孤立残留")).isEmpty()) << "the picker shows the tuning options";
    EXPECT_FALSE(itemsWithText(QStringLiteral("风扇与电池")).isEmpty());

    model.setSelectedDomain(ProDomain::Apps);
    settle();
    EXPECT_EQ(model.appsSubTab(), 1);
    EXPECT_EQ(loadedFiles().value(1), QStringLiteral("OrphanResidueView.qml"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(MainWindowTest, SidebarSelectsTheDomain) {
    const auto entries = itemsWithText(QStringLiteral("性能评测"));
    ASSERT_FALSE(entries.isEmpty());
    QQuickItem* entry = entries.first();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(ProAppModel::shared().selectedDomain(), ProDomain::Benchmark);
    EXPECT_EQ(loadedFiles().value(0), QStringLiteral("PerformanceBenchmarkView.qml"));
}

TEST_F(MainWindowTest, StatusLineTellsWhetherTheDaemonIsInstalled) {
    EXPECT_EQ(itemsWithText(QStringLiteral("特权守护未安装 · Pro")).size(), 1);
    EXPECT_TRUE(itemsWithText(QStringLiteral("特权守护已就绪 · Pro")).isEmpty());
    HelperStatus::shared().setInstalled(true);
    settle(1);
    // Enabled is not ready: only a daemon that answered is.
    EXPECT_EQ(itemsWithText(QStringLiteral("特权守护已启用，未运行 · Pro")).size(), 1);
    EXPECT_TRUE(itemsWithText(QStringLiteral("特权守护已就绪 · Pro")).isEmpty());
    HelperStatus::shared().setAnswering(true);
    settle(1);
    EXPECT_EQ(itemsWithText(QStringLiteral("特权守护已就绪 · Pro")).size(), 1);
    EXPECT_TRUE(itemsWithText(QStringLiteral("特权守护未安装 · Pro")).isEmpty());
    // Every state the tuning card shows has its own line, not "not installed".
    HelperStatus::shared().setInstallState(PrivilegedHelperKit::HelperInstallState::requiresApproval);
    settle(1);
    EXPECT_EQ(itemsWithText(QStringLiteral("特权守护待批准 · Pro")).size(), 1);
    EXPECT_TRUE(itemsWithText(QStringLiteral("特权守护未安装 · Pro")).isEmpty());
    HelperStatus::shared().setInstalled(true);
}

TEST_F(MainWindowTest, TheHistoryStoreNoticeTakesRoomBelowThePageInsteadOfCoveringIt) {
    QQuickItem* notice = nullptr;
    QQuickItem* workspace = nullptr;
    collectItems(window->contentItem(), [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("historyStoreNotice")) notice = item;
        if (item->objectName() == QLatin1String("mainWorkspace")) workspace = item;
    });
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(workspace, nullptr);
    EXPECT_FALSE(notice->isVisible()) << "the test store is persistent";
    EXPECT_EQ(workspace->height(), window->height());

    notice->setProperty("message", QString(QStringLiteral("历史记录库无法打开，")).repeated(20));
    notice->setProperty("shown", true);
    settle(2);
    ASSERT_TRUE(notice->isVisible());
    const QRectF page = workspace->mapRectToScene(QRectF(0, 0, workspace->width(), workspace->height()));
    const QRectF strip = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
    EXPECT_LE(page.bottom(), strip.top()) << "the notice lies over the page";
    EXPECT_LE(strip.bottom(), window->height());
    EXPECT_GE(strip.left(), 0);
    EXPECT_LE(strip.right(), window->width());
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST_F(MainWindowTest, StorageBannerStaysOnEverySubTabAndClaimsNoSnapshot) {
    ProAppModel& model = ProAppModel::shared();
    model.setSelectedDomain(ProDomain::Storage);
    for (qint64 index : {0, 1, 2, 3, 4, -1}) {
        model.setStorageSubTab(index);
        settle(2);
        EXPECT_EQ(itemsWithText(QStringLiteral("回收站保护")).size(), 1) << index;
    }
    collectItems(window->contentItem(), [](QQuickItem* item) {
        const QString text = item->property("text").toString();
        EXPECT_FALSE(text.contains(QStringLiteral("快照"))) << text.toStdString();
    });
}

TEST(OpenApp, RaisesTheFirstWindowAndNeverCreatesOne) {
    const auto before = QGuiApplication::topLevelWindows().size();
    ZelkorApp::openFirstWindow();
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), before);

    QQuickWindow window;
    window.resize(200, 100);
    EXPECT_FALSE(window.isVisible());
    ZelkorApp::openFirstWindow();
    settle(1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), before + 1);
}
