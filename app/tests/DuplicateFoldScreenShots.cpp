// The duplicate screen offscreen over a scripted engine, face by face: the records
// before a scan, empty, scanning, a kind group of 501 copies, the last share, after an
// undo, the schedule, and a home folder that cannot share storage. Each face is checked
// for what it shows and saved as a PNG into $ZELKOR_DEDUP_SHOTS (a temporary folder when
// unset).
#include <gtest/gtest.h>

#include <BaseKit/ManualExecutor.hpp>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"
#include "DuplicateFoldScreenModel.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

// One long test drives a single view through its states in order, and each step builds on the
// last: the run list is emptied, a scan fills the report, a share adds a run, and an undo removes
// it. The engine's callbacks answer from local variables, and its jobs wait in a manual executor.
// A state such as scanning therefore holds still for its shot until finish() lets the queued work
// through.
TEST(DuplicateFoldScreenShots, Faces) {
    // Installed before any QML is loaded, so a warning from any later step is still there for the
    // check at the end.
    Testing::WarningCollector warnings;
    const Testing::ShotFolder out("ZELKOR_DEDUP_SHOTS");

    const std::string root = "/home/ada";
    DedupKit::ScanReport report;
    report.filesScanned = 48'213;
    // The first cluster is the file that is kept; the loop adds import-0 to import-500, so the
    // group has 502 clusters and 501 copies that could be shared.
    DedupKit::DuplicateGroup photos{2'400'000, {{root + "/Pictures/2024/beach.jpg"}}};
    for (int i = 0; i < 501; ++i)
        photos.clusters.push_back({root + "/Pictures/import-" + std::to_string(i) + "/beach.jpg"});
    report.groups.push_back(photos);
    report.groups.push_back({48'000'000, {{root + "/Videos/talk.mp4"}, {root + "/Downloads/talk.mp4"}}});
    report.groups.push_back(
        {3'100'000, {{root + "/Documents/thesis.pdf"}, {root + "/Desktop/thesis (1).pdf"}}});
    report.groups.push_back({900'000,
                             {{root + "/src/app/node_modules/react-dom/cjs/react-dom.development.js"},
                              {root + "/src/site/node_modules/react-dom/cjs/react-dom.development.js"}}});

    BaseKit::ManualExecutor executor;
    bool canShare = true;
    std::vector<DedupKit::Run> runs;
    DuplicateEngine engine;
    // Gives back the same report whatever the options are, so a rescan, even one made after a
    // share, finds the same groups.
    engine.scan = [&](const DedupKit::ScanOptions&, std::shared_ptr<DedupKit::DedupCancellation>,
                      DedupKit::Scanner::Progress) { return std::optional(report); };
    // Reads the local flag at each call, which lets a later step turn sharing support off without
    // building a new engine.
    engine.canShare = [&](const std::string&) { return canShare; };
    engine.fold = [&](const DedupKit::DedupContext&, const std::vector<DedupKit::DuplicateGroup>& groups,
                      std::shared_ptr<DedupKit::DedupCancellation>, DedupKit::Reclaimer::Progress) {
        DedupKit::ReclaimSummary summary;
        // Starts at 1 because cluster 0 is the kept file and gets no result of its own. With the
        // photo group passed in whole, copies 97, 194, 291, 388 and 485 are skipped, leaving 496
        // of the 501 folded.
        for (const auto& group : groups)
            for (std::size_t i = 1; i < group.clusters.size(); ++i) {
                DedupKit::FoldResult result{group.clusters[i].front(), group.keeper(), group.size,
                                            DedupKit::FoldResult::Outcome::folded, std::nullopt, std::nullopt, std::nullopt};
                // A few files someone was still writing stay as they are.
                if (i % 97 == 0) {
                    result.outcome = DedupKit::FoldResult::Outcome::skipped;
                    result.reason = "open in another app";
                }
                summary.results.push_back(result);
            }
        std::int64_t files = 0, bytes = 0;
        // Skipped files must stay out of both totals, since the run recorded below lists only what
        // an undo would have to restore.
        for (const auto& r : summary.folded()) ++files, bytes += r.size;
        // A snapshot still holds the video's old storage: its undo writes it again all the same.
        runs.insert(runs.begin(), DedupKit::Run{"/j/2.jsonl", std::chrono::system_clock::now(), files, bytes,
                                                bytes + 48'000'000});
        // The new run goes in at the front, so index 0 is the latest share for the undo steps
        // further down.
        runs.front().heldSeen = true;
        // Another program wrote while the share ran: df saw less freed than promised.
        summary.freeBefore = 50'000'000'000;
        // Free space grows by only nine tenths of the credited bytes: 1,000,000 bytes folded would
        // show as 900,000 freed. This gap gives the screen a measurement that differs from its own
        // total.
        summary.freeAfter = summary.freeBefore + bytes * 9 / 10;
        return summary;
    };
    engine.undo = [&](const DedupKit::DedupContext&, const DedupKit::Run& run,
                      std::function<void(std::int64_t, std::int64_t)>) {
        DedupKit::Run::UndoResult result;
        // The three files held back are the one that is gone plus the two remaining, so restored,
        // gone and remaining add up to the run's file count.
        result.restored = run.files - 3;
        result.gone = 1;
        result.failed = 0;
        result.stoppedForSpace = true;
        result.remaining = 2;
        result.promised = run.bytes;
        result.freeBefore = 50'000'000'000;
        result.freeAfter = result.freeBefore - run.bytes;
        // Removes the front run without comparing it to the one passed in. That holds only while
        // the list is not empty and undo is called for index 0, as it is here. The fields of run
        // are read before this point.
        runs.erase(runs.begin());
        return result;
    };
    // Returns a copy of the list, so a change to runs reaches the screen only when the model asks
    // again and the executor has run that job.
    engine.runs = [&](const DedupKit::DedupContext&) { return runs; };
    engine.executor = &executor;
    // Added before the model is built, because the model asks for its run list on construction and
    // the first shot needs one record.
    runs.push_back({"/j/1.jsonl", std::chrono::system_clock::now() - std::chrono::hours(30), 12, 96'000'000,
                    96'000'000});

    // The folder need not exist: each scripted callback that receives the context ignores it.
    DuplicateFoldModel model(DedupKit::DedupContext{"/nonexistent", DedupKit::DedupPolicy::unsandboxed}, engine);
    Testing::TempDefaults defaults;
    AutoShareSeams autoSeams;
    autoSeams.now = [] { return std::chrono::system_clock::now(); };
    // Drops the callback it is given, so no scheduled share can start in the middle of a shot.
    autoSeams.after = [](std::chrono::milliseconds, std::function<void()>) {};
    autoSeams.executor = &executor;
    autoSeams.conditions = [] { return DedupKit::AutoRun::Conditions{0, true, std::nullopt}; };
    DuplicateAutoShare scheduler(defaults.defaults, model, autoSeams);
    DuplicateScreenSeams seams;
    seams.beginSuppression = [] {};
    seams.endSuppression = [](std::vector<std::string>) {};
    seams.record = [](qint64, qint64, const QStringList&) {};
    seams.home = [&] { return std::filesystem::path(root); };
    seams.now = [] { return std::chrono::system_clock::now(); };
    DuplicateFoldScreenModel screenModel(model, scheduler, seams);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml, QUrl(Testing::moduleUrl + QStringLiteral("DuplicateFoldView.qml")));
    // The model is passed as an initial property so the view's bindings have it from creation,
    // instead of first evaluating without one.
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&screenModel)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(900, 640);
    // This sets only the visual parent. The unique_ptr still owns the item, and the window,
    // declared later, is destroyed before it.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(900, 640));
    window.show();

    const auto shoot = [&](const char* name) {
        QTest::qWait(300);
        Testing::saveShot(window, out, QString::fromLatin1(name));
    };
    // Looks once and does not wait, which suits checks that a text is absent. Call finish() first,
    // or a text that is about to go may still be found.
    const auto shown = [&](const QString& text) { return Testing::findShown(window.contentItem(), text); };
    // Waits for the text to appear, up to the hang bound. On failure it lists the texts that are
    // on screen, so the log tells which state the view was really in.
    const auto shows = [&](const QString& text) {
        if (QTest::qWaitFor([&] { return shown(text) != nullptr; }, ZelkorTest::hangBoundMs)) return true;
        ADD_FAILURE() << "nothing shows " << text.toStdString() << "; shown: "
                      << Testing::shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        return false;
    };
    const auto showsPart = [&](const QString& part) {
        if (QTest::qWaitFor([&] { return Testing::findShownContaining(window.contentItem(), part) != nullptr; }, ZelkorTest::hangBoundMs))
            return true;
        ADD_FAILURE() << "nothing shows a text with " << part.toStdString() << "; shown: "
                      << Testing::shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        return false;
    };
    const auto finish = [&] {
        // A completion may queue more work (the run list is read off the GUI thread).
        do {
            // Settling after the jobs delivers their results to the GUI thread, where they may
            // queue further jobs. The pending count is therefore read only after both steps.
            executor.runAll();
            Testing::settle();
        } while (executor.pending() > 0);
    };
    finish();  // the run list the model asked for when it was made

    // Earlier runs exist but there is no report yet: the records show.
    EXPECT_TRUE(shows(QStringLiteral("重复文件共享")));
    EXPECT_TRUE(shows(QStringLiteral("共享记录")));
    // Must be a fatal check, since front() on the next line is invalid for an empty list.
    ASSERT_FALSE(screenModel.runs().isEmpty());
    EXPECT_TRUE(shows(screenModel.runs().front().toMap().value(QStringLiteral("filesText")).toString()));
    shoot("dedup-1-records-before-scan.png");
    runs.clear();
    // Emptying the vector alone changes nothing on screen; appear() makes the model read the list
    // again, and finish() delivers it.
    screenModel.appear();
    finish();
    EXPECT_EQ(shown(QStringLiteral("共享记录")), nullptr) << "no records left to show";
    EXPECT_TRUE(shows(QStringLiteral("开始扫描")));
    shoot("dedup-2-empty.png");

    // The scan job is only queued here, so the progress text and the stop button stay up until
    // finish() runs it.
    screenModel.scan();
    EXPECT_TRUE(shows(QStringLiteral("正在查找内容相同的文件…")));
    EXPECT_TRUE(shows(QStringLiteral("停止")));
    shoot("dedup-3-finding.png");
    finish();
    EXPECT_EQ(shown(QStringLiteral("正在查找内容相同的文件…")), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("共享选中副本")));
    EXPECT_TRUE(shows(QStringLiteral("可共享的副本")));
    screenModel.scan();
    // A rescan keeps the last report on screen and tells what it is doing in the strip.
    EXPECT_TRUE(shows(screenModel.stripText()));
    EXPECT_TRUE(shows(QStringLiteral("可共享的副本")));
    shoot("dedup-4-rescanning-walking.png");
    finish();

    // The images group of 501 copies, opened and scrolled to its end.
    for (int row = 0; row < screenModel.rowCount(); ++row)
        if (screenModel.data(screenModel.index(row), DuplicateFoldScreenModel::CountTextRole).toString() ==
            QStringLiteral("501 份"))
            screenModel.toggleExpanded(screenModel.data(screenModel.index(row), DuplicateFoldScreenModel::SectionRole).toInt());
    EXPECT_TRUE(shows(QStringLiteral("501 份")));
    // The expected string carries the Unicode isolate marks around the file name, which keep the
    // name's writing direction from disturbing the text next to it.
    EXPECT_TRUE(shows(QStringLiteral("\u2068beach.jpg\u2069")));
    shoot("dedup-5-group-501-top.png");
    auto* list = item->findChild<QQuickItem*>(QStringLiteral("resultList"));
    ASSERT_TRUE(list);
    // A list view creates items only near its visible part, so the last rows cannot be found until
    // it has scrolled there.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // The end of the group: its last listed copy and the line for the ones not listed.
    EXPECT_TRUE(showsPart(QStringLiteral("Pictures/import-499/beach.jpg")));
    // With import-499 as the last row, 500 copies are listed, and the one left over is import-500.
    EXPECT_TRUE(showsPart(QStringLiteral("另有 1 份未列出")));
    shoot("dedup-6-group-501-end.png");
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");

    // A scan selects nothing; the user picks what to share.
    EXPECT_FALSE(screenModel.shareEnabled());
    // The selection is made on the model itself; it has to come before share(), which works on the
    // selected copies.
    model.setSelected(model.allCopies(), true);
    object->setProperty("showConfirm", true);
    EXPECT_TRUE(shows(screenModel.confirmTitle()));
    EXPECT_TRUE(showsPart(QStringLiteral("不会删除任何文件")));
    shoot("dedup-7-share-confirm.png");
    object->setProperty("showConfirm", false);
    screenModel.share();
    EXPECT_TRUE(shows(screenModel.stripText()));
    EXPECT_FALSE(screenModel.shareEnabled());
    // Checked only if the label is still shown, as the strip may take the button's place while a
    // share runs.
    if (QQuickItem* button = shown(QStringLiteral("共享选中副本"))) {
        EXPECT_FALSE(button->isEnabled()) << "no second share while one runs";
    }
    shoot("dedup-8-sharing.png");
    finish();
    // The last share and the files it left alone, with why.
    ASSERT_TRUE(screenModel.hasLastFold());
    EXPECT_TRUE(shows(screenModel.lastFoldText()));
    ASSERT_FALSE(screenModel.foldMeasureText().isEmpty());
    EXPECT_TRUE(shows(screenModel.foldMeasureText()));
    ASSERT_FALSE(screenModel.leftAloneLines().isEmpty());
    EXPECT_TRUE(shows(screenModel.leftAloneLines().front()));
    EXPECT_TRUE(shows(QStringLiteral("共享记录")));
    shoot("dedup-9-last-share.png");

    // The property holds the index of the run to undo, so 0 opens the dialog for the newest run,
    // and -1 closes it again below.
    object->setProperty("pendingUndo", 0);
    EXPECT_TRUE(shows(QStringLiteral("撤销这次共享？")));
    EXPECT_TRUE(shows(QStringLiteral("撤销并恢复独立副本")));
    EXPECT_TRUE(shows(screenModel.undoMessage(0)));
    // The scripted run needs 48,000,000 bytes more to undo than its share freed, and that
    // difference is what brings the snapshot wording into the message.
    EXPECT_TRUE(screenModel.undoMessage(0).contains(QStringLiteral("快照")))
        << screenModel.undoMessage(0).toStdString();
    shoot("dedup-10-undo-confirm.png");
    object->setProperty("pendingUndo", -1);
    screenModel.undo(0);
    finish();
    ASSERT_TRUE(screenModel.hasLastUndo());
    EXPECT_TRUE(shows(screenModel.undoRestoredText()));
    EXPECT_TRUE(shows(screenModel.undoRemainingText()));
    ASSERT_FALSE(screenModel.undoMeasureText().isEmpty());
    EXPECT_TRUE(shows(screenModel.undoMeasureText()));
    shoot("dedup-11-after-undo.png");

    // The date is stored before the second scheduler is built on the same defaults, so it is found
    // whether the scheduler reads it on construction or later.
    defaults.store.setDate(DuplicateAutoShare::lastRunKey, std::chrono::system_clock::now() - std::chrono::hours(26));
    DuplicateAutoShare withLastRun(defaults.defaults, model, autoSeams);
    DuplicateFoldScreenModel scheduleModel(model, withLastRun, seams);
    scheduleModel.setFrequency(int(DedupKit::AutoRun::Frequency::daily));
    object->setProperty("model", QVariant::fromValue(&scheduleModel));
    EXPECT_TRUE(shows(QStringLiteral("自动共享")));
    ASSERT_FALSE(scheduleModel.lastRunText().isEmpty());
    EXPECT_TRUE(shows(scheduleModel.lastRunText()));
    shoot("dedup-12-schedule.png");
    auto* picker = item->findChild<QObject*>(QStringLiteral("schedulePicker"));
    ASSERT_TRUE(picker);
    // The choices run off, daily, weekly, so daily sits at index 1.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 1) << "daily";
    auto* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "open");
    for (const char* choice : {"关闭", "每天", "每周"}) EXPECT_TRUE(shows(QString::fromUtf8(choice))) << choice;
    shoot("dedup-13-schedule-open.png");

    QMetaObject::invokeMethod(popup, "close");
    finish();
    canShare = false;
    screenModel.scan();
    finish();
    // The view goes back to screenModel, which outlives it; scheduleModel is declared after the
    // view and is destroyed first.
    object->setProperty("model", QVariant::fromValue(&screenModel));
    auto* banner = item->findChild<QQuickItem*>(QStringLiteral("noClonesBanner"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(showsPart(QStringLiteral("主目录所在的文件系统不能共享存储")));
    shoot("dedup-14-no-clones.png");
    // Lets the remaining events run, so warnings they raise are collected before the list is
    // checked.
    Testing::settle();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
