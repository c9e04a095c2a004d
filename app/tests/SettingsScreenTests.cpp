// The settings domain: which tab each index shows, the general tab's stored preferences and
// rows, the relaunch, the about tab's update states, the theme reaching open windows and
// the review request of the main window's root view.
#include "AboutModel.hpp"
#include "AppBuildInfo.hpp"
#include "AppearanceSettings.hpp"
#include "Defaults.hpp"
#include "GeneralSettingsModel.hpp"
#include "HelperStatus.hpp"
#include "LoopbackFeedServer.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "Relaunch.hpp"
#include "ReviewPromptManager.hpp"
#include "SystemColorScheme.hpp"
#include "TempDefaults.hpp"
#include "UpdateChecker.hpp"

#include <HealthKit/MonitoringSettings.hpp>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// Visits an item before its children and follows the visual tree, not QObject ownership. Items of
// an open popup are found too, since Qt Quick puts them in an overlay under the window's content
// item.
void collectItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    visit(item);
    for (QQuickItem* child : item->childItems()) collectItems(child, visit);
}

// isVisible() already takes hidden ancestors into account, while the opacity looked at is the
// item's own.
bool effectivelyVisible(QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0;
}

// Loads one QML screen into a real window and fails the test on any QML warning collected up to
// the end of teardown. Tests that need a different scene fill root and window themselves, and the
// lookups below work on whatever window holds.
class SettingsQmlTest : public ::testing::Test {
protected:
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    // The root item goes before the window that displays it. The warnings are read last, so one
    // raised while the scene is being destroyed also fails the test.
    void TearDown() override {
        root.reset();
        window.reset();
        settle();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }

    // The ASSERT macros need a function returning void, and on failure they leave only this
    // helper, not the test that called it.
    void show(const QString& file, const QVariantMap& properties = {}) {
        QQmlComponent component(&engine, QUrl(moduleUrl + file));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are set before creation completes, so bindings and completion
        // handlers in the screen already see the model passed in.
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(1000, 900);
        // This sets only the visual parent. Ownership stays with the root pointer, which is why
        // teardown resets both.
        root->setParentItem(window->contentItem());
        // A plain QQuickWindow does not resize items placed in it, so the root gets the window's
        // size by hand.
        root->setSize(QSizeF(1000, 900));
        window->show();
        settle();
    }

    // The match is on the exact, whole text. An item without a text property reads as an empty
    // string, so this lookup is of use only for non-empty text.
    QList<QQuickItem*> visibleItemsWithText(const QString& text) const {
        QList<QQuickItem*> found;
        collectItems(window->contentItem(), [&](QQuickItem* item) {
            if (effectivelyVisible(item) && item->property("text").toString() == text) found.append(item);
        });
        return found;
    }

    // Returns the first match in tree order, or null. Visibility is not considered, so tests can
    // fetch a hidden item and then assert that it is hidden.
    QQuickItem* named(const QString& name) const {
        QQuickItem* found = nullptr;
        collectItems(window->contentItem(), [&](QQuickItem* item) {
            if (!found && item->objectName() == name) found = item;
        });
        return found;
    }

    // Items of `className` or a QML type built on it, in tree order.
    QList<QQuickItem*> itemsOfClass(const char* className) const {
        QList<QQuickItem*> found;
        collectItems(window->contentItem(), [&](QQuickItem* item) {
            if (item->inherits(className)) found.append(item);
        });
        return found;
    }

    // Presses Tab until `target` holds the keyboard focus; false when the focus chain
    // never reaches it.
    bool tabTo(QQuickItem* target) {
        // An item has active focus only while its window is active, so activation is requested
        // before the first Tab. The limit of 80 presses ends the loop when the target is not in
        // the focus chain, and a target that already has focus gets no key press.
        window->requestActivate();
        for (int i = 0; i < 80 && !target->hasActiveFocus(); ++i) QTest::keyClick(window.get(), Qt::Key_Tab);
        return target->hasActiveFocus();
    }

