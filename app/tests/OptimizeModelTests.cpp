// Writes fixture files in a temporary home (QFile::open).
// The maintenance screen's model on fixed risks and small task lists: rows follow the
// planner, a run publishes one result per task, the Trash is used only after the
// listed items were confirmed, and root tasks reach the helper only while it is installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <atomic>

#include "OptimizeKit/OptimizeTasks.hpp"
#include "HelperStatus.hpp"
#include "OptimizeModel.hpp"
#include "QmlTestSupport.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace OptimizeKit;

namespace {

// Builds the model's inputs without touching the real machine. The probe returns the same captured
// environment on every call, and the options are made anew each time with the given home, or with
// none if the caller passes nothing.
OptimizeModel::Sources fixedSources(RiskEnvironment env, std::vector<OptimizeTask> tasks,
                                    std::optional<std::filesystem::path> home = std::nullopt) {
    OptimizeModel::Sources sources;
    sources.probe = [env] { return env; };
    sources.tasks = std::move(tasks);
    sources.options = [home] {
        ExecutionOptions options;
        options.home = home;
        return options;
    };
    return sources;
}

// Returns the first row with this id. A missing id gives an empty map, from which text() reads an
// empty string, so the comparison fails with a readable message instead of crashing.
QVariantMap rowOf(const QVariantList& rows, const char* id) {
    for (const auto& row : rows) {
        if (row.toMap().value(QStringLiteral("id")).toString() == QLatin1String(id)) return row.toMap();
    }
    return {};
}

// An absent key also reads as an empty string, so a check for emptiness alone cannot tell the two
// apart.
std::string text(const QVariant& row, const char* key) {
    return row.toMap().value(QString::fromLatin1(key)).toString().toStdString();
}

// Returns false if the run outlasts the bound. A run that is waiting for the Trash confirmation
// still counts as running, so calling this before answering the question uses up the whole wait.
bool waitUntilIdle(OptimizeModel& model) {
    return QTest::qWaitFor([&] { return !model.running(); }, ZelkorTest::hangBoundMs);
}

// A task that runs a program directly: argv[0] is the executable's path and the rest are its
// arguments. The privilege keeps its default, unlike in rootTask.
OptimizeTask commandTask(const std::string& id, std::vector<std::string> argv) {
    OptimizeTask task;
    task.id = id;
    task.title = "Task " + id;
    task.linuxStep = {OptimizeStep::Kind::command, std::move(argv), {}};
    return task;
}

// A task marked for root whose step goes to the helper; it carries no arguments.
OptimizeTask rootTask(const std::string& id) {
    OptimizeTask task;
    task.id = id;
    task.title = "Root " + id;
    task.privilege = OptimizePrivilege::root;
    task.linuxStep.kind = OptimizeStep::Kind::helperTask;
    return task;
}

TEST(OptimizeModel, RowsFollowTheProbedRisks) {
    OptimizeModel model(fixedSources(RiskEnvironment({OptimizeRisk::onBattery}), OptimizeTasks::all()));
    // Tied to the length of OptimizeTasks::all(), so adding or removing a task means changing this
    // number and the one below.
    EXPECT_EQ(model.taskCount(), 22);
    // Nothing probed yet: no guard is listed, and no task is called ready.
    EXPECT_FALSE(model.environmentKnown());
    EXPECT_TRUE(model.guards().isEmpty());

    auto rows = model.taskRows();
    ASSERT_EQ(rows.size(), 22);
    EXPECT_EQ(text(rowOf(rows, "clear-quicklook"), "stateText"), "正在检查");
    EXPECT_EQ(text(rowOf(rows, "clear-quicklook"), "tone"), "pink");
    // The missing helper and the unavailable task show their final state before any probe, while
    // clear-quicklook above still reads as being checked: those two do not depend on the probed
    // risks.
    EXPECT_EQ(text(rowOf(rows, "flush-dns"), "stateText"), "需特权助手");
    EXPECT_EQ(text(rowOf(rows, "flush-dns"), "icon"), "lock");
    EXPECT_EQ(text(rowOf(rows, "clear-xcode-derived"), "stateText"), "不可用");
    EXPECT_FALSE(text(rowOf(rows, "clear-xcode-derived"), "reason").empty());

    // The spy is attached before refresh() so that the change cannot slip past it.
    QSignalSpy changed(&model, &OptimizeModel::environmentChanged);
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(model.environmentKnown());
    rows = model.taskRows();
    EXPECT_EQ(text(rowOf(rows, "clear-quicklook"), "stateText"), "就绪");
    // For a blocked task the state text is the risk itself, the same words the guard list shows,
    // in place of the ready text.
    for (const char* id : {"purge-memory", "run-periodic"}) {
        EXPECT_EQ(text(rowOf(rows, id), "stateText"), "Running on battery") << id;
        EXPECT_EQ(text(rowOf(rows, id), "tone"), "red") << id;
    }
    ASSERT_EQ(model.guards().size(), 1);
    EXPECT_EQ(text(model.guards()[0], "text"), "Running on battery");

    // An equal probe notifies nobody.
    model.refresh();
    // A signal that must not come cannot be waited for, so the test settles first and then finds
    // the count still at 1.
    Testing::settle(10);
    EXPECT_EQ(changed.count(), 1);
}

TEST(OptimizeModel, UnknownBluetoothIsListedAndForbidsTheReset) {
    // The first set holds risks known to be present, here none, and the second holds those whose
    // state could not be determined. An unknown risk has to block its task just as a present one
    // does.
    OptimizeModel model(
        fixedSources(RiskEnvironment({}, {OptimizeRisk::bluetoothInUse}), OptimizeTasks::all()));
    model.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.guards().isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(text(model.guards()[0], "text"), "Bluetooth state unknown");
    EXPECT_EQ(text(rowOf(model.taskRows(), "reset-bluetooth"), "stateText"), "Bluetooth state unknown");
}

TEST(OptimizeModel, RunPublishesOneResultPerTaskAtTheEnd) {
    QTemporaryDir home;
    // The file appears only if the command really ran, which a success flag alone would not prove.
    const std::string marker = (home.path() + "/ran").toStdString();
    // Three outcomes in one run: a command that succeeds, a root task that is turned away and a
    // command that exits with an error. The failing one comes last, so its result also shows that
    // the refused task did not end the run.
    OptimizeModel model(fixedSources({},
                                     {commandTask("touch", {"/usr/bin/touch", marker}), rootTask("flush-dns"),
                                      commandTask("fails", {"/usr/bin/false"})},
                                     home.path().toStdString()));
    QSignalSpy results(&model, &OptimizeModel::resultsChanged);
    model.start();
    EXPECT_TRUE(model.running());
    model.start();  // ignored while running
    ASSERT_TRUE(waitUntilIdle(model));
    // One signal for three tasks: neither the start nor a single finished task announces results.
    EXPECT_EQ(results.count(), 1);

    const auto rows = model.resultRows();
    ASSERT_EQ(rows.size(), 3);
    // Results keep the order of the task list, so they are read by position here.
    EXPECT_TRUE(rows[0].toMap().value("succeeded").toBool());
    EXPECT_EQ(text(rows[0], "stateText"), "就绪");
    EXPECT_FALSE(rows[1].toMap().value("succeeded").toBool());
    EXPECT_EQ(text(rows[1], "stateText"), "需特权助手");
    EXPECT_FALSE(rows[2].toMap().value("succeeded").toBool());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(marker)));
}

