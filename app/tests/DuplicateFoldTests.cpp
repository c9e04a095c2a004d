// The duplicate model's state machine over a scripted engine, the scheduler with an
// injected clock and conditions, the notification on a private bus, and the screen
// model's rows, totals and the bracket around a share or an undo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <BaseKit/ManualExecutor.hpp>
#include <HealthKit/MonitoringSettings.hpp>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"
#include "DuplicateFoldScreenModel.hpp"
#include "Notifier.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "QmlTestSupport.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/HostileNames.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using DedupKit::DuplicateGroup;
using DedupKit::ReclaimSummary;
using DedupKit::ScanPhase;
using Activity = DuplicateFoldModel::Activity;

namespace {

DedupKit::ScanReport sampleReport() {
    DedupKit::ScanReport report;
    report.filesScanned = 40;
    report.groups.push_back({1000, {{"/r/pics/k1.jpg"}, {"/r/pics/c1.jpg"}, {"/r/pics/c2.jpg"}}});
    report.groups.push_back({5000, {{"/r/film/k.mp4", "/r/film/k2.mp4"}, {"/r/film/c.mp4"}}});
    return report;
}

// A scripted engine: each call records what it got and answers what the test set.
struct FakeEngine {
    BaseKit::ManualExecutor executor;
    std::optional<DedupKit::ScanReport> scanAnswer = sampleReport();
    std::vector<std::string> scanExcludes;
    bool canShare = true;
    DedupKit::Scanner::Progress scanProgress;
    DedupKit::Reclaimer::Progress foldProgress;
    std::vector<DuplicateGroup> foldedGroups;
    /// Copies the engine leaves alone, with their reason; `refusedRun` refuses the run.
    std::map<std::string, std::string> refuse;
    std::optional<std::string> refusedRun;
    std::vector<DedupKit::Run> runs;
    DedupKit::Run::UndoResult undoAnswer;
    int runLoads = 0;

    DuplicateEngine engine() {
        DuplicateEngine e;
        e.scan = [this](const DedupKit::ScanOptions& options, std::shared_ptr<DedupKit::DedupCancellation> cancel,
                        DedupKit::Scanner::Progress progress) -> std::optional<DedupKit::ScanReport> {
            scanProgress = progress;
            scanExcludes = options.excludes;
            if (cancel->isCancelled()) return std::nullopt;
            return scanAnswer;
        };
        e.canShare = [this](const std::string&) { return canShare; };
        e.fold = [this](const DedupKit::DedupContext&, const std::vector<DuplicateGroup>& groups,
                        std::shared_ptr<DedupKit::DedupCancellation>, DedupKit::Reclaimer::Progress progress) {
            foldProgress = progress;
            foldedGroups = groups;
            ReclaimSummary summary;
            summary.refused = refusedRun;
            for (const auto& g : groups)
                for (std::size_t i = 1; i < g.clusters.size() && !refusedRun; ++i) {
                    summary.results.push_back({g.clusters[i].front(), g.keeper(), g.size,
                                               DedupKit::FoldResult::Outcome::folded, std::nullopt, std::nullopt, std::nullopt});
                    if (const auto it = refuse.find(g.clusters[i].front()); it != refuse.end()) {
                        summary.results.back().outcome = DedupKit::FoldResult::Outcome::skipped;
                        summary.results.back().reason = it->second;
                        // A copy shared in part released what its shared part held.
                        if (!it->second.starts_with("partly shared: ")) continue;
                    }
                    // What the engine read the copy released.
                    summary.results.back().released = g.freedBy(i);
                }
            if (!summary.sharedAny()) return summary;
            runs.insert(runs.begin(), DedupKit::Run{"/j/new.jsonl", {}, std::int64_t(summary.results.size()), 1});
            return summary;
        };
        e.undo = [this](const DedupKit::DedupContext&, const DedupKit::Run&,
                        std::function<void(std::int64_t, std::int64_t)>) { return undoAnswer; };
        e.runs = [this](const DedupKit::DedupContext&) {
            ++runLoads;
            return runs;
        };
        e.executor = &executor;
        return e;
    }
};

// Runs queued engine work, then delivers its completions on this thread.
void finishWork(FakeEngine& fake) {
    // A completion may queue more work (the run list is read off the GUI thread).
    do {
        fake.executor.runAll();
        Testing::settle();
    } while (fake.executor.pending() > 0);
}

struct ModelFixture {
    FakeEngine fake;
    DuplicateFoldModel model{DedupKit::DedupContext{"/nonexistent/dedup", DedupKit::DedupPolicy::unsandboxed},
                             fake.engine()};

    void scanned() {
        ASSERT_TRUE(model.scan("/r"));
        finishWork(fake);
        ASSERT_TRUE(model.report());
    }
};

}  // namespace

TEST(DuplicateFoldModel, ScanSortsSectionsSelectsNothingAndDropsLateOrForeignProgress) {
    ModelFixture f;
    ASSERT_TRUE(f.model.scan("/r"));
    EXPECT_EQ(f.model.activity(), (Activity{Activity::Kind::scanning, ScanPhase::walking, 0, 0}));
    EXPECT_FALSE(f.model.scan("/r")) << "a second operation must not start while one runs";
    EXPECT_FALSE(f.model.fold());
    f.fake.executor.runAll();

    // Only the newest of several reports is applied.
    f.fake.scanProgress(ScanPhase::walking, 5000, 0);
    f.fake.scanProgress(ScanPhase::comparing, 10, 50);
    f.model.applyProgress();
    EXPECT_EQ(f.model.activity(), (Activity{Activity::Kind::scanning, ScanPhase::comparing, 10, 50}));

    Testing::settle();
    EXPECT_TRUE(f.model.isIdle());
    f.fake.scanProgress(ScanPhase::comparing, 49, 50);
    f.model.applyProgress();
    EXPECT_TRUE(f.model.isIdle()) << "a report after the completion is dropped";

    const auto& sections = f.model.sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].bytes, 5000);
    EXPECT_EQ(sections[1].bytes, 2000);
    EXPECT_EQ(sections[1].copies.size(), 2u);
    // What to share is the user's choice: a new report starts with nothing selected.
    EXPECT_EQ(f.model.selectedCount(), 0);
    f.model.setSelected(f.model.allCopies(), true);
    EXPECT_EQ(f.model.selectedCount(), 3);
    EXPECT_EQ(f.model.selectedBytes(), 7000);

    // Selection: one copy off turns its group off; the group switch sets all of them.
    const auto pics = sections[1].copies;
    f.model.toggle(pics[0].id);
    EXPECT_FALSE(f.model.isAllSelected(pics));
    EXPECT_EQ(f.model.selectedBytes(), 6000);
    f.model.setSelected(pics, true);
    EXPECT_TRUE(f.model.isAllSelected(pics));
    EXPECT_TRUE(f.model.isAllSelected({}));

    // A report of the next scan's engine work must not reach a model that moved on.
    const auto oldProgress = f.fake.scanProgress;
    ASSERT_TRUE(f.model.scan("/r"));
    oldProgress(ScanPhase::comparing, 1, 2);
    f.model.applyProgress();
    EXPECT_EQ(f.model.activity().total, 0);
    finishWork(f.fake);
}

