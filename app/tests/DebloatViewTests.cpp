// The system tweaks screen and its model, driven through the in-memory defaults tool
// and through this system's own (unavailable) defaults layer. With
// ZELKOR_SCREENSHOT_DIR set, the screen tests also save what the window shows there.
#include "DebloatModel.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "ZelkorApp.hpp"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

#include "DebloatKit/DebloatJournal.hpp"
#include "DebloatKit/DebloatTweaks.hpp"
#include "DebloatKit/FakeDefaultsTool.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using DebloatKit::FakeDefaultsTool;

namespace {

// Rows follow the catalogue: 2 and 3 share the AdLib domain.
constexpr int adSiblingRow = 2;
// The shared domain lets a test show that applying one key leaves its neighbour's row unapplied.
constexpr int adRow = 3;
// Being first in the catalogue matters: a read failure scheduled before a refresh hits this row.
constexpr int crashRow = 0;

// The index is not checked, so row must lie within the catalogue.
const DebloatKit::DebloatTweak& tweakAt(int row) { return DebloatKit::DebloatTweaks::all()[static_cast<std::size_t>(row)]; }

// Gives each test an empty journal and an in-memory defaults tool. Tests drive a DebloatModel,
// wait for it to settle, then compare its roles and texts with what the tool and the journal file
// hold.
class DebloatScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The journal is a real file at a fixed path, so one left by an earlier test would show up
        // as changes already made. Removing a file that does not exist is no error.
        std::filesystem::remove(DebloatKit::DebloatJournal::defaultFile());
        DebloatModel::setDefaultsToolOverride(tool);
    }
    // The override is static and outlives the fixture, so it is cleared here to keep this tool out
    // of later tests.
    void TearDown() override { DebloatModel::setDefaultsToolOverride(nullptr); }

    // Runs the event loop until the model is idle. False means the time bound passed with work
    // still under way, so callers assert on it before reading results.
    static bool settled(DebloatModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, ZelkorTest::hangBoundMs);
    }
    static bool applied(DebloatModel& model, int row) {
        return model.data(model.index(row), DebloatModel::AppliedRole).toBool();
    }
    // Does nothing unless the screenshot directory is set, so ordinary runs write no images.
    static void shoot(QQuickWindow* window, const QString& name) {
        const QString dir = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        if (dir.isEmpty() || !window) return;
        // Gives the window time to draw the latest state before it is grabbed.
        Testing::settle(10);
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grabWindow().save(QDir(dir).filePath(name)));
    }

    // Screens sit in loaders, so the model is found through the visual item tree.
    // The navigation model the window itself binds to.
    static ProAppModel* windowAppModel(QQuickItem* item) {
        if (!item) return nullptr;
        // An item without an appModel property yields an invalid variant, which casts to null, and
        // the search moves on to its children. The walk is depth first and returns the first
        // match.
        if (auto* model = qobject_cast<ProAppModel*>(item->property("appModel").value<QObject*>())) return model;
        for (auto* child : item->childItems()) {
            if (auto* model = windowAppModel(child)) return model;
        }
        return nullptr;
    }
    static DebloatModel* findModel(QQuickItem* item) {
        if (!item) return nullptr;
        // Looks only at the item's own QObject children, since the recursion over childItems
        // covers the rest of the visual tree. Null means that no screen holding the model is
        // loaded at the moment.
        if (auto* model = item->findChild<DebloatModel*>(QString(), Qt::FindDirectChildrenOnly)) return model;
        for (auto* child : item->childItems()) {
            if (auto* model = findModel(child)) return model;
        }
        return nullptr;
    }

    // Shared with the model, so a test can schedule failures and inspect stored values while the
    // model uses the same tool.
    std::shared_ptr<FakeDefaultsTool> tool = std::make_shared<FakeDefaultsTool>();
};

}  // namespace