    // Declared before the engine so that it is built first and destroyed last, and can collect
    // warnings during the engine's whole life. The root comes last in the list and is therefore
    // destroyed first.
    WarningCollector warnings;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

}  // namespace

TEST_F(SettingsQmlTest, EachIndexShowsItsTabAndTheCheckerOutlivesTabSwitches) {
    ProAppModel model;
    show(QStringLiteral("ProSettingsAndAboutView.qml"), {{QStringLiteral("appModel"), QVariant::fromValue(&model)}});
    // The checker is looked up from the screen's root and its address kept, so that the end of the
    // test can tell the same object from a newly made one.
    auto* checker = root->findChild<UpdateChecker*>();
    ASSERT_NE(checker, nullptr);
    // Reads the file name from the first loader in tree order, looked up again on each call. An
    // empty string means there is no loader.
    auto loaded = [&] {
        const auto loaders = itemsOfClass("QQuickLoader");
        return loaders.isEmpty() ? QString() : loaders.first()->property("source").toUrl().fileName();
    };
    EXPECT_EQ(loaded(), QStringLiteral("SettingsAccountTab.qml"));
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("云端多设备同步")).isEmpty());

    // Indexes 0 and 1 have their own tabs, 2 is the about tab, and the out-of-range values -1 and
    // 7 show the about tab as well. Index 1 between the two out-of-range cases makes the second
    // one a real switch. The list ends on the about tab because the checks below need it loaded.
    const std::vector<std::pair<qint64, QString>> cases{
        {1, "GeneralSettingsView.qml"}, {2, "AboutView.qml"}, {0, "SettingsAccountTab.qml"},
        {-1, "AboutView.qml"},          {1, "GeneralSettingsView.qml"}, {7, "AboutView.qml"},
    };
    for (const auto& [index, file] : cases) {
        model.setSettingsSubTab(index);
        settle(2);
        EXPECT_EQ(loaded(), file) << index;
    }
    EXPECT_EQ(root->findChild<UpdateChecker*>(), checker);
    QQuickItem* about = nullptr;
    collectItems(window->contentItem(), [&](QQuickItem* item) {
        // The class name of a type defined in QML is its file name followed by a generated suffix,
        // so only the beginning can be compared.
        if (!about && QString::fromUtf8(item->metaObject()->className()).startsWith(QStringLiteral("AboutView")))
            about = item;
    });
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->property("updateChecker").value<UpdateChecker*>(), checker);
    // The about tab may have started a check. Waiting for it keeps the checker from being
    // destroyed in mid-request. No events are processed between creating the spy and asking
    // isChecking(), so the signal cannot slip by unseen.
    QSignalSpy finished(checker, &UpdateChecker::checkFinished);
    if (checker->isChecking()) {
        EXPECT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    }
}