// The progress reaches the model ten times a second only while a screen that shows it is
// in sight; the operation goes on unseen, and a screen coming into sight gets the newest
// progress at once.
TEST(DuplicateFoldModel, ProgressTicksOnlyWhileAScreenInSightShowsIt) {
    ModelFixture f;
    ASSERT_TRUE(f.model.scan("/r"));
    f.fake.executor.runAll();
    EXPECT_FALSE(f.model.progressTicking()) << "nobody sees the scan";
    // The engine's report waits in its slot; the model's completion is still queued.
    f.fake.scanProgress(ScanPhase::comparing, 10, 50);
    EXPECT_EQ(f.model.activity().done, 0);

    f.model.watch(true);
    EXPECT_EQ(f.model.activity(), (Activity{Activity::Kind::scanning, ScanPhase::comparing, 10, 50}))
        << "a screen coming into sight gets the newest progress at once";
    EXPECT_TRUE(f.model.progressTicking());
    f.model.watch(true);  // a second screen
    f.model.watch(false);
    EXPECT_TRUE(f.model.progressTicking()) << "one screen still watches";
    f.model.watch(false);
    EXPECT_FALSE(f.model.progressTicking());
    f.model.watch(false);  // one too many: no screen is left, none is owed
    f.model.watch(true);
    EXPECT_TRUE(f.model.progressTicking());

    finishWork(f.fake);
    EXPECT_TRUE(f.model.isIdle());
    EXPECT_FALSE(f.model.progressTicking()) << "nothing runs, nothing ticks";
    f.model.watch(false);
}

TEST(DuplicateFoldModel, CancelledScanKeepsResultsAndFoldUpdatesSectionsAndRuns) {
    ModelFixture f;
    f.scanned();
    f.model.setSelected(f.model.allCopies(), true);
    f.model.toggle(f.model.sections()[1].copies[1].id);  // keep one picture out
    const auto reportBefore = *f.model.report();
    const auto selectedBefore = f.model.selected();

    f.fake.scanAnswer.reset();
    ASSERT_TRUE(f.model.scan("/r"));
    f.model.cancellation()->cancel();
    finishWork(f.fake);
    EXPECT_TRUE(f.model.isIdle());
    EXPECT_EQ(*f.model.report(), reportBefore);
    EXPECT_EQ(f.model.selected(), selectedBefore);
    EXPECT_EQ(f.model.sections().size(), 2u);

    const auto tokenBefore = f.model.token();
    ASSERT_TRUE(f.model.fold());
    EXPECT_EQ(f.model.token(), tokenBefore + 1);
    // The film group's first cluster holds two paths: only the one copy counts.
    EXPECT_EQ(f.model.activity(), (Activity{Activity::Kind::folding, ScanPhase::walking, 0, 2}));
    finishWork(f.fake);
    ASSERT_EQ(f.fake.foldedGroups.size(), 2u);
    ASSERT_TRUE(f.model.lastFold());
    EXPECT_EQ(f.model.lastFold()->folded().size(), 2u);
    // The folded film copy's kind vanishes; the unselected picture stays, unselected.
    ASSERT_EQ(f.model.sections().size(), 1u);
    EXPECT_EQ(f.model.sections()[0].copies.size(), 1u);
    EXPECT_TRUE(f.model.selected().empty());
    ASSERT_FALSE(f.model.runs().empty());
    EXPECT_EQ(f.model.runs().front().journal, "/j/new.jsonl");

    // Nothing selected: refused without touching the state.
    EXPECT_FALSE(f.model.fold());
    EXPECT_EQ(f.model.token(), tokenBefore + 1);
    EXPECT_TRUE(f.model.isIdle());
}

TEST(DuplicateFoldModel, UndoOfAnEmptyRunAndARootThatCannotShare) {
    ModelFixture f;
    f.fake.undoAnswer.restored = 0;
    ASSERT_TRUE(f.model.undo(DedupKit::Run{"/j/a.jsonl", {}, 0, 0}));
    EXPECT_EQ(f.model.activity(), (Activity{Activity::Kind::undoing, ScanPhase::walking, 0, 0}));
    finishWork(f.fake);
    EXPECT_TRUE(f.model.isIdle());
    ASSERT_TRUE(f.model.lastUndo());
    ASSERT_TRUE(f.model.scan("/r"));
    EXPECT_FALSE(f.model.lastUndo()) << "every start clears the last undo";
    finishWork(f.fake);

    f.fake.canShare = false;
    ASSERT_TRUE(f.model.scan("/r"));
    finishWork(f.fake);
    EXPECT_TRUE(f.model.rootCannotShare());
    EXPECT_TRUE(f.model.report()) << "the earlier report stays";
}