namespace {

// A defaults tool that says yes to every write and delete and keeps none of them, as a
// setting locked by the system would.
class WritesNotKept final : public DebloatKit::DefaultsTool {
public:
    explicit WritesNotKept(std::shared_ptr<FakeDefaultsTool> inner) : m_inner(std::move(inner)) {}
    // Reports itself as available, so the model goes on to write and the lost write is only
    // noticed on reading back.
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    CommandKit::CommandResult run(const std::vector<std::string>& arguments) override {
        // Only the verb in the first argument decides. The empty check keeps arguments[0] from
        // being read when there is none.
        if (!arguments.empty() && (arguments[0] == "write" || arguments[0] == "delete")) {
            CommandKit::CommandResult accepted;
            accepted.exitCode = 0;
            return accepted;
        }
        // Reads reach the real fake, so they return the value from before the write that was
        // dropped.
        return m_inner->run(arguments);
    }

private:
    std::shared_ptr<FakeDefaultsTool> m_inner;
};

QString note(DebloatModel& model, int row) {
    return model.data(model.index(row), DebloatModel::StateNoteRole).toString();
}
QString state(DebloatModel& model, int row) {
    return model.data(model.index(row), DebloatModel::StateRole).toString();
}

}  // namespace

// Follows one change through its whole life: applied, stored in the tool, recorded on disk, seen
// by a second model, then undone until setting and journal are both empty again.
TEST_F(DebloatScreen, ApplyAndUndoReportAndPersist) {
    DebloatModel model;
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.categories().size(), 5);
    EXPECT_EQ(model.data(model.index(adRow), DebloatModel::CategoryRole).toString(), QStringLiteral("Advertising"));
    model.refresh();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.changeCount(), 0);
    EXPECT_EQ(model.summaryText(), QStringLiteral("系统已精简配置: 0 项已修改"));

    model.apply(adRow);
    // The work finishes later, so the model must already be busy when apply returns. Otherwise
    // settled would return at once and the checks would read old state.
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(), QStringLiteral("已成功应用: Disable ad targeting in App Store"));
    EXPECT_TRUE(model.showResult());
    EXPECT_EQ(model.changeCount(), 1);
    EXPECT_TRUE(applied(model, adRow));
    // The sibling lies in the same domain, so this fails if applied were decided by domain instead
    // of by key.
    EXPECT_FALSE(applied(model, adSiblingRow));
    EXPECT_TRUE(std::filesystem::exists(DebloatKit::DebloatJournal::defaultFile()));
    EXPECT_EQ(tool->value(tweakAt(adRow).domain, tweakAt(adRow).key), (FakeDefaultsTool::Stored{"string", "1"}));

    // A fresh screen instance reads the journal from disk.
    DebloatModel reopened;
    reopened.refresh();
    ASSERT_TRUE(settled(reopened));
    EXPECT_TRUE(applied(reopened, adRow));
    EXPECT_EQ(reopened.changeCount(), 1);

    model.setShowResult(false);
    model.undo(adRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(), QStringLiteral("已恢复系统默认: Disable ad targeting in App Store"));
    EXPECT_FALSE(applied(model, adRow));
    EXPECT_EQ(model.changeCount(), 0);
    // The key had no value before the apply, so undoing it removes the key rather than writing
    // some default.
    EXPECT_FALSE(tool->value(tweakAt(adRow).domain, tweakAt(adRow).key));
    EXPECT_EQ(DebloatKit::loadJournal(DebloatKit::DebloatJournal::defaultFile()).entries.size(), 0u);
}

