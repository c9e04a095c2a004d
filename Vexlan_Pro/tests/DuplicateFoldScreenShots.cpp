// Renders the duplicate screen offscreen over a scripted engine and saves PNGs of its
// faces into $ZELKOR_DEDUP_SHOTS (skipped when unset): empty, scanning, a kind group of
// 501 copies, the last share, after an undo, the schedule, and a home folder that
// cannot share storage.
#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"
#include "DuplicateFoldScreenModel.hpp"
#include "QmlTestSupport.hpp"
#include "TempDefaults.hpp"

#include <Platform/ManualExecutor.hpp>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace ZelkorPro;

// Takes all the pictures with one view and one set of scripted engine functions. Each shot starts
// from the state the one before it left, so the order of the steps matters.
TEST(DuplicateFoldScreenShots, Faces) {
    const QString out = qEnvironmentVariable("ZELKOR_DEDUP_SHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set ZELKOR_DEDUP_SHOTS to a folder to take the screenshots";

    const std::string root = "/home/ada";
    DedupKit::ScanReport report;
    report.filesScanned = 48'213;
    // The group starts with one cluster and the loop adds 501 more, so it holds 502 files of which
    // 501 are copies of the first.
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

    // Work handed to this executor waits until runAll() is called. That is what lets a shot catch
    // the screen in the middle of a scan or a share.
    Platform::ManualExecutor executor;
    // The engine functions capture this flag, the run list and the report by reference. The test
    // changes the first two between shots, and the next call sees the new value. They are declared
    // before the engine, so they outlive it.
    bool canShare = true;
    std::vector<DedupKit::Run> runs;
    DuplicateEngine engine;
    engine.scan = [&](const DedupKit::ScanOptions&, std::shared_ptr<DedupKit::DedupCancellation>,
                      DedupKit::Scanner::Progress) { return std::optional(report); };
    engine.canShare = [&](const std::string&) { return canShare; };
    // Stands in for the real sharing: it builds a result for each cluster after the first and
    // touches no file. With all four groups passed in, 501 + 3 results come out; indexes 97, 194,
    // 291, 388 and 485 are skipped, leaving 499 folded.
    engine.fold = [&](const DedupKit::DedupContext&, const std::vector<DedupKit::DuplicateGroup>& groups,
                      std::shared_ptr<DedupKit::DedupCancellation>, DedupKit::Reclaimer::Progress) {
        DedupKit::ReclaimSummary summary;
        for (const auto& group : groups)
            for (std::size_t i = 1; i < group.clusters.size(); ++i) {
                // Each result starts as folded, and the check below turns some of them into
                // skipped ones.
                DedupKit::FoldResult result{group.clusters[i].front(), group.keeper(), group.size,
                                            DedupKit::FoldResult::Outcome::folded, std::nullopt, std::nullopt};
                // A few files someone was still writing stay as they are.
                if (i % 97 == 0) {
                    result.outcome = DedupKit::FoldResult::Outcome::skipped;
                    result.reason = "open in another app";
                }
                summary.results.push_back(result);
            }
        // Only folded files enter the totals, so the skipped ones add nothing to the recorded run.
        std::int64_t files = 0, bytes = 0;
        for (const auto& r : summary.folded()) ++files, bytes += r.size;
        // The new run goes to the front, so index 0 is the newest. The undo below relies on that.
        runs.insert(runs.begin(), DedupKit::Run{"/j/2.jsonl", std::chrono::system_clock::now(), files, bytes});
        return summary;
    };
    // Plays an undo that ran out of space. The parts add up to the run: of 499 files, 496 are
    // restored, 1 is gone and 2 remain.
    engine.undo = [&](const DedupKit::DedupContext&, const DedupKit::Run& run,
                      std::function<void(std::int64_t, std::int64_t)>) {
        DedupKit::Run::UndoResult result;
        result.restored = run.files - 3;
        result.gone = 1;
        result.failed = 0;
        result.stoppedForSpace = true;
        result.remaining = 2;
        // Removes the front run without looking at which one was passed in, so this script fits
        // only an undo of the newest run.
        runs.erase(runs.begin());
        return result;
    };
    engine.runs = [&](const DedupKit::DedupContext&) { return runs; };
    engine.executor = &executor;
    // An older run, so the first shot has a record to list before any scan.
    runs.push_back({"/j/1.jsonl", std::chrono::system_clock::now() - std::chrono::hours(30), 12, 96'000'000});

    DuplicateFoldModel model(DedupKit::DedupContext{"/nonexistent", DedupKit::DedupPolicy::unsandboxed}, engine);
    Testing::TempDefaults defaults;
    AutoShareSeams autoSeams;
    autoSeams.now = [] { return std::chrono::system_clock::now(); };
    // Drops the callback, so a delayed check asked for through this seam does not run and cannot
    // disturb a shot.
    autoSeams.after = [](std::chrono::milliseconds, std::function<void()>) {};
    // The scheduler shares the engine's executor, so one runAll() drains the work of both.
    autoSeams.executor = &executor;
    autoSeams.conditions = [] { return DedupKit::AutoRun::Conditions{0, true, std::nullopt}; };
    DuplicateAutoShare scheduler(defaults.defaults, model, autoSeams);
    DuplicateScreenSeams seams;
    // These seams do nothing, so a share or undo in this test suppresses and records nothing
    // outside it.
    seams.beginSuppression = [] {};
    seams.endSuppression = [](std::vector<std::string>) {};
    seams.record = [](qint64, qint64, const QStringList&) {};
    // The same folder that the report's paths start with.
    seams.home = [&] { return std::filesystem::path(root); };
    seams.now = [] { return std::chrono::system_clock::now(); };
    DuplicateFoldScreenModel screenModel(model, scheduler, seams);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml, QUrl(Testing::moduleUrl + QStringLiteral("DuplicateFoldView.qml")));
    // The model is passed in at creation, so the view's bindings have it from their first
    // evaluation.
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&screenModel)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(900, 640);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(900, 640));
    window.show();

    // Waits 300 ms with the event loop running, so layout and short animations can finish before
    // the window is grabbed.
    const auto shoot = [&](const char* name) {
        QTest::qWait(300);
        window.grabWindow().save(out + QLatin1Char('/') + QString::fromLatin1(name));
    };
    // Completes the queued work first and then lets the view take up the result. Leaving this call
    // out before a shot is what shows the busy state.
    const auto finish = [&] {
        executor.runAll();
        Testing::settle();
    };

    // Earlier runs exist but there is no report yet: the records show.
    shoot("dedup-1-records-before-scan.png");
    // Cleared before appear(), so the empty face has no earlier run to list.
    runs.clear();
    screenModel.appear();
    shoot("dedup-2-empty.png");

    screenModel.scan();
    shoot("dedup-3-finding.png");
    finish();
    // Starts a second scan while the first one's results are present, which gives a different busy
    // face from the first scan.
    screenModel.scan();
    shoot("dedup-4-rescanning-walking.png");
    finish();

    // The images group of 501 copies, opened and scrolled to its end.
    for (int row = 0; row < screenModel.rowCount(); ++row)
        if (screenModel.data(screenModel.index(row), DuplicateFoldScreenModel::CountTextRole).toString() ==
            QStringLiteral("501 份"))
            screenModel.toggleExpanded(screenModel.data(screenModel.index(row), DuplicateFoldScreenModel::SectionRole).toInt());
    shoot("dedup-5-group-501-top.png");
    // Found by its objectName, so renaming it in the QML ends the test here.
    auto* list = item->findChild<QQuickItem*>(QStringLiteral("resultList"));
    ASSERT_TRUE(list);
    // Called by name because the C++ class behind ListView is not public API.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    shoot("dedup-6-group-501-end.png");
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");

    object->setProperty("showConfirm", true);
    shoot("dedup-7-share-confirm.png");
    // The confirmation is closed before the share starts, so it does not cover the progress in the
    // next shot.
    object->setProperty("showConfirm", false);
    screenModel.share();
    shoot("dedup-8-sharing.png");
    finish();
    shoot("dedup-9-last-share.png");

    // The value is the index of the run to undo, 0 for the newest, and -1 closes the question
    // again.
    object->setProperty("pendingUndo", 0);
    shoot("dedup-10-undo-confirm.png");
    object->setProperty("pendingUndo", -1);
    screenModel.undo(0);
    finish();
    shoot("dedup-11-after-undo.png");

    // Stored before the second scheduler is built, so the date is there whenever it reads it. 26
    // hours is longer than one daily interval.
    defaults.store.setDate(DuplicateAutoShare::lastRunKey, std::chrono::system_clock::now() - std::chrono::hours(26));
    DuplicateAutoShare withLastRun(defaults.defaults, model, autoSeams);
    // A second screen model over the same fold model, so the results of the earlier steps carry
    // over to the schedule shot.
    DuplicateFoldScreenModel scheduleModel(model, withLastRun, seams);
    scheduleModel.setFrequency(int(DedupKit::AutoRun::Frequency::daily));
    object->setProperty("model", QVariant::fromValue(&scheduleModel));
    shoot("dedup-12-schedule.png");
    auto* picker = item->findChild<QObject*>(QStringLiteral("schedulePicker"));
    ASSERT_TRUE(picker);
    auto* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "open");
    shoot("dedup-13-schedule-open.png");

    QMetaObject::invokeMethod(popup, "close");
    finish();
    // The lambda reads the flag by reference, so the next scan already meets a folder that cannot
    // share.
    canShare = false;
    screenModel.scan();
    finish();
    // Also takes the view off scheduleModel, which is declared after the view object and so is
    // destroyed before it.
    object->setProperty("model", QVariant::fromValue(&screenModel));
    shoot("dedup-14-no-clones.png");
}