namespace {

struct SchedulerFixture {
    ModelFixture m;
    Testing::TempDefaults defaults;
    BaseKit::ManualExecutor conditionsExecutor;
    DedupKit::AutoRun::Conditions conditions{900, true, std::nullopt};
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);
    int conditionReads = 0, begins = 0, ends = 0;
    std::vector<ReclaimSummary> notified;
    std::vector<std::string> excludes{"/r/keep"};
    // Tasks the scheduler planned for later, with their delays.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> planned;
    std::unique_ptr<DuplicateAutoShare> scheduler;

    SchedulerFixture() { make(); }
    void make() {
        AutoShareSeams seams;
        seams.conditions = [this] {
            ++conditionReads;
            return conditions;
        };
        seams.executor = &conditionsExecutor;
        seams.now = [this] { return now; };
        seams.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            planned.emplace_back(delay, std::move(task));
        };
        seams.home = [] { return std::filesystem::path("/r"); };
        seams.excludes = [this] { return excludes; };
        seams.beginSuppression = [this] { ++begins; };
        seams.endSuppression = [this](std::vector<std::string>) { ++ends; };
        seams.notify = [this](const ReclaimSummary& s) { notified.push_back(s); };
        scheduler = std::make_unique<DuplicateAutoShare>(defaults.defaults, m.model, seams);
    }
    // Runs every queued piece of work, and what it queues, to the end.
    void drain() {
        for (int i = 0; i < 8; ++i) {
            conditionsExecutor.runAll();
            finishWork(m.fake);
        }
    }
    void check() {
        bool ended = false;
        scheduler->tick([&] { ended = true; });
        drain();
        ASSERT_TRUE(ended);
    }
};

}  // namespace

TEST(DuplicateAutoShare, DueRunScansWithExclusionsFoldsStampsAfterTheFoldAndNotifies) {
    SchedulerFixture s;
    s.check();
    EXPECT_EQ(s.conditionReads, 0) << "off reads no conditions";

    s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::daily);
    EXPECT_EQ(s.defaults.store.stringValue(DuplicateAutoShare::frequencyKey), "daily");
    s.drain();  // the check the change started runs at once
    EXPECT_FALSE(s.scheduler->isRunning());
    EXPECT_EQ(s.m.fake.scanExcludes, s.excludes);
    ASSERT_EQ(s.notified.size(), 1u);
    EXPECT_EQ(s.notified[0].folded().size(), 3u);
    EXPECT_EQ(s.begins, 1);
    EXPECT_EQ(s.ends, 1);
    ASSERT_TRUE(s.scheduler->lastRun());
    EXPECT_EQ(*s.scheduler->lastRun(), s.now);
    EXPECT_EQ(s.defaults.store.dateValue(DuplicateAutoShare::lastRunKey), s.now);

    // The same frequency again rewrites the key and starts no check.
    s.defaults.store.remove(DuplicateAutoShare::frequencyKey);
    const int reads = s.conditionReads;
    s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::daily);
    s.drain();
    EXPECT_EQ(s.conditionReads, reads);
    EXPECT_EQ(s.defaults.store.stringValue(DuplicateAutoShare::frequencyKey), "daily");

    // A reload reads both settings back.
    s.make();
    EXPECT_EQ(s.scheduler->frequency(), DedupKit::AutoRun::Frequency::daily);
    EXPECT_EQ(s.scheduler->lastRun(), std::optional(s.now));
}