TEST(OptimizeModel, WithTheHelperInstalledARunExecutesNoRootTask) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    std::vector<OptimizeTask> tasks;
    // The loop variable is a copy, so replacing the arguments does not alter the task list it came
    // from.
    for (auto task : OptimizeTasks::rootTasks()) {
        // Were the task ever run (by the app or by a daemon) it would leave this file.
        task.linuxStep.arguments = {"/usr/bin/touch", (scratch.path() + "/ran-").toStdString() + task.id};
        tasks.push_back(task);
    }
    // This status is shared by the whole process, so a changed value would reach later tests.
    auto& status = HelperStatus::shared();
    const bool wasInstalled = status.installed();
    status.setInstalled(true);
    OptimizeModel model(fixedSources({}, tasks));
    model.start();
    // The outcome is kept and asserted only after the old status is restored: a failing
    // ASSERT_TRUE returns from the test at once and would leave the helper marked as installed.
    const bool idle = waitUntilIdle(model);
    status.setInstalled(wasInstalled);
    ASSERT_TRUE(idle);

    const auto rows = model.resultRows();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(tasks.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Adds the task's id to any failure inside the loop, as the row index alone would say
        // little.
        SCOPED_TRACE(tasks[static_cast<std::size_t>(i)].id);
        EXPECT_FALSE(rows[i].toMap().value("succeeded").toBool());
        // Root tasks may have other kinds of step; those must fail too, but their state text is
        // not pinned.
        if (tasks[static_cast<std::size_t>(i)].linuxStep.kind == OptimizeStep::Kind::helperTask) {
            EXPECT_EQ(text(rows[i], "stateText"), "需特权助手");
        }
    }
    // Any touch that ran would have left a "ran-" file with the task's id, so an empty folder
    // covers the whole list at once.
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());
}