TEST_F(SettingsQmlTest, AFreshDefaultsDomainShowsTheDeclaredDefaults) {
    // The defaults and the monitoring settings are shared by the whole test process. The three
    // switch keys are removed so that their declared defaults apply, while the two monitoring
    // settings are set to known values.
    Defaults& defaults = Defaults::shared();
    for (const char* key : {GeneralSettingsModel::launchAtLoginKey, GeneralSettingsModel::keepBackgroundMonitorKey,
                            GeneralSettingsModel::apfsSnapshotGuardKey})
        defaults.remove(QString::fromUtf8(key));
    HealthKit::MonitoringSettings& monitoring = HealthKit::MonitoringSettings::shared();
    monitoring.setMenuBarReadout(MonitorKit::MenuBarReadout::cpu);
    monitoring.setProfile(HealthKit::SamplingProfile::standard);
    show(QStringLiteral("GeneralSettingsView.qml"));

    QQuickItem* readout = named(QStringLiteral("readoutPicker"));
    QQuickItem* profile = named(QStringLiteral("profilePicker"));
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(readout->property("displayText").toString(), QStringLiteral("CPU"));
    EXPECT_EQ(profile->property("displayText").toString(), QStringLiteral("标准"));
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("窗口打开时每 1 秒采样一次，其余时间每 5 秒一次")).isEmpty());
    // The sentence saying that these two choices are merely saved and change nothing yet must not
    // appear.
    EXPECT_TRUE(visibleItemsWithText(QStringLiteral("以上两项仅保存为偏好，托盘图标与采样频率目前不随之改变")).isEmpty());

    // The health screen edits the same settings; the pickers follow at once.
    monitoring.setProfile(HealthKit::SamplingProfile::diagnostic);
    monitoring.setMenuBarReadout(MonitorKit::MenuBarReadout::power);
    settle(2);
    EXPECT_EQ(profile->property("displayText").toString(), QStringLiteral("诊断"));
    EXPECT_EQ(readout->property("displayText").toString(), QStringLiteral("功耗"));
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("窗口打开时每 0.5 秒采样一次，其余时间每 2 秒一次")).isEmpty());
    // Puts the shared settings back for the tests that run later in this process.
    monitoring.setMenuBarReadout(MonitorKit::MenuBarReadout::cpu);
    monitoring.setProfile(HealthKit::SamplingProfile::standard);

    const auto switches = itemsOfClass("QQuickSwitch");
    // An ASSERT, because the third switch is fetched by index below. The switches come in tree
    // order, and the one at index 2 shows the snapshot guard.
    ASSERT_EQ(switches.size(), 3);
    for (QQuickItem* toggle : switches) EXPECT_TRUE(toggle->property("checked").toBool());

    // A change made elsewhere shows at once.
    defaults.setBool(QString::fromUtf8(GeneralSettingsModel::apfsSnapshotGuardKey), false);
    settle(2);
    EXPECT_FALSE(itemsOfClass("QQuickSwitch").at(2)->property("checked").toBool());
    defaults.remove(QString::fromUtf8(GeneralSettingsModel::apfsSnapshotGuardKey));
}

