#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "InspectorFixtures.hpp"
#include "InspectorHardware.hpp"
#include "InspectorOrdering.hpp"
#include "InspectorRows.hpp"
#include "InspectorTableModel.hpp"
#include "ZelkorTest/TempDir.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using MonitorKit::ProcessNetworkItem;

namespace {

std::vector<std::int32_t> pids(const std::vector<ProcessNetworkItem>& items) {
    std::vector<std::int32_t> out;
    for (const auto& item : items) out.push_back(item.pid);
    return out;
}

/// The index a ranking makes of a snapshot of `groups`, the AI groups marked as the
/// inspector marks them.
std::shared_ptr<const RankedGroups::Sampled> sampledOf(std::vector<MonitorKit::ProcessGroup> groups) {
    auto snapshot = std::make_shared<MonitorKit::SensorSnapshot>();
    snapshot->processGroups = std::move(groups);
    return RankedGroups::Sampled::of(snapshot, InspectorRows::isAIGroup);
}

}  // namespace

TEST(InspectorOrderingTest, PairwiseRulesOfEachOrder) {
    const QCollator collator = InspectorOrdering::nameCollator();
    struct Case {
        NetworkSortOrder order;
        ProcessNetworkItem x, y;
        bool xFirst;
        const char* why;
    };
    const std::vector<Case> cases{
        {NetworkSortOrder::downloadRate, traffic(1, "a", 1000, 0, 0), traffic(2, "b", 400, 0, 9999), true, "600 apart: rate decides"},
        {NetworkSortOrder::downloadRate, traffic(1, "a", 1000, 0, 0), traffic(2, "b", 488, 0, 10), false, "512 apart: totals decide"},
        {NetworkSortOrder::downloadRate, traffic(9, "a", 5, 0, 7), traffic(3, "b", 5, 0, 7), false, "all equal: lower pid"},
        {NetworkSortOrder::downloadRate, traffic(1, "a", std::numeric_limits<double>::quiet_NaN(), 0, 1), traffic(2, "b", 9e9, 0, 2),
         false, "NaN rate: totals decide"},
        {NetworkSortOrder::uploadRate, traffic(1, "a", 0, 2000, 0), traffic(2, "b", 0, 100, 50), true, "upload rate"},
        {NetworkSortOrder::totalTraffic, traffic(1, "a", 0, 0, std::numeric_limits<std::uint64_t>::max(), 2), traffic(2, "b", 0, 0, 5, 0),
         false, "the wrapped sum is compared"},
        {NetworkSortOrder::name, traffic(5, "proc2"), traffic(4, "proc10"), true, "digits by value"},
        {NetworkSortOrder::name, traffic(5, "Same"), traffic(4, "Same"), false, "same name: pid"},
        {NetworkSortOrder::name, traffic(5, "abc"), traffic(4, "ABC"), false, "only identical names tie"},
        {NetworkSortOrder::port, traffic(5, "a", 0, 0, 0, 0, {53}), traffic(4, "b", 0, 0, 0, 0, {443}), true, "lower port"},
        {NetworkSortOrder::port, traffic(5, "a"), traffic(4, "b", 0, 0, 0, 0, {8080}), false, "no port goes last"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InspectorOrdering::goesBefore(c.order, c.x, c.y, collator), c.xFirst) << c.why;
        if (c.order != NetworkSortOrder::name || c.x.name != c.y.name) {
            EXPECT_FALSE(InspectorOrdering::goesBefore(c.order, c.x, c.y, collator) &&
                         InspectorOrdering::goesBefore(c.order, c.y, c.x, collator))
                << c.why;
        }
    }
}