TEST_F(DebloatScreen, FailuresAreReportedAndChangeNothing) {
    DebloatModel model;
    // A scheduled failure is used up by one matching call, which is why later steps of this test
    // succeed without clearing it.
    tool->scheduleFailure("write", FakeDefaultsTool::refusedResult("Could not write domain"));
    model.apply(crashRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(), QStringLiteral("未能应用 Disable crash/diagnostic submission（可能需要更高系统权限）。"));
    EXPECT_EQ(model.changeCount(), 0);
    EXPECT_FALSE(applied(model, crashRow));

    // With a value already stored, the apply has to read it first so that it can be restored. The
    // timed-out read leaves the old value unknown, so nothing is written or recorded.
    tool->set(tweakAt(crashRow).domain, tweakAt(crashRow).key, {"string", "basic"});
    tool->scheduleFailure("read", FakeDefaultsTool::timedOutResult());
    model.apply(crashRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(),
              QStringLiteral("未能应用 Disable crash/diagnostic submission（无法读取当前设置，为保证可以还原，未做修改）。"));
    EXPECT_EQ(model.changeCount(), 0);

    // The timeout is spent, so this apply succeeds and sets up the undo below.
    model.apply(crashRow);
    ASSERT_TRUE(settled(model));
    // The undo has "basic" to put back, so it is a write that must fail here. A key that had no
    // value before is undone with a delete, as in the next test.
    tool->scheduleFailure("write", FakeDefaultsTool::timedOutResult());
    model.undo(crashRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(), QStringLiteral("未能恢复 Disable crash/diagnostic submission，该修改仍保留在记录中。"));
    EXPECT_TRUE(applied(model, crashRow));
    EXPECT_EQ(model.changeCount(), 1);
}

// One failure among several undos must not stop the others or be counted as restored.
TEST_F(DebloatScreen, UndoAllCountsOnlyWhatWasRestored) {
    DebloatModel model;
    for (int row : {crashRow, adSiblingRow, adRow}) {
        model.apply(row);
        ASSERT_TRUE(settled(model));
    }
    ASSERT_EQ(model.changeCount(), 3);
    // None of the three keys had a value before, so each undo is a delete. One is refused, which
    // gives 3 - 1 = 2 restored and one entry left in the journal.
    tool->scheduleFailure("delete", FakeDefaultsTool::refusedResult("Could not write domain"));
    model.undoAll();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(), QStringLiteral("已撤销 2 项精简设置，恢复系统默认。"));
    EXPECT_EQ(model.changeCount(), 1);
    EXPECT_EQ(DebloatKit::loadJournal(DebloatKit::DebloatJournal::defaultFile()).entries.size(), 1u);
}

TEST_F(DebloatScreen, ThisSystemsDefaultsLayerRefusesWithItsReason) {
    // Without the override the model uses the system's own defaults layer, which reports itself
    // unavailable.
    DebloatModel::setDefaultsToolOverride(nullptr);
    DebloatModel model;
    model.apply(adRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(),
              QStringLiteral("未能应用 Disable ad targeting in App Store（此系统上不可用：没有可修改的系统偏好设置）。"));
    EXPECT_EQ(model.changeCount(), 0);
    // A refused apply must not even create the journal file, or a later screen could offer to undo
    // a change that never happened.
    EXPECT_FALSE(std::filesystem::exists(DebloatKit::DebloatJournal::defaultFile()));
    // Nothing can be read here either: no row, and no count, claims a state.
    EXPECT_EQ(model.summaryText(), QStringLiteral("无法读取这些设置的当前状态。"));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(state(model, row), QStringLiteral("unreadable"));
        EXPECT_FALSE(applied(model, row));
        EXPECT_EQ(note(model, row), QStringLiteral("此系统上没有这项设置，无法读取它的当前状态。"));
    }
}