TEST_F(SettingsQmlTest, TheDesignControlsWorkByKeyboardAlone) {
    // Without a stored value the switch starts from its declared default, whatever an earlier test
    // left behind.
    Defaults::shared().remove(QString::fromUtf8(GeneralSettingsModel::launchAtLoginKey));
    HealthKit::MonitoringSettings& monitoring = HealthKit::MonitoringSettings::shared();
    monitoring.setMenuBarReadout(MonitorKit::MenuBarReadout::cpu);
    show(QStringLiteral("GeneralSettingsView.qml"));
    // The screen creates its own settings model. The test reads that one, so a key press is
    // checked through the same object the switch edits.
    auto* settings = root->findChild<GeneralSettingsModel*>();
    ASSERT_NE(settings, nullptr);

    // The switch: Space flips the stored preference both ways.
    QQuickItem* launchSwitch = itemsOfClass("QQuickSwitch").value(0);
    ASSERT_NE(launchSwitch, nullptr);
    ASSERT_TRUE(tabTo(launchSwitch));
    // The starting value is read, not assumed, so the test checks the flip itself and does not
    // depend on what the default is.
    const bool before = settings->launchAtLogin();
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_EQ(settings->launchAtLogin(), !before);
    EXPECT_EQ(launchSwitch->property("checked").toBool(), !before);
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_EQ(settings->launchAtLogin(), before);
    // Flipping twice restores the value but can leave it stored, so the key is removed to make the
    // domain fresh again.
    Defaults::shared().remove(QString::fromUtf8(GeneralSettingsModel::launchAtLoginKey));

    // The pop-up menu: Space opens it, Down moves to the next choice, Enter takes it.
    QQuickItem* readout = named(QStringLiteral("readoutPicker"));
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(tabTo(readout));
    auto* popup = readout->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(window.get(), Qt::Key_Space);
    // A popup reports opened only when its enter transition is over. Waiting for that makes sure
    // Down and Return go to the list and not to the closed picker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, ZelkorTest::hangBoundMs));
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, ZelkorTest::hangBoundMs));
    // The choice began at CPU, index 0, so a single Down leads to index 1, memory, and the picker
    // must then show name number 1 of the model's list.
    EXPECT_EQ(monitoring.menuBarReadout(), MonitorKit::MenuBarReadout::memory);
    EXPECT_EQ(readout->property("displayText").toString(), settings->menuBarReadoutNames().value(1));
    monitoring.setMenuBarReadout(MonitorKit::MenuBarReadout::cpu);

    // The text fields: typed text reaches the property it edits, and each shows its focus
    // ring once Tab reaches it, a search field too.
    root.reset();
    // The first scene is taken down completely before the small one is built, with the item going
    // before its window as in TearDown.
    window.reset();
    QQmlComponent field(&engine);
    // The source is given inline. The URL places it in the module's folder for resolving relative
    // references, and no file of that name has to exist.
    field.setData(R"(import QtQuick
import ZelkorPro
Column {
    property string query
    property string search
    ZelkorTextField { objectName: "field"; placeholderText: "-"; onTextEdited: parent.query = text }
    ZelkorTextField { objectName: "search"; search: true; placeholderText: "-"; onTextEdited: parent.search = text }
})",
                  QUrl(moduleUrl + QStringLiteral("KeyboardProbe.qml")));
    root.reset(qobject_cast<QQuickItem*>(field.create()));
    ASSERT_NE(root, nullptr) << field.errorString().toStdString();
    window = std::make_unique<QQuickWindow>();
    window->resize(300, 100);
    root->setParentItem(window->contentItem());
    window->show();
    settle();
    // findChild searches all levels below the input. A missing ring counts as not shown, so the
    // positive checks also prove that the ring exists.
    auto ringShown = [](QQuickItem* input) {
        auto* ring = input->findChild<QQuickItem*>(QStringLiteral("focusRing"));
        return ring && ring->isVisible();
    };
    QQuickItem* input = named(QStringLiteral("field"));
    QQuickItem* search = named(QStringLiteral("search"));
    ASSERT_TRUE(input && search);
    EXPECT_FALSE(ringShown(input));
    ASSERT_TRUE(tabTo(input));
    EXPECT_TRUE(ringShown(input));
    // The keys are sent one at a time as a user would type them. textEdited fires for user edits
    // and not when a program sets the text, so the probe's query changes only if the key presses
    // really reach the field.
    for (char key : std::string("disk")) QTest::keyClick(window.get(), key);
    EXPECT_EQ(root->property("query").toString(), QStringLiteral("disk"));
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    EXPECT_EQ(root->property("query").toString(), QStringLiteral("dis"));

    ASSERT_TRUE(tabTo(search));
    EXPECT_TRUE(ringShown(search));
    // Focus has moved on to the search field, so the first field must have dropped its ring.
    EXPECT_FALSE(ringShown(input));
    for (char key : std::string("vim")) QTest::keyClick(window.get(), key);
    EXPECT_EQ(root->property("search").toString(), QStringLiteral("vim"));
    // Its clear button empties the query it edits.
    auto* clear = search->findChild<QQuickItem*>(QStringLiteral("clearSearch"));
    ASSERT_NE(clear, nullptr);
    // The click below is aimed at the middle of the button, so the button has to be visible and
    // laid out first. With a width of 0 the computed point would lie on its edge.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clear->isVisible() && clear->width() > 0; }, ZelkorTest::hangBoundMs));
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint());
    EXPECT_EQ(root->property("search").toString(), QString());
}