TEST(InspectorOrderingTest, SortsStablyWhateverTheRuleAnswers) {
    // 0, 400 and 800 B/s: close in two pairs, not in the outer one. The sort keeps
    // every row and ends; the outer pair keeps its rate order, the close pairs the
    // order their totals give where the merge compared them.
    std::vector<ProcessNetworkItem> rates{traffic(3, "c", 0, 0, 300), traffic(2, "b", 400, 0, 200), traffic(1, "a", 800, 0, 100)};
    const auto sorted = InspectorOrdering::sorted(rates, NetworkSortOrder::downloadRate);
    EXPECT_EQ(pids(sorted), (std::vector<std::int32_t>{1, 3, 2}));
    EXPECT_EQ(pids(rates), (std::vector<std::int32_t>{3, 2, 1})) << "the stored list keeps its order";

    // A rule that answers at random still ends with a permutation of the input.
    std::vector<int> values(257);
    for (int i = 0; i < 257; ++i) values[static_cast<std::size_t>(i)] = i;
    unsigned seed = 7;
    InspectorOrdering::stableMergeSort(values, [&](int, int) { return ((seed = seed * 1103515245 + 12345) >> 16) & 1; });
    std::sort(values.begin(), values.end());
    for (int i = 0; i < 257; ++i) ASSERT_EQ(values[static_cast<std::size_t>(i)], i);

    // Equal keys keep their input order.
    std::vector<std::pair<int, char>> pairs{{1, 'a'}, {0, 'b'}, {1, 'c'}, {0, 'd'}, {1, 'e'}};
    InspectorOrdering::stableMergeSort(pairs, [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(pairs, (std::vector<std::pair<int, char>>{{0, 'b'}, {0, 'd'}, {1, 'a'}, {1, 'c'}, {1, 'e'}}));

    // Ports: 53, 443, 8080, then the rows without a port by pid; a filter keeps that order.
    std::vector<ProcessNetworkItem> ports{traffic(9, "x"), traffic(8, "y", 0, 0, 0, 0, {8080}), traffic(4, "z"),
                                          traffic(7, "w", 0, 0, 0, 0, {443, 80}), traffic(6, "v", 0, 0, 0, 0, {53})};
    EXPECT_EQ(pids(InspectorRows::networkRows(ports, NetworkSortOrder::port, {})), (std::vector<std::int32_t>{6, 7, 8, 4, 9}));
    EXPECT_EQ(pids(InspectorRows::networkRows(ports, NetworkSortOrder::port, "80")), (std::vector<std::int32_t>{7, 8}));
}

TEST(InspectorRowsTest, FiltersMatchNamesPathsPidsAndPorts) {
    const std::vector<MonitorKit::ProcessGroup> groups{
        group("safari", "Safari", {member(41235, "Safari")}, "/Applications/Safari.app"),
        group("mail", "Mail", {member(500, "Mail")}, "/Applications/Mail.app/Contents"),
        group("pid:9", "sshd", {member(9, "sshd")}),
    };
    auto ids = [](const std::vector<MonitorKit::ProcessGroup>& list) {
        std::vector<std::string> out;
        for (const auto& g : list) out.push_back(g.id);
        return out;
    };
    EXPECT_EQ(ids(InspectorRows::filterGroups(groups, "safari")), std::vector<std::string>{"safari"});
    EXPECT_EQ(ids(InspectorRows::filterGroups(groups, "123")), std::vector<std::string>{"safari"});
    EXPECT_EQ(ids(InspectorRows::filterGroups(groups, "CONTENTS")), std::vector<std::string>{"mail"});
    EXPECT_EQ(InspectorRows::filterGroups(groups, "").size(), 3u);

    const std::vector<ProcessNetworkItem> rows{traffic(180, "a"), traffic(2, "b", 0, 0, 0, 0, {8080}), traffic(3, "c")};
    EXPECT_EQ(pids(InspectorRows::networkRows(rows, NetworkSortOrder::totalTraffic, "80")), (std::vector<std::int32_t>{2, 180}));
}

TEST(InspectorRowsTest, LookupsAndTheMergedTrafficOfAGroup) {
    const auto app = group("app", "Browser", {member(30, "helper"), member(10, "main", 0, 0, "/opt/B.app/Contents/MacOS/main"),
                                              member(20, "gpu")},
                           "/opt/B.app");
    const std::vector<ProcessNetworkItem> rows{traffic(20, "gpu", 100, 10, 1000, 100, {443, 80}, std::nullopt),
                                               traffic(30, "helper", 50, 5, 500, 50, {80}, "app.service"),
                                               traffic(10, "main", 1, 1, 1, 1, {}),
                                               traffic(77, "lone", 0, 0, 0, 0, {}, "lone.service")};
    const auto merged = InspectorRows::networkItemFor(app, rows);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->pid, 10) << "the group's primary pid";
    EXPECT_EQ(merged->name, "gpu");
    EXPECT_EQ(merged->bytesIn, 1501u);
    EXPECT_DOUBLE_EQ(merged->downloadRate, 151);
    EXPECT_EQ(merged->listeningPorts, (std::vector<std::int64_t>{80, 443}));
    EXPECT_EQ(merged->launchdService, "app.service");

    const auto single = group("one", "one", {member(77, "lone"), member(78, "quiet")});
    EXPECT_EQ(InspectorRows::networkItemFor(single, rows), rows[3]) << "one row: unchanged";
    EXPECT_FALSE(InspectorRows::networkItemFor(group("none", "none", {member(5, "x")}), rows));

    // The sampled groups answer first, from their index: of two groups with one pid, the
    // first of the snapshot.
    const auto sampled = sampledOf({group("lone", "lone", {member(5, "x")}), app, group("late", "late", {member(20, "again")})});
    EXPECT_EQ(InspectorRows::groupForPID(20, sampled, rows)->id, "app");
    EXPECT_EQ(InspectorRows::groupForPID(20, sampled, rows).get(), sampled->groupOf(20)) << "the snapshot's own group, not a copy";
    EXPECT_EQ(InspectorRows::groupForPID(5, sampled, rows)->id, "lone");
    EXPECT_EQ(InspectorRows::groupForPID(20, nullptr, rows)->id, "pid:20") << "nothing sampled: the traffic row";
    const auto made = InspectorRows::groupForPID(77, sampled, rows);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->id, "pid:77");
    EXPECT_EQ(made->footprintBytes, 0u);
    ASSERT_EQ(made->members.size(), 1u);
    EXPECT_EQ(made->members.front().pid, 77);
    EXPECT_FALSE(InspectorRows::groupForPID(4242, sampled, rows));
}