TEST(DuplicateAutoShare, WhetherACheckRunsFollowsPeriodIdleAndPower) {
    using DedupKit::AutoRun::Frequency;
    struct Case {
        const char* name;
        Frequency frequency;
        std::optional<std::int64_t> sinceLastRun;  // seconds; none: never ran
        double idle;
        bool onPower;
        std::optional<int> battery;
        bool runs;
    };
    const Case cases[] = {
        {"never ran, idle, on power", Frequency::daily, std::nullopt, 600, true, std::nullopt, true},
        {"off", Frequency::off, std::nullopt, 9999, true, std::nullopt, false},
        {"daily just short of 20 h", Frequency::daily, 71999, 600, true, std::nullopt, false},
        {"daily at 20 h", Frequency::daily, 72000, 600, true, std::nullopt, true},
        {"weekly at 6.5 days less 1 s", Frequency::weekly, 561599, 600, true, std::nullopt, false},
        {"weekly at 6.5 days", Frequency::weekly, 561600, 600, true, std::nullopt, true},
        {"idle 599 s", Frequency::daily, std::nullopt, 599, true, std::nullopt, false},
        {"idle unknown", Frequency::daily, std::nullopt, std::nan(""), true, std::nullopt, false},
        {"battery 49 %", Frequency::daily, std::nullopt, 600, false, 49, false},
        {"battery 50 %", Frequency::daily, std::nullopt, 600, false, 50, true},
        {"no battery, no mains", Frequency::daily, std::nullopt, 600, false, std::nullopt, true},
        {"battery 10 % on mains", Frequency::daily, std::nullopt, 600, true, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulerFixture s;
        if (c.sinceLastRun)
            s.defaults.store.setDate(DuplicateAutoShare::lastRunKey, s.now - std::chrono::seconds(*c.sinceLastRun));
        s.defaults.store.setString(DuplicateAutoShare::frequencyKey, DedupKit::AutoRun::rawValue(c.frequency));
        s.conditions = {c.idle, c.onPower, c.battery};
        s.make();
        s.check();
        EXPECT_EQ(s.m.model.report().has_value(), c.runs);
        EXPECT_EQ(s.notified.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(s.scheduler->lastRun() == s.now, c.runs);
    }
}

TEST(DuplicateAutoShare, LoopChecksAtOnceThenEvery900SecondsAfterTheCheckEnds) {
    SchedulerFixture s;
    s.defaults.store.setString(DuplicateAutoShare::frequencyKey, "weekly");
    s.make();
    s.scheduler->start();
    EXPECT_TRUE(s.planned.empty()) << "the next check is planned only when this one has ended";
    s.drain();
    EXPECT_EQ(s.conditionReads, 1);
    EXPECT_EQ(s.notified.size(), 1u) << "never ran before: the first check runs at once";
    ASSERT_EQ(s.planned.size(), 1u);
    EXPECT_EQ(s.planned[0].first, std::chrono::milliseconds(900'000));
    s.scheduler->start();
    s.drain();
    EXPECT_EQ(s.conditionReads, 1) << "a second start does nothing";

    // Each planned check runs 900 s after the previous one ended; the run is due again
    // only 6.5 days after the last one.
    const auto firstRun = s.now;
    const auto runPlanned = [&](std::chrono::seconds later) {
        ASSERT_EQ(s.planned.size(), 1u);
        auto next = std::move(s.planned[0].second);
        s.planned.clear();
        s.now += later;
        next();
        s.drain();
    };
    runPlanned(std::chrono::seconds(900));
    EXPECT_EQ(s.conditionReads, 2);
    EXPECT_EQ(s.notified.size(), 1u);
    runPlanned(std::chrono::seconds(561600 - 1800));
    EXPECT_EQ(s.conditionReads, 3);
    EXPECT_EQ(s.notified.size(), 1u) << "900 s short of 6.5 days";
    runPlanned(std::chrono::seconds(900));
    EXPECT_EQ(s.conditionReads, 4);
    ASSERT_EQ(s.notified.size(), 2u);
    EXPECT_EQ(*s.scheduler->lastRun() - firstRun, std::chrono::seconds(561600));
    const int checks = 3;

    // A scheduler that is gone checks no more.
    ASSERT_EQ(s.planned.size(), 1u);
    auto orphan = std::move(s.planned[0].second);
    s.scheduler.reset();
    orphan();
    s.drain();
    EXPECT_EQ(s.conditionReads, 1 + checks);
}

TEST(DuplicateAutoShare, FailedScanFoldsNothingAndLeavesLastRunAlone) {
    SchedulerFixture s;
    s.m.scanned();  // an earlier result the user is looking at
    s.m.fake.scanAnswer.reset();  // this run's own scan is cancelled
    s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::weekly);
    s.drain();
    EXPECT_EQ(s.begins, 0);
    EXPECT_TRUE(s.notified.empty());
    EXPECT_FALSE(s.scheduler->lastRun());
    EXPECT_TRUE(s.m.fake.foldedGroups.empty());

    // While the screen's operation runs, a check does nothing.
    s.m.fake.scanAnswer = sampleReport();
    ASSERT_TRUE(s.m.model.scan("/r"));
    const int reads = s.conditionReads;
    bool ended = false;
    s.scheduler->tick([&] { ended = true; });
    EXPECT_TRUE(ended);
    EXPECT_EQ(s.conditionReads, reads);
    finishWork(s.m.fake);
}

// Closed while a condition read is on the worker, or while its run's scan is out: what
// comes back later leaves the gone scheduler alone, and a run's caller still hears the end.
TEST(DuplicateAutoShare, AClosedSchedulerIgnoresAnswersThatComeLater) {
    {
        SchedulerFixture s;
        s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::weekly);
        bool ended = false;
        s.scheduler->tick([&] { ended = true; });
        s.scheduler.reset();
        s.drain();
        QCoreApplication::processEvents();
        EXPECT_EQ(s.conditionReads, 1);
        EXPECT_FALSE(ended) << "the check never reached a decision";
        EXPECT_EQ(s.begins, 0);
        EXPECT_TRUE(s.planned.empty());
    }
    {
        SchedulerFixture s;
        s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::weekly);
        bool ended = false;
        s.scheduler->tick([&] { ended = true; });
        s.conditionsExecutor.runAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.scheduler->isRunning(); }, ZelkorTest::hangBoundMs)) << "the run's scan is out";
        s.scheduler.reset();
        finishWork(s.m.fake);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(s.begins, 0) << "nothing folded for a scheduler that is gone";
        EXPECT_TRUE(s.notified.empty());
    }
}

TEST(DuplicateAutoShare, NotificationTexts) {
    const QString body = DuplicateAutoShare::notificationBody(3, 1'500'000);
    EXPECT_TRUE(body.startsWith(QStringLiteral("3 个文件共享了存储，释放 "))) << body.toStdString();
    EXPECT_TRUE(body.endsWith(QStringLiteral("。可在「重复文件」页撤销。")));
    // A run whose record could not be finished does not promise an undo.
    const QString unrecorded = DuplicateAutoShare::notificationBody(3, 1'500'000, true);
    EXPECT_TRUE(unrecorded.startsWith(QStringLiteral("3 个文件共享了存储，释放 ")));
    EXPECT_TRUE(unrecorded.contains(QStringLiteral("暂时无法撤销"))) << unrecorded.toStdString();
    EXPECT_FALSE(unrecorded.contains(QStringLiteral("可在「重复文件」页撤销")));
    // A credit the kernel could not give this user is said to be an estimate.
    EXPECT_EQ(DuplicateAutoShare::notificationBody(3, 1'500'000, false, true),
              QStringLiteral("3 个文件共享了存储，释放 约 1.5 MB。可在「重复文件」页撤销。"));
    const QString a = DuplicateAutoShare::notificationIdentifier(), b = DuplicateAutoShare::notificationIdentifier();
    EXPECT_TRUE(a.startsWith(QStringLiteral("pro.dedup.")));
    EXPECT_NE(a, b);
}

namespace {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries, bodies, ids;
public slots:
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    Q_SCRIPTABLE uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                             const QStringList&, const QVariantMap& hints, int) {
        summaries << summary;
        bodies << body;
        ids << hints.value(QStringLiteral("x-zelkor-identifier")).toString();
        return uint(summaries.size());
    }
};

}  // namespace