TEST(OptimizeModel, TrashIsUsedOnlyAfterConfirmingTheListedItems) {
    // Below $HOME (a temporary folder in the app tests), so the Trash is the test's own.
    QTemporaryDir home(QDir::homePath() + "/optimize-XXXXXX");
    ASSERT_TRUE(home.isValid());
    const QString thumbs = home.path() + "/.cache/thumbnails";
    ASSERT_TRUE(QDir().mkpath(thumbs + "/normal"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(thumbs + "/normal/a.png").open(QIODevice::WriteOnly);
    OptimizeTask trash;
    trash.id = "clear-quicklook";
    trash.title = "Reset Quick Look cache";
    // The "~" stands for the home given in the options, not for $HOME. The star matches direct
    // children, so the list shows the folder "normal" and not the a.png inside it.
    trash.linuxStep = {OptimizeStep::Kind::moveToTrash, {"~/.cache/thumbnails/*"}, {}};
    OptimizeModel model(fixedSources({}, {trash}, home.path().toStdString()));

    model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.confirmationPending(); }, ZelkorTest::hangBoundMs));
    // The run stays open while the question is pending, which keeps the model busy until
    // confirmTrash() or cancelTrash() is called.
    EXPECT_TRUE(model.running());
    ASSERT_EQ(model.trashItems().size(), 1);
    EXPECT_EQ(model.trashItems()[0].toMap().value("paths").toStringList(), QStringList{thumbs + "/normal"});

    // Cancelling takes effect before the call returns, so the checks below need no wait; it leaves
    // no result row and the file stays in place.
    model.cancelTrash();
    EXPECT_FALSE(model.running());
    EXPECT_FALSE(model.confirmationPending());
    EXPECT_TRUE(model.resultRows().isEmpty());
    EXPECT_TRUE(QFile::exists(thumbs + "/normal/a.png"));

    // A new run lists the items and asks again; nothing carries over from the cancelled one.
    model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.confirmationPending(); }, ZelkorTest::hangBoundMs));
    model.confirmTrash();
    ASSERT_TRUE(waitUntilIdle(model));
    ASSERT_EQ(model.resultRows().size(), 1);
    EXPECT_TRUE(model.resultRows()[0].toMap().value("succeeded").toBool());
    // The listed folder is moved as a whole, taking a.png with it.
    EXPECT_FALSE(QFile::exists(thumbs + "/normal"));

    // Nothing left to move: no question asked, and the run says nothing matched.
    model.start();
    // Becoming idle without an answer already shows that no question was asked, since a pending
    // one would keep the run open.
    ASSERT_TRUE(waitUntilIdle(model));
    EXPECT_FALSE(model.confirmationPending());
    // The pattern is wrapped in the Unicode characters U+2068 and U+2069, which isolate its text
    // direction; they are part of the note, so a plain comparison without them would fail.
    EXPECT_EQ(text(model.resultRows()[0], "note"), "Nothing matched \u2068~/.cache/thumbnails/*\u2069");
}

}  // namespace