TEST(InspectorRowsTest, NeuralEngineRowsListActiveClientsThenStandingBy) {
    // Active clients first; keyword groups not already listed follow as standing by.
    const std::vector<MonitorKit::ProcessGroup> groups{
        group("ollama", "Ollama", {member(900, "ollama")}),
        group("py", "python3", {member(812, "python3")}),
        group("w", "Notes", {member(33, "notes")}, "/Apps/whisper-notes.app"),
        group("plain", "bash", {member(5, "bash")}),
    };
    const auto sampled = sampledOf(groups);
    auto items = InspectorRows::aneItems({"Photos (PID 812)", "noise"}, *sampled, {}, {});
    std::vector<QString> ids;
    for (const auto& item : items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<QString>{"active-Photos (PID 812)", "active-noise", "group-ollama", "group-w"}));
    EXPECT_FALSE(items[1].pid);
    EXPECT_FALSE(items[2].isActive);
    EXPECT_EQ(items[3].subtitle, QStringLiteral("\u2068/Apps/whisper-notes.app\u2069"));
    // A client the sampler knows goes by the sampler's name for its pid, as on every
    // other screen; one it does not know keeps the label's.
    EXPECT_EQ(items[0].name, QStringLiteral("\u2068python3\u2069"));
    EXPECT_EQ(items[1].name, QStringLiteral("noise"));
    // The filter also matches a pid's digits.
    items = InspectorRows::aneItems({"Photos (PID 812)"}, *sampled, "81", {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().pid, 812);
}