TEST_F(SettingsQmlTest, AnOpenQuestionKeepsTheKeyboardUntilEscape) {
    QQmlComponent probe(&engine);
    probe.setData(R"(import QtQuick
import ZelkorPro
Item {
    width: 400; height: 300
    ZelkorButton { objectName: "behind"; text: "-" }
    ConfirmPopup { objectName: "question"; title: "-"; confirmText: "+"; width: 300 }
})",
                  QUrl(moduleUrl + QStringLiteral("QuestionProbe.qml")));
    root.reset(qobject_cast<QQuickItem*>(probe.create()));
    ASSERT_NE(root, nullptr) << probe.errorString().toStdString();
    window = std::make_unique<QQuickWindow>();
    window->resize(400, 300);
    root->setParentItem(window->contentItem());
    window->show();
    settle();
    QQuickItem* behind = named(QStringLiteral("behind"));
    ASSERT_NE(behind, nullptr);
    // The button behind the question gets the focus first. Otherwise the later checks could pass
    // without the popup having taken the keyboard from anything.
    ASSERT_TRUE(tabTo(behind));

    QObject* question = root->findChild<QObject*>(QStringLiteral("question"));
    ASSERT_NE(question, nullptr);
    // The popup is a QML type without a C++ class here, so it is opened by method name.
    QMetaObject::invokeMethod(question, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->property("opened").toBool(); }, ZelkorTest::hangBoundMs));
    // The buttons are looked up after opening, when the popup's items are part of the window's
    // tree.
    QQuickItem* cancel = named(QStringLiteral("confirmCancel"));
    QQuickItem* accept = named(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(cancel && accept);
    // The question opens with the focus on cancel, not on the button that accepts.
    EXPECT_TRUE(cancel->hasActiveFocus());
    // Tab and Shift+Tab go round the question's own buttons, never to the screen behind.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    // With two buttons the path is cancel, Tab to accept, Tab round to cancel, Shift+Tab back
    // round to accept. This covers the wrap in both directions.
    EXPECT_TRUE(accept->hasActiveFocus());
    QTest::keyClick(window.get(), Qt::Key_Tab);
    EXPECT_TRUE(cancel->hasActiveFocus());
    QTest::keyClick(window.get(), Qt::Key_Backtab);
    EXPECT_TRUE(accept->hasActiveFocus());
    EXPECT_FALSE(behind->hasActiveFocus());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    // Closing may run an exit transition, so the test waits for the popup to disappear and does
    // not check right after the key press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, ZelkorTest::hangBoundMs));
}

TEST_F(SettingsQmlTest, TheRelaunchRowFollowsTheChosenLanguage) {
    AppearanceSettings& appearance = AppearanceSettings::shared();
    // The row depends on the chosen language differing from the one the application was launched
    // with, so the launch language is the reference throughout.
    const auto launch = appearance.launchLanguage();
    show(QStringLiteral("GeneralSettingsView.qml"));
    QQuickItem* row = named(QStringLiteral("relaunchRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible());

    // Picks French unless the application was launched in French, and German in that case, so the
    // choice differs from the launch language on any machine.
    appearance.setLanguage(launch == AppearanceSettings::Language::French ? AppearanceSettings::Language::German
                                                                          : AppearanceSettings::Language::French);
    settle(2);
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("重启 Zelkor Pro 后生效")).isEmpty());
    // Going back to the launch language leaves nothing to apply, so the row must hide again
    // without a relaunch. It also restores the shared settings.
    appearance.setLanguage(launch);
    settle(2);
    EXPECT_FALSE(row->isVisible());
}

TEST_F(SettingsQmlTest, TheHelperRowShowsTheReportedVersionOnlyWhenInstalled) {
    show(QStringLiteral("GeneralSettingsView.qml"));
    QQuickItem* status = named(QStringLiteral("helperStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("未完全安装"));
    // A known version alone must not make the helper look installed. The texts here are read right
    // after each setter, without settling, so the row has to follow the change signals directly.
    HelperStatus::shared().setVersion(QStringLiteral("1.4.2"));
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("未完全安装"));
    HelperStatus::shared().setInstalled(true);
    // Enabled, but the daemon has not answered: not "running".
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("已启用，未运行"));
    HelperStatus::shared().setAnswering(true);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("运行中 (v1.4.2)"));
    // The helper status is shared, so each of the three values is put back for later tests.
    HelperStatus::shared().setAnswering(false);
    HelperStatus::shared().setInstalled(false);
    HelperStatus::shared().setVersion(QString());
}