// Needs a session bus of its own: ctest runs it under dbus-run-session
// (DuplicateNotificationOnSessionBus); without one it is skipped.
TEST(DuplicateNotification, AnAutomaticRunReachesTheNotificationServer) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus; run under dbus-run-session";
    const QString serverName = QStringLiteral("dup-notify-server");
    {
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, serverName);
        FakeNotifications fake;
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                          QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")))
            << "another notification server owns the name on this bus";
        const auto waitFor = [&](int count, int milliseconds = ZelkorTest::hangBoundMs) {
            QElapsedTimer timer;
            timer.start();
            while (fake.bodies.size() < count && timer.elapsed() < milliseconds)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return fake.bodies.size() >= count;
        };

        // The scheduler's own notification path, as an automatic run that folded 3 files uses it.
        ReclaimSummary summary;
        for (int i = 0; i < 3; ++i) {
            summary.results.push_back({"/r/c" + std::to_string(i), "/r/k", 1'500'000,
                                       DedupKit::FoldResult::Outcome::folded, std::nullopt, std::nullopt, std::nullopt});
            summary.results.back().released = 1'500'000;
        }
        AutoShareSeams::standard().notify(summary);
        AutoShareSeams::standard().notify(summary);
        ASSERT_TRUE(waitFor(2));
        EXPECT_EQ(fake.summaries[0], QStringLiteral("重复文件已自动共享"));
        EXPECT_EQ(fake.bodies[0], QStringLiteral("3 个文件共享了存储，释放 4.5 MB。可在「重复文件」页撤销。"));
        EXPECT_TRUE(fake.ids[0].startsWith(QStringLiteral("pro.dedup.")));
        EXPECT_NE(fake.ids[0], fake.ids[1]) << "two runs never share an identifier";

        // This server renders no markup (it does not announce "body-markup"): the body
        // arrives as its characters, with no entity to show literally.
        DesktopNotifier().post({DuplicateAutoShare::notificationIdentifier(), QStringLiteral("t"),
                                QStringLiteral("3 <b>files</b> & more"), false});
        ASSERT_TRUE(waitFor(3));
        EXPECT_EQ(fake.bodies[2], QStringLiteral("3 <b>files</b> & more"));

        // Switched off in the monitoring settings: nothing is sent.
        HealthKit::MonitoringSettings::shared().setNotificationsEnabled(false);
        AutoShareSeams::standard().notify(summary);
        EXPECT_FALSE(waitFor(4, 1000));
        HealthKit::MonitoringSettings::shared().setNotificationsEnabled(true);
    }
    QDBusConnection::disconnectFromBus(serverName);
}

namespace {

struct ScreenFixture {
    SchedulerFixture s;
    int begins = 0, ends = 0;
    struct Record {
        qint64 bytes, items;
        QStringList categories;
    };
    std::vector<Record> records;
    std::unique_ptr<DuplicateFoldScreenModel> screen;

    ScreenFixture() { build(); }
    void build() {
        DuplicateScreenSeams seams;
        seams.beginSuppression = [this] { ++begins; };
        seams.endSuppression = [this](std::vector<std::string>) { ++ends; };
        seams.record = [this](qint64 b, qint64 i, const QStringList& c) {
            if (i > 0) records.push_back({b, i, c});
        };
        seams.home = [] { return std::filesystem::path("/r"); };
        seams.now = [this] { return s.now; };
        screen = std::make_unique<DuplicateFoldScreenModel>(s.m.model, *s.scheduler, seams);
    }
    QString roleAt(int row, int role) { return screen->data(screen->index(row), role).toString(); }
};

}  // namespace

TEST(DuplicateFoldScreen, GroupOf501ListsFiveHundredAndTheRest) {
    ScreenFixture f;
    EXPECT_EQ(f.screen->statusText(), QStringLiteral("尚未扫描"));
    EXPECT_EQ(f.screen->contentMode(), 1);
    DedupKit::ScanReport report;
    DuplicateGroup big{70000, {{"/r/big/keep.png"}}};
    for (int i = 0; i < 501; ++i) big.clusters.push_back({"/r/big/copy" + std::to_string(i) + ".png"});
    report.groups.push_back(big);
    f.s.m.fake.scanAnswer = report;
    f.screen->scan();
    EXPECT_EQ(f.screen->contentMode(), 0);
    finishWork(f.s.m.fake);
    ASSERT_EQ(f.screen->rowCount(), 1);
    f.screen->toggleExpanded(0);
    ASSERT_EQ(f.screen->rowCount(), 1 + 500 + 1);
    EXPECT_EQ(f.roleAt(501, DuplicateFoldScreenModel::RowTypeRole), QStringLiteral("rest"));
    EXPECT_EQ(f.roleAt(501, DuplicateFoldScreenModel::TitleRole),
              QStringLiteral("另有 1 份未列出（已按勾选状态一并处理）"));
    EXPECT_EQ(f.roleAt(1, DuplicateFoldScreenModel::PathsTextRole), QStringLiteral("\u2068big/copy0.png\u2069  =  \u2068big/keep.png\u2069"));

    // The group switch reaches the unlisted copy too.
    f.screen->setSectionSelected(0, false);
    EXPECT_EQ(f.s.m.model.selectedCount(), 0);
    EXPECT_FALSE(f.screen->shareEnabled());
    f.screen->setSectionSelected(0, true);
    EXPECT_EQ(f.s.m.model.selectedCount(), 501);
    EXPECT_TRUE(f.screen->data(f.screen->index(0), DuplicateFoldScreenModel::CheckedRole).toBool());
    f.screen->toggleExpanded(0);
    EXPECT_EQ(f.screen->rowCount(), 1);

    // Exactly 500 copies: all listed, no rest line; the open group stays open after a rescan.
    report.groups[0].clusters.pop_back();
    f.s.m.fake.scanAnswer = report;
    f.screen->toggleExpanded(0);
    f.screen->scan();
    finishWork(f.s.m.fake);
    ASSERT_EQ(f.screen->rowCount(), 1 + 500);
    EXPECT_EQ(f.roleAt(500, DuplicateFoldScreenModel::RowTypeRole), QStringLiteral("copy"));
}