// What a row shows is its setting as read now, whatever the journal says: a change
// undone elsewhere is not "已启用", a value set elsewhere is, and a setting that cannot be
// read is neither; the journal only decides what can be undone.
TEST_F(DebloatScreen, RowsShowEachSettingAsReadNow) {
    const auto& crash = tweakAt(crashRow);
    const auto& ad = tweakAt(adRow);
    // The applied and undoable flags are separate because they have different sources: the first
    // comes from the value read now, the second from the journal. The cases cover all four
    // combinations.
    struct Case {
        const char* name;
        std::function<void(DebloatModel&)> arrange;  // runs on a refreshed model, before the refresh under test
        int row;
        const char* settingState;
        bool applied;
        bool undoable;
        QString stateNote;
        QString summary;
    };
    const std::vector<Case> cases{
        {"never touched", [](DebloatModel&) {}, adRow, "notInEffect", false, false, QString(),
         QStringLiteral("系统已精简配置: 0 项已修改")},
        {"applied here", [](DebloatModel& model) { model.apply(adRow); }, adRow, "inEffect", true, true, QString(),
         QStringLiteral("系统已精简配置: 1 项已修改")},
        {"applied here, then changed back elsewhere",
         [&](DebloatModel& model) {
             model.apply(adRow);
             // An assertion inside a lambda leaves only the lambda, not the test. The loop
             // therefore asserts settled again after arrange.
             ASSERT_TRUE(settled(model));
             // Differs from the applied value, the string "1", so the row stops being in effect
             // while its journal entry stays.
             tool->set(ad.domain, ad.key, {"integer", "0"});
         },
         adRow, "notInEffect", false, true,
         QStringLiteral("修改记录中有这项设置，但它现在不是精简后的值（已在别处更改）。"),
         QStringLiteral("系统已精简配置: 0 项已修改")},
        {"set elsewhere to the same value",
         [&](DebloatModel&) { tool->set(crash.domain, crash.key, {"string", crash.appliedValue}); }, crashRow,
         "inEffect", true, false, QStringLiteral("这项设置已由其他方式设为精简后的值，没有可撤销的修改记录。"),
         QStringLiteral("系统已精简配置: 1 项已修改")},
        {"applied here, then its read fails",
         [&](DebloatModel& model) {
             model.apply(crashRow);
             // The apply must be finished before the timeout is scheduled, or its own reads could
             // use it up.
             ASSERT_TRUE(settled(model));
             // The refresh reads the rows in order: the first row's type read times out.
             tool->scheduleFailure("read-type", FakeDefaultsTool::timedOutResult());
         },
         crashRow, "unreadable", false, true, QStringLiteral("无法读取这项设置的当前状态。"),
         QStringLiteral("系统已精简配置: 0 项已修改（另有 1 项无法读取）")},
    };
    // Each case gets a new journal, tool and model, so no value or unspent failure carries over.
    // The override is set again because the previous one still points at the old tool.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(DebloatKit::DebloatJournal::defaultFile());
        tool = std::make_shared<FakeDefaultsTool>();
        DebloatModel::setDefaultsToolOverride(tool);
        DebloatModel model;
        // Before the first refresh a row says "unread", which is kept apart from "unreadable", the
        // result of a read that failed.
        EXPECT_EQ(state(model, c.row), QStringLiteral("unread"));
        EXPECT_FALSE(applied(model, c.row));
        model.refresh();
        ASSERT_TRUE(settled(model));
        c.arrange(model);
        ASSERT_TRUE(settled(model));
        // A second refresh is needed because arrange may change the tool behind the model's back,
        // and the model learns of that only by reading again.
        model.refresh();
        ASSERT_TRUE(settled(model));
        EXPECT_EQ(state(model, c.row).toStdString(), c.settingState);
        EXPECT_EQ(applied(model, c.row), c.applied);
        EXPECT_EQ(model.data(model.index(c.row), DebloatModel::UndoableRole).toBool(), c.undoable);
        EXPECT_EQ(note(model, c.row), c.stateNote);
        EXPECT_EQ(model.summaryText(), c.summary);
    }

    // Undoing a value set elsewhere has nothing to put back, says so and changes nothing.
    std::filesystem::remove(DebloatKit::DebloatJournal::defaultFile());
    tool = std::make_shared<FakeDefaultsTool>();
    DebloatModel::setDefaultsToolOverride(tool);
    DebloatModel model;
    model.refresh();
    ASSERT_TRUE(settled(model));
    // Written straight to the tool, so the setting is in effect with no journal entry to go with
    // it.
    tool->set(crash.domain, crash.key, {"string", crash.appliedValue});
    model.refresh();
    ASSERT_TRUE(settled(model));
    model.undo(crashRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(),
              QStringLiteral("Disable crash/diagnostic submission 不是由本程序修改的：没有可撤销的修改记录，未做更改。"));
    EXPECT_EQ(tool->value(crash.domain, crash.key), (FakeDefaultsTool::Stored{"string", crash.appliedValue}));
    EXPECT_TRUE(applied(model, crashRow));
}