TEST(GeneralSettings, StatusTextsOptionsAndOutOfRangeValues) {
    // The arguments are installed, answering and version. The version appears only when both flags
    // are true, and an empty one drops the brackets as well.
    EXPECT_EQ(GeneralSettingsModel::helperStatusText(false, false, QStringLiteral("2.4.0")), QStringLiteral("未完全安装"));
    EXPECT_EQ(GeneralSettingsModel::helperStatusText(true, false, QStringLiteral("3.0.1")), QStringLiteral("已启用，未运行"));
    EXPECT_EQ(GeneralSettingsModel::helperStatusText(true, true, QStringLiteral("3.0.1")), QStringLiteral("运行中 (v3.0.1)"));
    EXPECT_EQ(GeneralSettingsModel::helperStatusText(true, true, QString()), QStringLiteral("运行中"));

    TempDefaults temp;
    // Built on a private store, so nothing here touches the shared settings.
    HealthKit::MonitoringSettings monitoring(temp.store);
    HelperStatus helper;
    // The two functions stand in for starting a new instance, where an empty text means success,
    // and for quitting the application.
    GeneralSettingsModel model(temp.defaults, monitoring, helper, [] { return QString(); }, [] {});
    EXPECT_EQ(model.menuBarReadoutNames(), (QStringList{"CPU", "内存", "GPU", "ANE", "下载", "上传", "功耗"}));
    EXPECT_EQ(model.samplingProfileNames(), (QStringList{"节能", "标准", "诊断"}));
    // The indexes are positions in the two name lists above: 0 is CPU and 1 is the standard
    // profile.
    EXPECT_EQ(model.menuBarReadout(), 0);
    EXPECT_EQ(model.samplingProfile(), 1);

    QSignalSpy changed(&model, &GeneralSettingsModel::preferencesChanged);
    model.setMenuBarReadout(4);
    model.setSamplingProfile(0);
    EXPECT_EQ(changed.count(), 2);
    // Choices are stored by name and not by position. Index 4 is the fifth readout, so the store
    // must hold "download", and profile 0 is stored as "powerSaver".
    EXPECT_EQ(temp.store.stringValue("pro.menubar.readout"), "download");
    EXPECT_EQ(temp.store.stringValue("pro.monitoring.profile"), "powerSaver");
    EXPECT_EQ(model.samplingDescription(), QStringLiteral("窗口打开时每 3 秒采样一次，其余时间每 10 秒一次"));
    // There are seven readouts and three profiles, so 7 is one past the last valid index and -1
    // one before the first. Both must leave the earlier choices as they were.
    model.setMenuBarReadout(7);
    model.setSamplingProfile(-1);
    EXPECT_EQ(monitoring.menuBarReadout(), MonitorKit::MenuBarReadout::download) << "no such option";
    EXPECT_EQ(monitoring.profile(), HealthKit::SamplingProfile::powerSaver);
    temp.defaults.setString(QString::fromUtf8(GeneralSettingsModel::launchAtLoginKey), QStringLiteral("yes"));
    EXPECT_TRUE(model.launchAtLogin()) << "a mistyped value reads as the default";
}

TEST(GeneralSettings, RelaunchQuitsOnlyAfterTheNewInstanceStarted) {
    TempDefaults temp;
    HelperStatus helper;
    int quits = 0;
    QString failure = QStringLiteral("No such file");
    HealthKit::MonitoringSettings monitoring(temp.store);
    // failure and quits are captured by reference, so the test can turn a failing start into a
    // working one and see how often the model asked to quit.
    GeneralSettingsModel model(temp.defaults, monitoring, helper, [&] { return failure; }, [&] { ++quits; });
    // When the new instance fails to start, the running one must stay, or the user would be left
    // with no application. The reason is kept for display, and a later success clears it.
    EXPECT_FALSE(model.relaunch());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(model.relaunchError().contains(QStringLiteral("No such file")));
    failure.clear();
    EXPECT_TRUE(model.relaunch());
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(model.relaunchError().isEmpty());

    // Testing the connection is seen here only as one refresh request on the helper status object.
    QSignalSpy refresh(&helper, &HelperStatus::refreshRequested);
    model.testHelperConnection();
    EXPECT_EQ(refresh.count(), 1);
}

// The filter "-*" excludes every test, so the second process cannot reach this test and start a
// third. An empty string returned means that the start succeeded.
TEST(GeneralSettings, TheDefaultRelaunchStartsTheResolvedBinaryUnderItsOwnName) {
    // The real path: this test program started again from its resolved file, running none of its tests.
    EXPECT_EQ(Relaunch::spawnDetached(Relaunch::executablePath(), {"ZelkorProTests", "--gtest_filter=-*"}), QString());
}