// Copies the kernel shared in part before they changed changed on disk and are in the
// run's record: the screen's headline, the history and the automatic run's notice count
// them as shared, never "0 files".
TEST(DuplicateFoldScreen, CopiesSharedInPartAreToldAsShared) {
    const std::map<std::string, std::string> partly{{"/r/pics/c1.jpg", "partly shared: contents differ"},
                                                    {"/r/pics/c2.jpg", "partly shared: disk full"},
                                                    {"/r/film/c.mp4", "partly shared: contents differ"}};
    ScreenFixture f;
    f.s.m.fake.refuse = partly;
    f.s.m.scanned();
    f.s.m.model.setSelected(f.s.m.model.allCopies(), true);
    f.screen->share();
    finishWork(f.s.m.fake);
    EXPECT_TRUE(f.screen->lastFoldText().startsWith(QStringLiteral("已共享 3 个文件，释放磁盘空间 ")))
        << f.screen->lastFoldText().toStdString();
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].items, 3);
    EXPECT_EQ(f.records[0].bytes, 7000);

    SchedulerFixture s;
    s.m.fake.refuse = partly;
    s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::daily);
    s.drain();
    ASSERT_EQ(s.notified.size(), 1u);
    EXPECT_EQ(s.notified[0].sharedCount(), 3);
}

TEST(DuplicateFoldScreen, ShareAndUndoAreBracketedAndRecorded) {
    ScreenFixture f;
    f.s.m.scanned();
    f.s.m.model.setSelected(f.s.m.model.allCopies(), true);
    EXPECT_EQ(f.screen->shownPath("/elsewhere/x"), QStringLiteral("\u2068/elsewhere/x\u2069"));
    f.screen->share();
    EXPECT_EQ(f.begins, 1);
    EXPECT_EQ(f.ends, 0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.ends, 1);
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].items, 3);
    EXPECT_EQ(f.records[0].bytes, 7000);
    EXPECT_EQ(f.records[0].categories, QStringList{QStringLiteral("重复文件共享")});
    EXPECT_TRUE(f.screen->lastFoldText().startsWith(QStringLiteral("已共享 3 个文件，释放磁盘空间 ")));

    // Nothing left to share: still one bracket, no record.
    f.screen->share();
    EXPECT_EQ(f.begins, 2);
    EXPECT_EQ(f.ends, 2);
    EXPECT_EQ(f.records.size(), 1u);

    f.s.m.fake.runs = {DedupKit::Run{"/j/r.jsonl", {}, 4, 8000}};
    f.screen->appear();
    f.s.m.fake.undoAnswer = {3, 0, 2, false, 3, 100, std::nullopt, {{"file changed during undo", 1}, {"disk full", 1}}};
    // The history takes what the restored files took, read from their extents: not the
    // run's expectation (8000 × 3 / 4), nor the volume's change, which another program
    // moved meanwhile; the undo's line says that.
    f.s.m.fake.undoAnswer.promised = 6000;
    f.s.m.fake.undoAnswer.taken = 6050;
    f.s.m.fake.undoAnswer.freeBefore = 1'000'000;
    f.s.m.fake.undoAnswer.freeAfter = 1'000'000 - 906'100;
    f.screen->undo(0);
    EXPECT_EQ(f.begins, 3);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.ends, 3);
    ASSERT_EQ(f.records.size(), 2u);
    EXPECT_EQ(f.records[1].bytes, -6050);
    EXPECT_EQ(f.records[1].items, 3);
    EXPECT_EQ(f.screen->undoMeasureText(),
              QStringLiteral(
                  "恢复的文件重新占用 6 KB（期间有其他程序改动了这个磁盘，磁盘可用空间的变化与此不同）"));
    EXPECT_EQ(f.screen->undoRemainingText(),
              QStringLiteral("剩余 5 个文件暂未恢复（磁盘空间已满；撤销时文件正被修改），可稍后再撤销"));
    EXPECT_TRUE(f.screen->undoGoneText().isEmpty());
    EXPECT_TRUE(f.screen->undoErrorText().isEmpty());

    // Files found at no name are named, never passed over as needing nothing: a moved one
    // is still shared. Three names at most, the rest counted.
    f.s.m.fake.undoAnswer = {};
    f.s.m.fake.undoAnswer.gone = 4;
    f.s.m.fake.undoAnswer.goneNames = {"/h/a/one.bin", "/h/b/<i>two", "/h/c/th\xff" "ree", "/h/d/four"};
    f.screen->undo(0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.screen->undoRestoredText(), QStringLiteral("未恢复任何文件"));
    const QString gone = f.screen->undoGoneText();
    EXPECT_TRUE(gone.startsWith(QStringLiteral("4 个文件已不在共享时的位置（移到了别处或已删除），没有恢复："))) << gone.toStdString();
    for (const char* name : {"one.bin", "<i>two", "th\\xffree"})
        EXPECT_TRUE(gone.contains(QString::fromUtf8(name))) << name << " in " << gone.toStdString();
    EXPECT_FALSE(gone.contains(QStringLiteral("four")));
    EXPECT_TRUE(gone.endsWith(QStringLiteral(" 等")));

    // An undo refused because another share or undo holds the lock says so; it restored nothing.
    f.s.m.fake.undoAnswer = {};
    f.s.m.fake.undoAnswer.error = "busy";
    f.screen->undo(0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.records.size(), 2u) << "nothing restored, no history row";
    EXPECT_EQ(f.screen->undoErrorText(),
              QStringLiteral("另一次共享或撤销正在进行，这次未恢复任何文件，可稍后再撤销"));
    EXPECT_EQ(f.begins, f.ends);
    // A support folder that cannot be made is not "busy": it is named.
    f.s.m.fake.undoAnswer.error = "support folder unavailable";
    f.screen->undo(0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.screen->undoErrorText(),
              QStringLiteral("无法建立存放共享记录的私有文件夹 /nonexistent/dedup，未恢复任何文件"));
    // A run undone already (from a list read before) has no record: not an unreadable one.
    f.s.m.fake.undoAnswer.error = "record gone";
    f.screen->undo(0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.screen->undoErrorText(), QStringLiteral("这次共享已经撤销，它的记录已不在，未恢复任何文件"));

    // The last automatic run shows only while the schedule is on.
    f.s.defaults.store.setDate(DuplicateAutoShare::lastRunKey, f.s.now - std::chrono::hours(3));
    f.s.make();
    f.build();
    EXPECT_TRUE(f.screen->lastRunText().isEmpty());
    f.s.conditions.idleSeconds = 0;  // keep the check the change starts from running
    f.s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::daily);
    EXPECT_EQ(f.screen->lastRunText().left(3), QStringLiteral("上次 "));
    f.s.scheduler->setFrequency(DedupKit::AutoRun::Frequency::off);
    EXPECT_TRUE(f.screen->lastRunText().isEmpty());
    f.s.drain();
}