// A write the tool accepted is reported as applied only when the setting reads it back.
TEST_F(DebloatScreen, AnApplyIsReportedOnlyOnceTheSettingReadsItBack) {
    // Wraps the fixture's tool, which holds no value for this key, so the read-back after the
    // accepted write finds nothing.
    DebloatModel::setDefaultsToolOverride(std::make_shared<WritesNotKept>(tool));
    DebloatModel model;
    model.apply(adRow);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.resultText(),
              QStringLiteral("已写入 Disable ad targeting in App Store，但读回的是另一个值：设置没有生效。"));
    EXPECT_FALSE(applied(model, adRow));
    // This count follows the journal, not the settings in effect, so it is 1 although the row is
    // not applied.
    EXPECT_EQ(model.changeCount(), 1) << "the journal keeps the change for undo-all";
}

// So is an undo: the setting must read the old value back, or the change stays on record.
TEST_F(DebloatScreen, AnUndoIsReportedOnlyOnceTheSettingReadsTheOldValueBack) {
    {
        // The change is made with the ordinary tool in a model of its own, so the value is really
        // stored and the journal is on disk before the lock is simulated.
        DebloatModel model;
        model.apply(adRow);
        ASSERT_TRUE(settled(model));
        ASSERT_TRUE(applied(model, adRow));
    }
    DebloatModel::setDefaultsToolOverride(std::make_shared<WritesNotKept>(tool));
    DebloatModel locked;
    // The delete is accepted but dropped, so the key still reads "1" and the entry has to stay for
    // another try.
    locked.undo(adRow);
    ASSERT_TRUE(settled(locked));
    EXPECT_EQ(locked.resultText(),
              QStringLiteral("已写回 Disable ad targeting in App Store 之前的值，但读回的不是它：该修改仍保留在记录中。"));
    EXPECT_TRUE(applied(locked, adRow));
    EXPECT_EQ(locked.changeCount(), 1);
}

// The screen inside the main window, on the tuning page's second sub-tab.
TEST_F(DebloatScreen, ScreenShowsJournalStateAndResultAlert) {
    // Created before the application so that warnings from loading the window are collected too.
    Testing::WarningCollector warnings;
    ZelkorApp zelkor;
    ASSERT_TRUE(zelkor.start());
    auto* window = qobject_cast<QQuickWindow*>(zelkor.engine().rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    window->resize(1100, 760);

    ASSERT_NE(windowAppModel(window->contentItem()), nullptr);
    auto& app = *windowAppModel(window->contentItem());
    app.setSelectedDomain(ProDomain::Tuning);
    app.setTuningSubTab(1);
    DebloatModel* model = nullptr;
    // The sub-tab's screen may load later, so the search is repeated until it finds the model, and
    // the lambda keeps the pointer it found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (model = findModel(window->contentItem())) != nullptr; }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(settled(*model));
    shoot(window, QStringLiteral("debloat-1-before.png"));

    model->apply(adRow);
    ASSERT_TRUE(settled(*model));
    EXPECT_TRUE(model->showResult());
    shoot(window, QStringLiteral("debloat-2-applied-alert.png"));
    model->setShowResult(false);
    shoot(window, QStringLiteral("debloat-3-applied.png"));
    EXPECT_EQ(model->changeCount(), 1);

    // Switching sub-tabs discards the screen; the next one loads the journal afresh.
    DebloatModel::setDefaultsToolOverride(nullptr);
    app.setTuningSubTab(0);
    // Lets the old screen go before the tab is chosen again. The earlier model pointer must not be
    // used after this point.
    Testing::settle();
    app.setTuningSubTab(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on every try, because the new screen has its own model. A count of 1
            // shows that it read the journal, as the in-memory tool is no longer in use.
            model = findModel(window->contentItem());
            return model && !model->busy() && model->changeCount() == 1;
        }, ZelkorTest::hangBoundMs));
    model->apply(crashRow);
    ASSERT_TRUE(settled(*model));
    // Only the start is compared, up to the reason that the setting is unavailable on this system.
    EXPECT_TRUE(model->resultText().startsWith(QStringLiteral("未能应用 Disable crash/diagnostic submission（此系统上不可用")));
    shoot(window, QStringLiteral("debloat-4-linux-failure.png"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    app.setSelectedDomain(ProDomain::Monitor);
}
