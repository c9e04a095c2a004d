/*
 * Checks the order of process groups over successive snapshots: the first update sorts, and later
 * ones let a group overtake only with a clear enough lead. The snapshot's timestamp decides
 * whether an update is accepted and how far the level of a departed group decays. The results are
 * read back through cpuOrder, cpuLevel and topGroups, and isHeld freezes positions while updates
 * continue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MonitorKit/ProcessRanking.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

ProcessGroup group(std::string id, double cpuFraction, std::uint64_t footprint = 0) {
    ProcessGroup g;
    g.id = id;
    // The id is copied above and moved from only here; the other way round g.id would get a
    // moved-from string.
    g.name = std::move(id);
    g.cpuFraction = cpuFraction;
    g.footprintBytes = footprint;
    return g;
}

SensorSnapshot snapshot(std::chrono::system_clock::time_point at, std::vector<ProcessGroup> groups) {
    SensorSnapshot s;
    s.timestamp = at;
    s.processGroups = std::move(groups);
    return s;
}

std::vector<std::string> ids(const std::vector<ProcessGroup>& groups) {
    std::vector<std::string> result;
    for (const auto& g : groups) result.push_back(g.id);
    return result;
}

const auto t0 = std::chrono::system_clock::time_point{} + 1000s;

}  // namespace

TEST(ProcessRankingTest, FirstUpdateSortsAndDuplicatesAreIgnored) {
    ProcessRanking ranking(1);
    auto first = snapshot(t0, {group("a", 0.30, 1), group("b", 0.10, 3), group("c", 0.20, 2),
                               group("a", 0.99, 9)});  // a second "a": the first wins
    {
        // The ranking keeps what it was given, not the caller's snapshot.
        auto given = first;
        EXPECT_TRUE(ranking.update(given));
        given.processGroups.clear();
    }
    EXPECT_EQ(ranking.cpuOrder(), (std::vector<std::string>{"a", "c", "b"}));
    ASSERT_NE(ranking.group("a"), nullptr);
    EXPECT_EQ(ranking.group("a")->cpuFraction, 0.30);
    EXPECT_EQ(ranking.groupCount(), 3u);
    EXPECT_FALSE(ranking.update(first));  // same timestamp: nothing moves
    EXPECT_EQ(ranking.lastStamp(), t0);
}

TEST(ProcessRankingTest, CpuValuesFromFractionsAndCores) {
    ProcessRanking ranking(8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // On 8 cores, 2.0 is 25 percent, and 12.0 would be 150 and is capped at 100. NaN must become 0
    // in particular, since it compares false with everything and would break a sort.
    ranking.update(snapshot(t0, {group("nan", nan), group("inf", inf), group("zero", 0), group("neg", -1),
                                 group("two", 2.0), group("twelve", 12.0)}));
    const std::vector<std::pair<std::string, double>> expected{
        {"nan", 0}, {"inf", 0}, {"zero", 0}, {"neg", 0}, {"two", 25}, {"twelve", 100}};
    for (const auto& [id, level] : expected) EXPECT_EQ(ranking.cpuLevel(id), level) << id;
    // Zero cores count as one, which keeps the division by the core count defined.
    EXPECT_EQ(ProcessRanking(0).logicalCores(), 1);
}

TEST(ProcessRankingTest, OvertakingNeedsTheMarginAndHoldFreezes) {
    // 100 cores: a cpuFraction of x gives x percent.
    const std::vector<std::pair<double, bool>> cases{{20.0, false}, {20.04, false}, {20.1, true}};
    for (const auto& [challenger, overtakes] : cases) {
        ProcessRanking ranking(100);
        // The leader has to stand first already: the margin protects an existing order, while a
        // first update simply sorts.
        ranking.update(snapshot(t0, {group("leader", 17), group("challenger", 5)}));
        ranking.update(snapshot(t0 + 1s, {group("leader", 17), group("challenger", challenger)}));
        EXPECT_EQ(ranking.cpuOrder().front(), overtakes ? "challenger" : "leader") << challenger;
    }

    ProcessRanking held(100);
    held.update(snapshot(t0, {group("leader", 17), group("challenger", 5)}));
    // The positions freeze but new groups are still taken in: "new" goes to the end in spite of
    // its 95.
    held.isHeld = true;
    held.update(snapshot(t0 + 1s, {group("leader", 17), group("challenger", 90), group("new", 95)}));
    EXPECT_EQ(held.cpuOrder(), (std::vector<std::string>{"leader", "challenger", "new"}));
    held.isHeld = false;
    held.update(snapshot(t0 + 2s, {group("leader", 17), group("challenger", 90), group("new", 95)}));
    EXPECT_EQ(held.cpuOrder().back(), "leader");
}

TEST(ProcessRankingTest, TopGroupsSkipsDepartedGroupsAndHonoursTheLimit) {
    ProcessRanking ranking(1);
    ranking.update(snapshot(t0, {group("a", 0.5, 100 << 20), group("b", 0.2, 300 << 20), group("c", 0.1, 10)}));
    EXPECT_EQ(ids(ranking.topGroups(ProcessSort::memory, 10)), (std::vector<std::string>{"b", "a", "c"}));
    ranking.update(snapshot(t0 + 1s, {group("b", 0.2, 300 << 20), group("c", 0.1, 10)}));
    // "a" lingers in the order while its level decays, but is not listed.
    EXPECT_EQ(ranking.cpuOrder().front(), "a");
    EXPECT_EQ(ids(ranking.topGroups(ProcessSort::cpu, 10)), (std::vector<std::string>{"b", "c"}));
    // The limit applies after departed groups are dropped: "a" still stands first in the order,
    // yet "b" fills the single place.
    EXPECT_EQ(ids(ranking.topGroups(ProcessSort::cpu, 1)), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(ranking.topGroups(ProcessSort::cpu, 0).empty());

    // An older timestamp is accepted; levels do not fall on it.
    const auto level = ranking.cpuLevel("a");
    EXPECT_TRUE(ranking.update(snapshot(t0, {group("b", 0.2), group("c", 0.1)})));
    EXPECT_EQ(ranking.cpuLevel("a"), level);
}

TEST(ProcessRankingTest, StoredSortText) {
    // The match is case-sensitive, so "Memory" falls back to cpu just as an empty text does.
    const std::vector<std::pair<std::string, ProcessSort>> cases{
        {"memory", ProcessSort::memory}, {"cpu", ProcessSort::cpu}, {"", ProcessSort::cpu}, {"Memory", ProcessSort::cpu}};
    for (const auto& [text, sort] : cases) EXPECT_EQ(processSortFromString(text), sort) << text;
}