TEST(DuplicateFoldScreen, ManualScanHonoursTheNeverCleanListAndTheVolumeIsCheckedOnAppearing) {
    ScreenFixture f;
    f.s.m.fake.canShare = false;
    f.screen->appear();
    finishWork(f.s.m.fake);
    EXPECT_TRUE(f.screen->rootCannotShare()) << "said before any scan";
    f.s.m.fake.canShare = true;
    f.screen->appear();
    finishWork(f.s.m.fake);
    EXPECT_FALSE(f.screen->rootCannotShare());

    std::vector<std::string> neverClean{"/r/keep"};
    DuplicateScreenSeams seams;
    seams.beginSuppression = [] {};
    seams.endSuppression = [](std::vector<std::string>) {};
    seams.record = [](qint64, qint64, const QStringList&) {};
    seams.home = [] { return std::filesystem::path("/r"); };
    seams.now = [&] { return f.s.now; };
    seams.excludes = [&] { return neverClean; };
    f.screen = std::make_unique<DuplicateFoldScreenModel>(f.s.m.model, *f.s.scheduler, seams);
    f.screen->scan();
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.s.m.fake.scanExcludes, std::vector<std::string>{"/r/keep"});
    EXPECT_EQ(f.s.m.model.selectedCount(), 0);
    EXPECT_FALSE(f.screen->shareEnabled());
    EXPECT_EQ(f.screen->selectionText(), QStringLiteral("已勾选 0 份 · 0 字节"));
    // Kinds are named in the screen's language.
    EXPECT_EQ(f.roleAt(0, DuplicateFoldScreenModel::TitleRole), QStringLiteral("视频"));
    EXPECT_EQ(f.roleAt(1, DuplicateFoldScreenModel::TitleRole), QStringLiteral("图片"));

    // Listed after the scan (the folder itself, written with a trailing "/"): the list
    // is asked as it stands at the share, off the GUI thread; the copy is left alone,
    // unchecked, and a line says why.
    f.s.m.model.setSelected(f.s.m.model.allCopies(), true);
    neverClean.push_back("/r/film/");
    f.screen->share();
    EXPECT_EQ(f.s.m.model.selectedCount(), 3) << "nothing is decided on the GUI thread";
    finishWork(f.s.m.fake);
    ASSERT_EQ(f.s.m.fake.foldedGroups.size(), 1u);
    EXPECT_EQ(f.s.m.fake.foldedGroups[0].keeper(), "/r/pics/k1.jpg");
    EXPECT_EQ(f.s.m.model.selectedCount(), 0);
    EXPECT_EQ(f.screen->leftAloneLines(), QStringList{QStringLiteral("未处理 1 个：在永不清理列表中，已取消勾选")});

    // Every selected copy listed: nothing is shared, and the line still says why.
    f.screen->scan();
    finishWork(f.s.m.fake);
    f.s.m.fake.foldedGroups.clear();
    neverClean = {"/r"};
    f.s.m.model.setSelected(f.s.m.model.allCopies(), true);
    f.screen->share();
    finishWork(f.s.m.fake);
    EXPECT_TRUE(f.s.m.fake.foldedGroups.empty());
    EXPECT_EQ(f.s.m.model.selectedCount(), 0);
    EXPECT_FALSE(f.screen->lastFoldShared());
    EXPECT_EQ(f.screen->lastFoldText(), QStringLiteral("未共享任何文件：在永不清理列表中，已取消勾选 3 个"));
}

