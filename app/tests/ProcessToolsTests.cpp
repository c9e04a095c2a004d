/*
 * Exercises the process services and the models behind the process lists, using a real forked
 * child, a sandboxed helper setup and hand-built snapshots. The services answer through callbacks,
 * so those tests store each answer in a local and wait for it before checking anything. The model
 * tests need no waiting: a snapshot given to the ranking has reached its rows by the time the
 * update returns. The live-row test runs as one long sequence on a single ranking and row model,
 * so each step depends on the state the earlier ones left.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "HelperTestSupport.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "ProcessActionService.hpp"
#include "ProcessNetworkService.hpp"
#include "ProcessGroupRows.hpp"
#include "ProcessRankingModel.hpp"

#include <QSignalSpy>

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// Turns the callback's answer into a return value. The result stays empty if the wait ends without
// an answer, so callers assert on it before reading the pair.
std::optional<std::pair<bool, QString>> purgeAndWait(ProcessActionService& service) {
    std::optional<std::pair<bool, QString>> answer;
    service.purgeInactiveMemory([&](bool ok, QString reason) { answer = std::make_pair(ok, reason); });
    waitUntil([&] { return answer.has_value(); });
    return answer;
}

}  // namespace

TEST(ProcessActionServiceTest, PurgeFailsWithAReasonWhenTheDaemonCannotDoIt) {
    // Declared before the service and so destroyed after it, because the client factory holds the
    // sandbox by reference.
    HelperSandbox sandbox("proc-purge");
    ProcessActionService service;
    service.setClientFactory([&] { return std::make_unique<HelperClient>(sandbox.config()); });

    // Not installed: nothing runs, and the answer says why.
    sandbox.setSystemctl("is-enabled", "disabled\n", 1);
    auto answer = purgeAndWait(service);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_FALSE(answer->second.isEmpty());

    // Enabled but unreachable (no daemon on the socket): a failure, never a success.
    sandbox.setSystemctl("is-enabled", "enabled\n", 0);
    // The same service is asked again, so this answer has to come from the new systemctl reply and
    // not from anything remembered from the first request.
    answer = purgeAndWait(service);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    EXPECT_FALSE(answer->second.isEmpty());
}

TEST(ProcessActionServiceTest, TerminationAnswersOnTheGuiThread) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The child must never return into the test framework, where it would run the remaining
        // tests a second time. The loop is needed because pause() returns after a handled signal.
        for (;;) ::pause();
    }
    ProcessActionService service;
    std::optional<MonitorKit::TerminationOutcome> outcome;
    const auto record = Platform::readProcessRecord(child);
    ASSERT_TRUE(record);
    // The start ticks go along with the pid because a pid alone can be reused by a later process.
    service.terminate({child, record->stat.startTicks, Platform::processName(*record), record->executable}, false,
                      [&](const MonitorKit::Termination& result) { outcome = result.outcome; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // Nobody reaps the child while the request waits: it is reported as a zombie.
    EXPECT_EQ(*outcome, MonitorKit::TerminationOutcome::zombie);
    // Reaping has to come after the outcome: an earlier waitpid would remove the zombie that the
    // check above expects.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The wait status shows that SIGTERM itself ended the child, not SIGKILL and not a normal
    // exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(ProcessNetworkServiceTest, RequestsDuringASampleShareIt) {
    ProcessNetworkService service;
    int answered = 0;
    // The addresses are kept only to be compared. They are not dereferenced after the callbacks,
    // when the rows may be gone.
    const ProcessNetworkService::Rows* first = nullptr;
    const ProcessNetworkService::Rows* second = nullptr;
    service.sample({}, [&](const auto& rows) {
        ++answered;
        first = &rows;
    });
    // Sampling has to be under way already when the first call returns, otherwise the second
    // request would not fall inside it.
    EXPECT_TRUE(service.sampling());
    service.sample({}, [&](const auto& rows) {
        ++answered;
        second = &rows;
    });
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
    // Equal addresses mean both callbacks were handed the very same result, not two samples that
    // happen to match.
    EXPECT_EQ(first, second);
    EXPECT_FALSE(service.sampling());
}

TEST(ProcessNetworkServiceTest, ACallerThatAsksForPortsGetsThemDuringAPortlessSample) {
    ProcessNetworkService service;
    MonitorKit::ListeningPortItem port;
    // The port is given to this test's own process, which is sure to be running, so its row can be
    // looked up by pid.
    port.pid = ::getpid();
    port.command = "tests";
    port.port = 4242;
    port.proto = "TCP";
    auto rowOf = [](const ProcessNetworkService::Rows& rows) -> std::optional<MonitorKit::ProcessNetworkItem> {
        for (const auto& row : rows)
            if (row.pid == ::getpid()) return row;
        return std::nullopt;
    };
    std::optional<ProcessNetworkService::Rows> light, withPorts, sameAgain;
    service.sample({}, [&](const auto& rows) { light = rows; });
    service.sample({port}, [&](const auto& rows) { withPorts = rows; });
    // Only the later request is waited for; the assertion after it requires the earlier, portless
    // one to have been answered by then too.
    ASSERT_TRUE(waitUntil([&] { return withPorts.has_value(); }));
    ASSERT_TRUE(light.has_value());
    const auto listed = rowOf(*withPorts);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->listeningPorts, std::vector<std::int64_t>{4242});
    EXPECT_FALSE(service.sampling());

    // Ported first: a light request and one with the same ports share it.
    withPorts.reset();
    service.sample({port}, [&](const auto& rows) { withPorts = rows; });
    service.sample({}, [&](const auto& rows) { light = rows; });
    service.sample({port}, [&](const auto& rows) { sameAgain = rows; });
    ASSERT_TRUE(waitUntil([&] { return sameAgain.has_value(); }));
    ASSERT_TRUE(withPorts && light);
    EXPECT_EQ(*withPorts, *sameAgain);
    // Compared by value, since each callback stored a copy. The light caller gets the rows of the
    // ported sample, ports included.
    EXPECT_EQ(*light, *sameAgain);
}

TEST(ProcessRankingModelTest, ListsGroupsForQml) {
    ProcessRankingModel model;
    MonitorKit::SensorSnapshot snapshot;
    snapshot.timestamp = std::chrono::system_clock::now();
    MonitorKit::ProcessGroup editor;
    editor.id = "app:org.example.Editor";
    editor.name = "Editor";
    editor.applicationId = "org.example.Editor";
    editor.cpuFraction = 0.5;
    editor.footprintBytes = 1 << 20;
    editor.processCount = 2;
    editor.members = {MonitorKit::ProcessReading::make(40, "editor", 0.3, 1, {}, {}),
                      MonitorKit::ProcessReading::make(41, "editor-helper", 0.2, 1, {}, {})};
    snapshot.processGroups = {editor};
    model.update(snapshot);
    const auto rows = model.topGroups("memory", 12);
    ASSERT_EQ(rows.size(), 1);
    const auto row = rows[0].toMap();
    // Names come wrapped in the Unicode isolate marks U+2068 and U+2069, which keep a name's text
    // direction from affecting the text around it.
    EXPECT_EQ(row["name"].toString(), "\u2068Editor\u2069");
    EXPECT_EQ(row["primaryPid"].toInt(), 40);
    EXPECT_EQ(row["pids"].toList().size(), 2);
    // A fraction of 0.5 is half of one core, while the percentage is of the whole machine: with 8
    // logical cores, 50 / 8 = 6.25.
    EXPECT_DOUBLE_EQ(row["cpuPercent"].toDouble(), 50.0 / model.logicalCores());
}

// The rows of a live list tell only what changed: a sample with the same figures tells
// nothing, a new CPU share tells that role of that row alone, a group that goes away
// removes the last row rather than rebuilding the list, and one that goes while another
// comes hands its row over.
TEST(ProcessGroupRowsTest, TellsOnlyTheRolesThatChanged) {
    using MonitorKit::ProcessReading;
    auto group = [](std::string id, std::string name, double cpu, std::int32_t pid) {
        MonitorKit::ProcessGroup g;
        g.id = std::move(id);
        // Copied, not moved, because the member reading below uses the name again.
        g.name = name;
        g.cpuFraction = cpu;
        g.footprintBytes = 1 << 20;
        g.processCount = 1;
        g.members = {ProcessReading::make(pid, name, cpu, 1, {}, {})};
        return g;
    };
    ProcessRankingModel ranking;
    ProcessGroupRows rows;
    rows.setRanking(&ranking);
    // The counter lives in the closure, so each call stamps its snapshot one second after the
    // last, independent of the real clock.
    auto feed = [&, second = 0](std::vector<MonitorKit::ProcessGroup> groups) mutable {
        MonitorKit::SensorSnapshot snapshot;
        snapshot.timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(++second));
        snapshot.processGroups = std::move(groups);
        ranking.update(snapshot);
    };
    const auto cpuText = [&](int row) {
        return rows.data(rows.index(row), ProcessGroupRows::CpuTextRole).toString().toStdString();
    };
    feed({group("pid:1", "busy", 4.0, 1), group("pid:2", "idle", 0.0, 2)});
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.data(rows.index(0), ProcessGroupRows::NameRole).toString(), "\u2068busy\u2069");
    EXPECT_EQ(rows.data(rows.index(1), ProcessGroupRows::FirstPidRole).toInt(), 2);
    EXPECT_EQ(rows.data(rows.index(1), ProcessGroupRows::MembersTextRole).toString(), "\u2068idle\u2069");
    const std::string busyBefore = cpuText(0);

    // The spies are attached after the first feed, so the initial filling of the list is not
    // counted.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    feed({group("pid:1", "busy", 4.0, 1), group("pid:2", "idle", 0.0, 2)});
    EXPECT_EQ(changed.count(), 0) << "the same figures again";

    feed({group("pid:1", "busy", 2.0, 1), group("pid:2", "idle", 0.0, 2)});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    // Exact equality, not contains: any additional role in the signal would fail here.
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{ProcessGroupRows::CpuTextRole});
    EXPECT_NE(cpuText(0), busyBefore) << "the text follows the new share";

    // The order turns (the ranking is steady, so it takes a few samples): each row stays
    // with its group and only the ranks change, so the rows slide to their new places
    // rather than being rebuilt in place.
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    const auto rankOf = [&](int row) { return rows.data(rows.index(row), ProcessGroupRows::RankRole).toInt(); };
    // Clearing before each feed leaves only the signals of the sample that turned the order. The
    // bound of 50 ends the loop if the order never turns, and the assertion after it then fails.
    for (int i = 0; i < 50 && rows.group(0).value("name").toString() != "\u2068idle\u2069"; ++i) {
        changed.clear();
        feed({group("pid:1", "busy", 2.0, 1), group("pid:2", "idle", 6.0, 2)});
    }
    ASSERT_EQ(rows.group(0).value("name").toString(), "\u2068idle\u2069");
    // group() takes a rank while data() takes a row. After the turn, rank 0 is idle although row 0
    // still holds busy.
    EXPECT_EQ(rows.data(rows.index(0), ProcessGroupRows::NameRole).toString(), "\u2068busy\u2069");
    EXPECT_EQ(rankOf(0), 1);
    EXPECT_EQ(rankOf(1), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    // One signal per row, as both ranks changed.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(ProcessGroupRows::RankRole));
    // Busy is brought back to rank 0 first. Were idle still ahead, removing it would change busy's
    // rank and the check for no data changes would fail.
    for (int i = 0; i < 50 && rows.group(0).value("name").toString() != "\u2068busy\u2069"; ++i)
        feed({group("pid:1", "busy", 2.0, 1), group("pid:2", "idle", 0.0, 2)});
    ASSERT_EQ(rankOf(0), 0);

    changed.clear();
    feed({group("pid:1", "busy", 2.0, 1)});
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    // This spy is never cleared, so the zero covers every feed since it was attached.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(rows.group(0).value("name").toString(), "\u2068busy\u2069");
    // A rank past the end gives an empty map.
    EXPECT_TRUE(rows.group(1).isEmpty());

    // A group that leaves while another arrives hands its row over: the row's roles
    // change, no delegate is removed or built again.
    feed({group("pid:1", "busy", 2.0, 1), group("pid:3", "brief", 0.0, 3)});
    ASSERT_EQ(rows.count(), 2);
    inserted.clear();
    removed.clear();
    changed.clear();
    feed({group("pid:1", "busy", 2.0, 1), group("pid:4", "next", 0.0, 4)});
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    // Only the handed-over row signals; busy kept its figures and its rank.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(ProcessGroupRows::NameRole));
    EXPECT_EQ(rows.data(rows.index(1), ProcessGroupRows::NameRole).toString(), "⁨next⁩");
    EXPECT_EQ(rows.data(rows.index(1), ProcessGroupRows::FirstPidRole).toInt(), 4);
    EXPECT_EQ(rows.group(1).value("name").toString(), "⁨next⁩");

    // The new limit applies at once, without another sample.
    rows.setLimit(0);
    EXPECT_EQ(rows.count(), 0);
}