TEST(About, VersionTextsFactsAndLinks) {
    // Empty version and build texts must show as a dash. The site address has no trailing slash,
    // and the links checked below add their own.
    AboutModel missing(QString(), QString(), QStringLiteral("https://www.ostrival.test"));
    EXPECT_EQ(missing.appVersion(), QStringLiteral("—"));
    EXPECT_EQ(missing.appBuild(), QStringLiteral("—"));
    EXPECT_EQ(missing.privacyUrl(), QUrl(QStringLiteral("https://www.ostrival.test/privacy")));
    EXPECT_EQ(missing.changelogUrl(), QUrl(QStringLiteral("https://www.ostrival.test/changelog")));
    EXPECT_EQ(missing.homeUrl(), QUrl(QStringLiteral("https://www.ostrival.test/")));
    QStringList labels;
    for (const QVariant& row : missing.platformFacts()) labels.append(row.toMap().value(QStringLiteral("label")).toString());
    EXPECT_EQ(labels, (QStringList{"芯片平台", "技术栈架构", "图形与驱动", "特权工具", "系统兼容"}));

    // Built without arguments, the model takes its texts from the application's build information.
    AboutModel built;
    EXPECT_EQ(built.appVersion(), AppBuildInfo::version());
    EXPECT_FALSE(AppBuildInfo::updateFeedBase().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(AppBuildInfo::websiteBase().startsWith(QStringLiteral("https://")));
}

TEST_F(SettingsQmlTest, TheAboutTabShowsEachUpdateState) {
    LoopbackFeedServer server;
    server.answer(200, R"({"version":"99.1","url":"https://ostrival.test/release","notes":"Release <b>notes</b>"})");
    // The delay keeps the first answer pending long enough to observe the checking state, which a
    // loopback server would otherwise end almost at once.
    server.delayMs = 1500;
    UpdateChecker checker(server.base(), QStringLiteral("0.1.0"), QStringLiteral("1"));
    checker.setReleaseDomain(QStringLiteral("ostrival.test"));
    // Created before the screen is shown, because showing it starts the check whose end is awaited
    // below.
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    show(QStringLiteral("AboutView.qml"), {{QStringLiteral("updateChecker"), QVariant::fromValue(&checker)}});
    EXPECT_TRUE(checker.isChecking()) << "showing the tab starts a check";
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("正在检查更新…")).isEmpty());
    EXPECT_FALSE(named(QStringLiteral("checkButton"))->isVisible()) << "no second check while one runs";
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    // The two later checks need no visible waiting state, so they are answered without the delay.
    server.delayMs = 0;
    settle(2);

    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("有可用更新")).isEmpty());
    EXPECT_TRUE(named(QStringLiteral("updateCard"))->isVisible());
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("新版本 99.1 可用")).isEmpty());
    EXPECT_FALSE(visibleItemsWithText(QStringLiteral("Release <b>notes</b>")).isEmpty()) << "notes verbatim";
    EXPECT_FALSE(named(QStringLiteral("checkButton"))->isVisible());
    EXPECT_EQ(named(QStringLiteral("versionLine"))->property("text").toString(),
              QStringLiteral("版本 %1 (Build %2)")
                  .arg(AboutModel::shownOrDash(AppBuildInfo::version()), AboutModel::shownOrDash(AppBuildInfo::build())));

    // An error answer says nothing about versions, so the update found earlier has to stay on
    // screen.
    server.answer(500, "");
    checker.check();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    settle(2);
    EXPECT_TRUE(named(QStringLiteral("updateCard"))->isVisible()) << "a failed check keeps the card";

    // The server now offers 0.1.0, the version the checker was given as its own. That is no
    // update, so the card goes and the check button returns.
    server.answer(200, R"({"version":"0.1.0","url":"https://ostrival.test/release"})");
    checker.check();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    settle(2);
    EXPECT_FALSE(named(QStringLiteral("updateCard"))->isVisible());
    EXPECT_TRUE(named(QStringLiteral("checkButton"))->isVisible());
    EXPECT_TRUE(visibleItemsWithText(QStringLiteral("有可用更新")).isEmpty());
}