// A share that shared nothing says so, with its reasons as the headline, and is no
// success; a copy it left alone is not offered again, and where the refusal is the
// pair's own (a protected file) a later scan leaves it out too until one of them changes.
TEST(DuplicateFoldScreen, AShareThatSharedNothingIsANoticeAndItsRefusedPairsAreNotOfferedAgain) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> refuse;
        std::optional<std::string> refusedRun;
        QString headline;
        bool shared;
        QStringList lines;
    };
    const std::map<std::string, std::string> allRecent{{"/r/pics/c1.jpg", "changed in the last few minutes"},
                                                       {"/r/pics/c2.jpg", "changed in the last few minutes"},
                                                       {"/r/film/c.mp4", "protected file"}};
    const Case cases[] = {
        {"every copy refused", allRecent, std::nullopt,
         QStringLiteral("未共享任何文件：最近修改过 2 个；受保护或已锁定 1 个"), false, {}},
        {"the run refused", {}, "busy", QStringLiteral("未共享任何文件：另一次共享或撤销正在进行"), false, {}},
        {"one copy refused", {{"/r/pics/c2.jpg", "changed in the last few minutes"}}, std::nullopt,
         QStringLiteral("已共享 2 个文件，释放磁盘空间 6 KB"), true, {QStringLiteral("未处理 1 个：最近修改过")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        f.s.m.fake.refuse = c.refuse;
        f.s.m.fake.refusedRun = c.refusedRun;
        f.s.m.scanned();
        f.s.m.model.setSelected(f.s.m.model.allCopies(), true);
        f.screen->share();
        finishWork(f.s.m.fake);
        EXPECT_EQ(f.screen->lastFoldShared(), c.shared);
        EXPECT_EQ(f.screen->lastFoldText(), c.headline);
        EXPECT_EQ(f.screen->leftAloneLines(), c.lines);
        EXPECT_EQ(f.records.size(), c.shared ? 1u : 0u) << "a share of nothing writes no history";
        // What was refused is not offered again: nothing of it is listed or selected.
        for (const auto& copy : f.s.m.model.allCopies()) EXPECT_FALSE(c.refuse.count(copy.path)) << copy.path;
        if (!c.refusedRun) {
            EXPECT_FALSE(f.screen->shareEnabled());
            EXPECT_EQ(f.s.m.model.selectedCount(), 0);
        }
    }

    // Over scans: real files, so that their identities can be read.
    QTemporaryDir dir;
    const std::string keeper = dir.filePath(QStringLiteral("k.bin")).toStdString();
    const std::string copy = dir.filePath(QStringLiteral("c.bin")).toStdString();
    const std::string recent = dir.filePath(QStringLiteral("r.bin")).toStdString();
    for (const auto& path : {keeper, copy, recent}) std::ofstream(path) << "same bytes";
    ScreenFixture f;
    DedupKit::ScanReport report;
    report.groups.push_back({10, {{keeper}, {copy}, {recent}}});
    f.s.m.fake.scanAnswer = report;
    f.s.m.fake.refuse = {{copy, "protected file"}, {recent, "changed in the last few minutes"}};
    f.s.m.scanned();
    f.s.m.model.setSelected(f.s.m.model.allCopies(), true);
    f.screen->share();
    finishWork(f.s.m.fake);
    EXPECT_FALSE(f.screen->lastFoldShared());
    EXPECT_FALSE(f.screen->hasSections());
    const auto listed = [&] {
        std::set<std::string> paths;
        for (const auto& c : f.s.m.model.allCopies()) paths.insert(c.path);
        return paths;
    };
    f.s.m.scanned();
    EXPECT_EQ(listed(), std::set<std::string>{recent}) << "a refusal of the moment passes; the pair's own stays";
    ::chmod(copy.c_str(), 0600);  // the copy changed
    f.s.m.scanned();
    EXPECT_EQ(listed(), (std::set<std::string>{copy, recent}));

    // An undo that restored nothing is no success either, and names why.
    f.s.m.fake.runs = {DedupKit::Run{"/j/r.jsonl", {}, 1, 10}};
    f.screen->appear();
    finishWork(f.s.m.fake);
    f.s.m.fake.undoAnswer = {0, 0, 1, false, 0, 0, std::nullopt, {{"replaced since the share", 1}}};
    f.screen->undo(0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.screen->undoRestoredText(), QStringLiteral("未恢复任何文件"));
    EXPECT_EQ(f.screen->undoRemainingText(),
              QStringLiteral("剩余 1 个文件暂未恢复（共享后这个位置已换成另一个文件，两者都保持原样），可稍后再撤销"));
    // A restore the kernel refused (an immutable file), a name something is mounted over
    // or a folder that takes no copy now is told as an undo's failure, never as a share's.
    f.s.m.fake.undoAnswer = {0, 0, 3, false, 0, 0, std::nullopt,
                             {{"clone failed: Operation not permitted", 1},
                              {"different volume", 1},
                              {"no writable folder on its volume", 1}}};
    f.screen->undo(0);
    finishWork(f.s.m.fake);
    EXPECT_EQ(f.screen->undoRemainingText(),
              QStringLiteral("剩余 3 个文件暂未恢复（无法恢复；它的位置上现在挂载着别的内容，其下的文件保持原样，记录保留；"
                             "所在文件夹现在不可写入），可稍后再撤销"));
    EXPECT_EQ(f.records.size(), 0u);
}

// Copies named with every hostile name: each row shows the name plain and isolated, and
// its path key is the copy's own bytes, which the reveal and copy-path actions act on.
TEST(DuplicateFoldScreen, HostileNamesShowIsolatedAndActOnTheRealBytes) {
    ScreenFixture f;
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    DuplicateGroup group{1000, {{(root / "keep").string()}}};
    for (const auto& name : ZelkorTest::hostileNames()) {
        if (!name.fileName) continue;
        const std::filesystem::path copy = root / name.raw;
        std::ofstream(copy) << "x";
        group.clusters.push_back({copy.string()});
    }
    DedupKit::ScanReport report;
    report.groups.push_back(group);
    f.s.m.fake.scanAnswer = report;
    f.screen->scan();
    finishWork(f.s.m.fake);
    ASSERT_EQ(f.screen->rowCount(), 1);
    f.screen->toggleExpanded(0);
    std::set<std::string> seen;
    for (int row = 1; row < f.screen->rowCount(); ++row) {
        const QString key = f.roleAt(row, DuplicateFoldScreenModel::PathRole);
        const std::filesystem::path path = OutsideText::path(key);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const auto entry = std::find_if(ZelkorTest::hostileNames().begin(), ZelkorTest::hostileNames().end(),
                                        [&](const auto& n) { return n.fileName && root / n.raw == path; });
        if (entry == ZelkorTest::hostileNames().end()) continue;  // the kept original
        SCOPED_TRACE(std::string(entry->what));
        seen.insert(entry->raw);
        EXPECT_EQ(f.roleAt(row, DuplicateFoldScreenModel::NameRole), QString::fromStdString(entry->shown));
        // Outside the scanned folder the whole path is the name shown.
        const QString inner = QString::fromStdString(entry->shown).mid(1, QString::fromStdString(entry->shown).size() - 2);
        EXPECT_TRUE(f.roleAt(row, DuplicateFoldScreenModel::PathsTextRole)
                        .startsWith(QChar(0x2068) + QString::fromStdString(root.string()) + QLatin1Char('/') + inner +
                                    QChar(0x2069) + QStringLiteral("  =  ")));
        PathActions::copyPath(key);
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        const QString text = copied->text();
        if (key.isValidUtf16()) {
            EXPECT_EQ(text.toStdString(), path.string());
        } else {
            // Text cannot carry the stray bytes; the file's URL does, and text names it.
            EXPECT_EQ(copied->data(QStringLiteral("text/uri-list")),
                      "file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/") + "\r\n");
            EXPECT_TRUE(text.contains(QStringLiteral("\uFFFD")));
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(std::count_if(ZelkorTest::hostileNames().begin(),
                                                                  ZelkorTest::hostileNames().end(),
                                                                  [](const auto& n) { return n.fileName; })));
}

#include "DuplicateFoldTests.moc"