TEST(InspectorRowsTest, LiveRatesFollowTheSystemSnapshotsOwnTimes) {
    InspectorRows::LiveNetworkRates rates;
    rates.update(systemAt(0, {{"lo", 10'000'000, 0}, {"eth0", 1'000'000, 500}}));
    EXPECT_EQ(rates.download(), 0);
    // 0.05 s later: no rate, but the baseline moves.
    rates.update(systemAt(0.05, {{"lo", 90'000'000, 0}, {"eth0", 1'000'000, 500}}));
    EXPECT_EQ(rates.download(), 0);
    rates.update(systemAt(2.05, {{"lo", 99'000'000, 0}, {"eth0", 1'500'000, 700}}));
    EXPECT_NEAR(rates.download(), 250'000, 1e-3);
    EXPECT_NEAR(rates.upload(), 100, 1e-6);
    // A falling counter keeps the rates and moves the baseline.
    rates.update(systemAt(3.05, {{"eth0", 1'600'000, 100}}));
    EXPECT_NEAR(rates.download(), 250'000, 1e-3);
    rates.update(systemAt(4.05, {{"eth0", 1'700'000, 200}}));
    EXPECT_NEAR(rates.download(), 100'000, 1e-3);
    // An unavailable network reading changes nothing.
    auto unavailable = systemAt(9, {});
    unavailable.network = MonitorKit::Reading<MonitorKit::NetworkSnapshot>::unavailable(std::string("gone"));
    rates.update(unavailable);
    EXPECT_NEAR(rates.download(), 100'000, 1e-3);
}

TEST(InspectorRowsTest, SummaryFiguresAndFallbacks) {
    EXPECT_EQ(InspectorRows::formatByteRate(0), "0 B/s");
    EXPECT_EQ(InspectorRows::formatByteRate(-4), "0 B/s");
    EXPECT_EQ(InspectorRows::formatByteRate(1536), "1.5 KB/s");
    EXPECT_EQ(InspectorRows::formatByteRate(1023), "1023 B/s");
    EXPECT_EQ(InspectorRows::formatByteRate(3.5 * 1073741824), "3.50 GB/s");
    EXPECT_EQ(InspectorRows::formatFrequency(999), "999 MHz");
    EXPECT_EQ(InspectorRows::formatFrequency(3204), "3.20 GHz");

    auto sensor = sensorAt(1, {group("a", "a", {member(1, "a", 4.0)}), group("b", "b", {member(2, "b", 6.0)})});
    std::optional<MonitorKit::SystemSnapshot> system;
    const std::vector<ProcessNetworkItem> rows{traffic(1, "a", 3000), traffic(2, "b", 1000)};
    InspectorRows::SummaryInputs inputs;
    inputs.snapshot = &sensor;
    inputs.systemSnapshot = &system;
    inputs.networkProcesses = &rows;
    inputs.logicalCores = 4;
    inputs.currentDownloadRate = 2048;
    inputs.physicalMemory = 8ull << 30;

    // No system CPU reading: the groups' shares (100 + 100) capped at 100.
    EXPECT_DOUBLE_EQ(InspectorRows::overallCPULoad(inputs), 100);
    auto withCpu = systemAt(1, {});
    MonitorKit::CPUSnapshot cpu;
    cpu.overallUsage = 0.0001;  // not above the floor: still the groups
    withCpu.cpu = cpu;
    system = withCpu;
    EXPECT_DOUBLE_EQ(InspectorRows::overallCPULoad(inputs), 100);
    cpu.overallUsage = 0.25;
    withCpu.cpu = cpu;
    system = withCpu;
    EXPECT_DOUBLE_EQ(InspectorRows::overallCPULoad(inputs), 25);

    auto values = [&](InspectorDomain domain) {
        std::vector<QString> out;
        for (const auto& tile : InspectorRows::summaryTiles(domain, inputs)) out.push_back(tile.value);
        return out;
    };
    // The larger of the rows' sum (4000) and the live rate (2048); one interface listed.
    const auto network = values(InspectorDomain::network);
    EXPECT_EQ(network[0], QStringLiteral("↓ 3.9 KB/s"));
    EXPECT_EQ(network[1], QStringLiteral("↑ 0 B/s"));
    EXPECT_EQ(network[4], QStringLiteral("0 个")) << "the snapshot lists no interface";
    // What cannot be known shows a dash, never a made-up figure.
    system.reset();
    EXPECT_EQ(values(InspectorDomain::network)[4], QStringLiteral("—"));
    const auto memory = values(InspectorDomain::memory);
    EXPECT_EQ(memory[0], QStringLiteral("8 GB"));
    EXPECT_EQ(memory[2], QStringLiteral("—"));
    const auto cpuTiles = values(InspectorDomain::cpu);
    EXPECT_EQ(cpuTiles[1], QStringLiteral("—"));
    EXPECT_EQ(cpuTiles[2], QStringLiteral("—"));
    EXPECT_EQ(values(InspectorDomain::ane), (std::vector<QString>{"—", "—", "—", "—", "—"}));
    EXPECT_EQ(values(InspectorDomain::gpu), (std::vector<QString>{"--", "--", "--", "--"}));

    // Only the first "P" cluster counts.
    MonitorKit::CoreCluster silent{"Performance", "P", {{0, 0.5, std::nullopt}}, std::nullopt};
    MonitorKit::CoreCluster busy{"Performance 2", "P", {{1, 0.5, 3204}}, std::nullopt};
    MonitorKit::CoreCluster efficient{"Efficiency", "E", {{2, 0.5, 999}}, std::nullopt};
    sensor.coreClusters = {silent, busy, efficient};
    EXPECT_EQ(values(InspectorDomain::cpu)[1], QStringLiteral("—"));
    EXPECT_EQ(values(InspectorDomain::cpu)[2], QStringLiteral("999 MHz"));
    sensor.coreClusters = {busy};
    EXPECT_EQ(values(InspectorDomain::cpu)[1], QStringLiteral("3.20 GHz"));

    MonitorKit::GPUReading gpu;
    gpu.utilizationPercent = 99.6;
    gpu.rendererPercent = 12.4;
    sensor.gpu = gpu;
    EXPECT_EQ(values(InspectorDomain::gpu), (std::vector<QString>{"100%", "12%", "--", "--"}));
}

TEST(InspectorTableModelTest, MergesRowsAndReportsOnlyChangedCells) {
    InspectorTableModel table({{"a", 100, 120, 0}, {"b", 50, 60, 80}, {"c", 50, 60, 80}});
    QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&table, &QAbstractItemModel::dataChanged);
    auto textCell = [](QString value) {
        InspectorCell cell;
        cell.text = std::move(value);
        return cell;
    };
    auto row = [&](QString key, QString b, QString c) {
        return InspectorRow{key, {textCell(key), textCell(b), textCell(c)}};
    };
    table.setRows({row("x", "1", "1"), row("y", "2", "2"), row("z", "3", "3")});
    EXPECT_EQ(table.lastMerge().inserted, 3);

    // One cell changes: one dataChanged, for that cell only.
    changes.clear();
    table.setRows({row("x", "1", "1"), row("y", "2", "9"), row("z", "3", "3")});
    ASSERT_EQ(changes.count(), 1);
    const auto topLeft = changes.front()[0].value<QModelIndex>();
    const auto bottomRight = changes.front()[1].value<QModelIndex>();
    EXPECT_EQ(std::make_pair(topLeft.row(), topLeft.column()), std::make_pair(1, 2));
    EXPECT_EQ(std::make_pair(bottomRight.row(), bottomRight.column()), std::make_pair(1, 2));

    // Nothing changes: no signal at all.
    changes.clear();
    table.setRows({row("x", "1", "1"), row("y", "2", "9"), row("z", "3", "3")});
    EXPECT_EQ(changes.count(), 0);

    // A row goes, one comes, one moves.
    table.setRows({row("z", "3", "3"), row("w", "4", "4"), row("x", "1", "1")});
    EXPECT_EQ(table.lastMerge().removed, 1);
    EXPECT_EQ(table.lastMerge().inserted, 1);
    EXPECT_EQ(table.lastMerge().moved, 1);
    std::vector<QString> keys;
    for (int r = 0; r < table.rowCount(); ++r) keys.push_back(table.keyAt(r));
    EXPECT_EQ(keys, (std::vector<QString>{"z", "w", "x"}));
    EXPECT_EQ(table.data(table.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("4"));
    // Each row that changed places tells where it was, for the view's slide: z came up
    // two rows, x went down from the top; the new row w did not move.
    EXPECT_EQ(table.moveOffset("z"), 2);
    EXPECT_EQ(table.moveOffset("x"), -2);
    EXPECT_EQ(table.moveOffset("w"), 0);
    EXPECT_TRUE(table.movedRows());
    const int revision = table.moveRevision();
    table.setRows({row("z", "3", "3"), row("w", "4", "4"), row("x", "1", "5")});
    EXPECT_EQ(table.moveOffset("z"), 0) << "a merge without moves clears the offsets";
    EXPECT_FALSE(table.movedRows()) << "and starts no slide";
    EXPECT_EQ(table.moveRevision(), revision + 1);

    // A full reversal of many rows is one relayout, never a reset.
    std::vector<InspectorRow> many, reversed;
    for (int i = 0; i < 60; ++i) many.push_back(row(QString::number(i), "v", "v"));
    table.setRows(many);
    reversed.assign(many.rbegin(), many.rend());
    QPersistentModelIndex tracked = table.index(5, 0);
    table.setRows(reversed);
    EXPECT_TRUE(table.lastMerge().relaidOut);
    EXPECT_EQ(tracked.row(), 54);
    EXPECT_EQ(table.moveOffset("0"), -59) << "a relayout slides its rows too";
    EXPECT_EQ(table.keyAt(0), QStringLiteral("59"));
    EXPECT_EQ(resets.count(), 0);

    // Widths stay within their bounds; the unbounded column takes the room left.
    table.resizeColumn(1, 500);
    EXPECT_EQ(table.columnWidth(1, 1000), 80);
    table.resizeColumn(1, 10);
    EXPECT_EQ(table.columnWidth(1, 1000), 50);
    EXPECT_EQ(table.columnWidth(0, 1000), 1000 - 50 - 60);
    EXPECT_EQ(table.columnWidth(0, 100), 100) << "the unbounded column gives way down to its minimum";
    // A title measured wider than a column's bounds widens it, drag or not; the
    // unbounded column gives up the room.
    table.fitTitle(1, 94.2);
    EXPECT_EQ(table.columnWidth(1, 1000), 95);
    table.resizeColumn(1, 10);
    EXPECT_EQ(table.columnWidth(1, 1000), 95);
    EXPECT_EQ(table.columnWidth(0, 1000), 1000 - 95 - 60);
    table.fitTitle(2, 30);
    EXPECT_EQ(table.columnWidth(2, 1000), 60) << "a short title leaves the column as it was";
}

// A table view lays out and fills every cell it shows again for a move, a relayout or an
// insertion in the middle: a sample that reorders the top rows must reach it as changed
// places only, the places that now hold another row or other figures, and a change of
// the row count only at the end. Whatever the view is told, reading it back by place
// gives the new list.
TEST(InspectorTableModelTest, AReorderReachesTheViewAsChangedPlacesOnly) {
    auto row = [](QString key, QString figure) {
        InspectorCell name, value, action;
        name.text = key;
        value.text = std::move(figure);
        action.text = QStringLiteral("End");
        action.button = true;
        return InspectorRow{std::move(key), {name, value, action}};
    };
    auto rows = [&](std::vector<int> keys, QString figure = "1") {
        std::vector<InspectorRow> out;
        for (int key : keys) out.push_back(row(QString::number(key), figure));
        return out;
    };
    auto range = [](int first, int last) {
        std::vector<int> out;
        for (int i = first; i <= last; ++i) out.push_back(i);
        return out;
    };
    std::vector<int> reversed = range(0, 59);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<int> swapped = range(0, 59);
    std::swap(swapped[3], swapped[40]);
    std::vector<int> cameAtTop = range(0, 58);
    cameAtTop.insert(cameAtTop.begin(), 100);
    struct Case {
        const char* what;
        std::vector<int> before, after;
        std::set<int> changedPlaces;  // the places dataChanged names
        std::pair<int, int> inserted{-1, -1}, removed{-1, -1};
    };
    std::set<int> all;
    for (int i = 0; i < 60; ++i) all.insert(i);
    const std::vector<Case> cases = {
        {"a reversal", range(0, 59), reversed, all},
        {"two rows swap", range(0, 59), swapped, {3, 40}},
        {"a row comes at the top, the last goes", range(0, 59), cameAtTop, all},
        {"the list grows", range(0, 9), range(0, 14), {}, {10, 14}},
        {"the list shrinks from the top", range(0, 14), range(5, 14), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, -1}, {10, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InspectorTableModel table({{"name", 100, 120, 0}, {"figure", 50, 60, 80}, {"action", 50, 60, 80}});
        table.setRows(rows(c.before));
        QSignalSpy changes(&table, &QAbstractItemModel::dataChanged);
        QSignalSpy moves(&table, &QAbstractItemModel::rowsMoved);
        QSignalSpy layouts(&table, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(&table, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&table, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&table, &QAbstractItemModel::rowsRemoved);
        table.setRows(rows(c.after));
        EXPECT_EQ(moves.count() + layouts.count() + resets.count(), 0);
        // A place that holds another row now is told whole: its button cell reads the same
        // title but acts on another row.
        std::set<std::pair<int, int>> cells, expected;
        for (const auto& signal : changes) {
            const auto from = signal[0].value<QModelIndex>(), to = signal[1].value<QModelIndex>();
            for (int r = from.row(); r <= to.row(); ++r)
                for (int column = from.column(); column <= to.column(); ++column) cells.insert({r, column});
        }
        for (int place : c.changedPlaces)
            for (int column = 0; column < 3; ++column) expected.insert({place, column});
        EXPECT_EQ(cells, expected);
        auto span = [](const QSignalSpy& spy) {
            return spy.isEmpty() ? std::pair{-1, -1} : std::pair{spy.front()[1].toInt(), spy.front()[2].toInt()};
        };
        EXPECT_LE(inserts.count(), 1);
        EXPECT_LE(removes.count(), 1);
        EXPECT_EQ(span(inserts), c.inserted);
        EXPECT_EQ(span(removes), c.removed);
        ASSERT_EQ(table.rowCount(), static_cast<int>(c.after.size()));
        for (int r = 0; r < table.rowCount(); ++r) {
            const QString key = QString::number(c.after[static_cast<std::size_t>(r)]);
            // Every cell of a place tells the key of the row now there, the button's too:
            // the row's action and the selection go by it.
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(table.data(table.index(r, column), InspectorTableModel::KeyRole).toString(), key) << r << "," << column;
            EXPECT_EQ(table.data(table.index(r, 0), Qt::DisplayRole).toString(), key);
        }
    }

    // Figures that change in place are told for their cells alone.
    InspectorTableModel table({{"name", 100, 120, 0}, {"figure", 50, 60, 80}, {"action", 50, 60, 80}});
    table.setRows(rows(range(0, 9)));
    QSignalSpy changes(&table, &QAbstractItemModel::dataChanged);
    table.setRows(rows(range(0, 9), "2"));
    ASSERT_EQ(changes.count(), 10);
    for (const auto& signal : changes) {
        EXPECT_EQ(signal[0].value<QModelIndex>().column(), 1);
        EXPECT_EQ(signal[1].value<QModelIndex>().column(), 1);
    }

    // A view reads the cells as it is told, and a row view reads them again only for a new
    // revision: two changed cells apart in one row are each told with the place already
    // holding the new row, and a new revision; an unchanged place keeps its own.
    std::vector<InspectorRow> split = rows(range(0, 9), "2");
    split[4].cells[0].text = QStringLiteral("renamed");
    split[4].cells[2].text = QStringLiteral("Quit");
    std::vector<int> revisions;
    for (int r = 0; r < 10; ++r) revisions.push_back(table.data(table.index(r, 0), InspectorTableModel::RevisionRole).toInt());
    std::vector<std::pair<int, QString>> seen;
    QObject::connect(&table, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int column = from.column(); column <= to.column(); ++column)
            seen.emplace_back(column, table.data(table.index(from.row(), column), Qt::DisplayRole).toString());
        EXPECT_NE(table.data(table.index(from.row(), 0), InspectorTableModel::RevisionRole).toInt(), revisions[4]);
    });
    table.setRows(split);
    EXPECT_EQ(seen, (std::vector<std::pair<int, QString>>{{0, "renamed"}, {2, "Quit"}}));
    for (int r = 0; r < 10; ++r) {
        if (r == 4) continue;
        EXPECT_EQ(table.data(table.index(r, 0), InspectorTableModel::RevisionRole).toInt(), revisions[static_cast<std::size_t>(r)]) << r;
    }
}

TEST(InspectorHardwareTest, LastCpuAndCoreKindsFromFixtures) {
    std::string fields;
    for (int i = 3; i <= 52; ++i) fields += " " + std::to_string(i == 39 ? 7 : i);

    ZelkorTest::TempDir root;
    Platform::SystemRoots roots{root.path() / "proc", root.path() / "sys", root.path() / "etc"};
    EXPECT_TRUE(InspectorHardware::readCoreKinds(roots).empty()) << "one kind of core: no labels";
    std::filesystem::create_directories(roots.sys / "devices/cpu_core");
    std::filesystem::create_directories(roots.sys / "devices/cpu_atom");
    std::ofstream(roots.sys / "devices/cpu_core/cpus") << "0-3\n";
    std::ofstream(roots.sys / "devices/cpu_atom/cpus") << "4-7\n";
    std::filesystem::create_directories(roots.proc / "300");
    std::ofstream(roots.proc / "300/stat") << "300 (x)" << fields << "\n";
    const auto facts = InspectorHardware::probe({300, 301}, true, false, roots);
    EXPECT_EQ(facts.coreKinds.at(2), 'P');
    EXPECT_EQ(facts.coreKinds.at(7), 'E');
    EXPECT_EQ(facts.lastCpu, (std::map<std::int32_t, int>{{300, 7}}));
    EXPECT_FALSE(facts.gpuClients);
}