TEST_F(SettingsQmlTest, TheThemeReachesOpenWindowsAtOnce) {
    // Applying a theme changes the palette of the whole application, so the original is kept and
    // put back at the end.
    const QPalette original = QGuiApplication::palette();
    TempDefaults temp;
    SystemColorScheme scheme;
    // Uses its own settings object on temporary defaults, so the theme choices made here do not
    // end up in the shared ones.
    AppearanceSettings appearance(temp.defaults, {}, &scheme);
    appearance.applyToApplication();

    QQmlComponent component(&engine);
    // The probe watches two routes at once: the palette that Qt hands to items, and the module's
    // own dark flag. A theme change has to reach both.
    component.setData("import QtQuick\nimport ZelkorPro\n"
                      "Rectangle { color: palette.window; property bool dark: AppPalette.dark }\n",
                      QUrl(moduleUrl + QStringLiteral("ThemeProbe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_NE(probe, nullptr) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(probe.get());
    window = std::make_unique<QQuickWindow>();
    item->setParentItem(window->contentItem());
    window->show();
    settle(2);
    EXPECT_FALSE(probe->property("dark").toBool());

    appearance.setTheme(AppearanceSettings::Theme::Dark);
    settle(2);
    EXPECT_TRUE(probe->property("dark").toBool());
    // Lightness runs from 0 to 255, so 128 divides dark from light without fixing an exact colour.
    EXPECT_LT(probe->property("color").value<QColor>().lightness(), 128);
    appearance.setTheme(AppearanceSettings::Theme::Light);
    settle(2);
    EXPECT_FALSE(probe->property("dark").toBool());
    EXPECT_GE(probe->property("color").value<QColor>().lightness(), 128);

    // The probe goes before the window it is shown in, which TearDown destroys, and before the
    // palette is restored.
    probe.reset();
    QGuiApplication::setPalette(original);
}

TEST_F(SettingsQmlTest, EachRaisedPromptBecomesOneReviewRequestOfTheOpenWindow) {
    Defaults& defaults = Defaults::shared();
    const QString lastPrompt = QString::fromUtf8(ReviewPromptManager::lastPromptKey);
    defaults.remove(lastPrompt);
    // Two events are already counted, so the one recorded below is the third and must raise the
    // prompt. With no last prompt date stored, the waiting period cannot hold it back.
    defaults.setInteger(QString::fromUtf8(ReviewPromptManager::eventsKey), 2);
    show(QStringLiteral("ContentView.qml"));
    EXPECT_FALSE(defaults.contains(lastPrompt)) << "opening the window requests nothing";

    // Counts the writes themselves, because two requests in quick succession would leave a single
    // date and look like one.
    QSignalSpy writes(&defaults, &Defaults::valueChanged);
    // Set one second back, so a date stored without its fraction of a second still compares as not
    // earlier.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ReviewPromptManager::shared().recordPositiveEvent();
    settle(2);
    const QDateTime stored = defaults.dateValue(lastPrompt);
    ASSERT_TRUE(stored.isValid());
    EXPECT_GE(stored, before);
    int lastPromptWrites = 0;
    // The first signal argument is the key, and each comparison adds 1 or 0. Writes to other keys,
    // such as the event counter, are therefore left out.
    for (const auto& args : writes) lastPromptWrites += args.at(0).toString() == lastPrompt;
    EXPECT_EQ(lastPromptWrites, 1);

    ReviewPromptManager::shared().recordPositiveEvent();
    settle(2);
    EXPECT_EQ(defaults.dateValue(lastPrompt), stored) << "the next event is within 120 days";
    // Both keys live in the shared defaults and are removed, so a later test does not inherit the
    // prompt date or the event count.
    defaults.remove(lastPrompt);
    defaults.remove(QString::fromUtf8(ReviewPromptManager::eventsKey));
}
