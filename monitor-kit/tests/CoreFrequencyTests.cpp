/*
 * Checks the path from raw frequency tables and residency counters to per-cluster readings. Tables
 * are parsed and selected by entry count, state and channel names are parsed, and residencies then
 * weight the table's frequencies into one figure per core. The later tests group cores into
 * clusters, average them and format the result. Inputs are built in memory by small helpers, so no
 * hardware is read.
 */
#include <gtest/gtest.h>

#include "MonitorKit/CoreFrequencyMath.hpp"
#include "MonitorKit/CoreFrequencyTable.hpp"
#include "MonitorKit/PerformanceState.hpp"

using namespace MonitorKit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One 8-byte table entry: a little-endian 32-bit frequency and 4 unused bytes.
void entry(Bytes& blob, std::uint32_t value) {
    // The lowest byte goes first: 600000 is 0x000927C0 and is stored as C0 27 09 00. The filler is
    // nonzero, so a parser that took it for data would give wrong values.
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    for (int i = 0; i < 4; ++i) blob.push_back(0xEE);
}

Bytes table(std::initializer_list<std::uint32_t> values) {
    Bytes blob;
    for (auto v : values) entry(blob, v);
    return blob;
}

TEST(CoreFrequencyTable, Parse) {
    // The scale is settled for each entry: 600000 is taken as kHz and 3228000000 as Hz, and both
    // come out in MHz within one table.
    EXPECT_EQ(CoreFrequencyTable::parse(table({600000, 3228000000u})), (std::vector<double>{600, 3228}));
    // Neither 12 nor 7 bytes divide into whole 8-byte entries, and an empty blob gives no table
    // instead of an empty one.
    EXPECT_FALSE(CoreFrequencyTable::parse(Bytes(12, 0)));
    EXPECT_FALSE(CoreFrequencyTable::parse(Bytes(7, 0)));
    EXPECT_FALSE(CoreFrequencyTable::parse(Bytes{}));
    // These two values fall outside the accepted range, whose inclusion of 200000 and 8000000 is
    // checked at the end of this test.
    EXPECT_FALSE(CoreFrequencyTable::parse(table({150000})));
    EXPECT_FALSE(CoreFrequencyTable::parse(table({8000001})));
    // A falling frequency rejects the whole table, while equal neighbours, as in the next check,
    // are allowed.
    EXPECT_FALSE(CoreFrequencyTable::parse(table({2400000, 1800000})));
    EXPECT_EQ(CoreFrequencyTable::parse(table({1200000, 1200000})), (std::vector<double>{1200, 1200}));
    EXPECT_EQ(CoreFrequencyTable::parse(table({200000, 8000000})), (std::vector<double>{200, 8000}));
}

TEST(CoreFrequencyTable, SelectPrefersSramThenNameOrder) {
    // Ten rising entries in steps of 100 MHz; the base alone tells the candidates apart, since the
    // checks look at the first entry.
    auto ten = [](std::uint32_t base) {
        Bytes blob;
        for (std::uint32_t i = 0; i < 10; ++i) entry(blob, base + i * 100000);
        return blob;
    };
    std::vector<CoreFrequencyTable::Candidate> candidates{
        {"voltage-states5", ten(600000)}, {"voltage-states5-sram", ten(700000)}, {"voltage-states1-sram", ten(800000)}};
    // All three tables have ten entries. The -sram names beat the plain one, and of those
    // "voltage-states1-sram" sorts first, giving 800 although it is last in the list.
    EXPECT_EQ(CoreFrequencyTable::select(candidates, 10)->front(), 800);
    EXPECT_FALSE(CoreFrequencyTable::select(candidates, 9));
    std::vector<CoreFrequencyTable::Candidate> byName{{"voltage-states2-sram", ten(600000)},
                                                      {"voltage-states10-sram", ten(900000)}};
    EXPECT_EQ(CoreFrequencyTable::select(byName, 10)->front(), 900) << "plain string order, not numeric";
    std::vector<CoreFrequencyTable::Candidate> noSram{{"voltage-states9", ten(600000)}, {"broken", Bytes(5, 0)}};
    // With no -sram name the plain table serves. "broken" sorts earlier, but its 5 bytes do not
    // parse, so it is passed over.
    EXPECT_EQ(CoreFrequencyTable::select(noSram, 10)->front(), 600);
}

TEST(PerformanceState, Parse) {
    struct Case {
        const char* name;
        PerformanceState expected;
    };
    // Case is ignored and text after the digits is dropped, so "v12x" is state 12. A name that is
    // not an idle word still counts as active, but without an index when it has no digits or its
    // number is too large.
    for (const Case& c : {Case{"idle", PerformanceState::inactive()}, Case{"Off", PerformanceState::inactive()},
                          Case{"DOWN", PerformanceState::inactive()}, Case{"v12x", PerformanceState::active(12)},
                          Case{"V0", PerformanceState::active(0)}, Case{"RUN", PerformanceState::active()},
                          Case{"V", PerformanceState::active()}, Case{"", PerformanceState::active()},
                          Case{"V99999999999999999999", PerformanceState::active()}}) {
        EXPECT_EQ(PerformanceState::parse(c.name), c.expected) << c.name;
    }
}

TEST(CoreFrequencyMath, ParseChannel) {
    EXPECT_EQ(CoreFrequencyMath::parseChannel("PCPU3"), std::make_pair(std::string("P"), 3));
    EXPECT_EQ(CoreFrequencyMath::parseChannel("ECPU0"), std::make_pair(std::string("E"), 0));
    // In turn: no prefix, no number, text after the number, a dash in the prefix, and a number
    // beyond int.
    for (const char* bad : {"CPU3", "PCPU", "PCPU3a", "P-CPU3", "PCPU99999999999"}) {
        EXPECT_FALSE(CoreFrequencyMath::parseChannel(bad)) << bad;
    }
}

TEST(CoreFrequencyMath, Reading) {
    const std::optional<std::vector<double>> t{{600, 1200, 2400}};
    auto r = CoreFrequencyMath::reading(0, {"IDLE", "V0", "V2"}, {50, 25, 25}, t);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->activeFraction, 0.5);
    // Of 100 units 50 are idle, so half is active. The digit in the state name picks the table
    // entry, not the position in the list: V0 is 600 and V2 is 2400, and equal weights give (600 +
    // 2400) / 2 = 1500.
    EXPECT_DOUBLE_EQ(*r->frequencyMHz, 1500);
    // The negative residency adds nothing to the total, so 10 of 10 units are active; summed as it
    // stands, the total would be 0.
    EXPECT_DOUBLE_EQ(CoreFrequencyMath::reading(0, {"IDLE", "V0"}, {-10, 10}, t)->activeFraction, 1.0);
    // Zero total time and lists of different lengths both give no reading, as opposed to a reading
    // of zero.
    EXPECT_FALSE(CoreFrequencyMath::reading(0, {"IDLE", "V0"}, {0, 0}, t));
    EXPECT_FALSE(CoreFrequencyMath::reading(0, {"IDLE", "V0"}, {1}, t));
    // State 9 lies past the five entries: the active fraction still holds, only the frequency is
    // left out.
    auto outOfTable = CoreFrequencyMath::reading(0, {"V9"}, {10}, std::vector<double>{1, 2, 3, 4, 5});
    ASSERT_TRUE(outOfTable);
    EXPECT_EQ(outOfTable->activeFraction, 1.0);
    EXPECT_FALSE(outOfTable->frequencyMHz);
    auto huge = CoreFrequencyMath::reading(0, {"V0", "V1"}, {INT64_MAX, INT64_MAX}, t);
    ASSERT_TRUE(huge) << "sums beyond the integer range must not overflow";
    // Equal weights on V0 and V1 give (600 + 1200) / 2 = 900.
    EXPECT_DOUBLE_EQ(*huge->frequencyMHz, 900);
}

std::vector<RawCoreResidency> channels(const std::string& prefix, std::initializer_list<int> cores,
                                       std::vector<std::int64_t> residencies = {50, 50}) {
    std::vector<RawCoreResidency> list;
    // Each core gets one idle and one active state; with the default residencies it is half active
    // in state V1.
    for (int core : cores) list.push_back({prefix + "CPU" + std::to_string(core), {"IDLE", "V1"}, residencies});
    return list;
}

TEST(CoreFrequencyMath, ClustersOrderNamesAndTags) {
    auto input = channels("E", {0, 1, 2, 3});
    auto performance = channels("P", {2, 0, 1});
    input.insert(input.end(), performance.begin(), performance.end());
    int lookups = 0;
    // The count asked for is that of the active states, 1 here because IDLE is left out. The
    // answer depends on the call number, which lets the rated maximum show which table a cluster
    // received.
    auto tables = [&](int count) -> std::optional<std::vector<double>> {
        ++lookups;
        EXPECT_EQ(count, 1);
        return lookups == 1 ? std::vector<double>{600, 2064} : std::vector<double>{600, 3228};
    };
    auto clusters = CoreFrequencyMath::clusters(input, tables, {});
    EXPECT_EQ(lookups, 2) << "one table lookup per prefix";
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].name, "Performance");
    EXPECT_EQ(clusters[0].tag, "P");
    EXPECT_EQ(clusters[0].ratedMaxMHz, 3228);
    // The P cores went in as 2, 0, 1 and must come out sorted by index; the P cluster also
    // precedes E although E was added first.
    EXPECT_EQ(clusters[0].cores[0].index, 0);
    EXPECT_EQ(clusters[0].cores[2].index, 2);
    EXPECT_EQ(clusters[1].name, "Efficiency");

    // The counter must restart, because the lambda gives its first table only on call 1.
    lookups = 0;
    auto named = CoreFrequencyMath::clusters(input, tables, {"Fast", "slow"});
    EXPECT_EQ(named[0].name, "Fast");
    // The tag comes from the supplied name, not from the channel prefix: "slow" gives an
    // upper-case S.
    EXPECT_EQ(named[1].tag, "S");
}

TEST(CoreFrequencyMath, ClustersWithoutTablesAndEmptyGroups) {
    auto input = channels("E", {0});
    auto broken = channels("P", {0}, {1});  // mismatched lengths: no reading
    auto other = channels("M", {0});
    input.insert(input.end(), broken.begin(), broken.end());
    input.insert(input.end(), other.begin(), other.end());
    // This name does not parse as a channel, so the entry is skipped without disturbing the other
    // groups.
    input.push_back({"garbage", {"V0"}, {1}});
    auto none = [](int) -> std::optional<std::vector<double>> { return std::nullopt; };
    auto clusters = CoreFrequencyMath::clusters(input, none, {"A", "B", "C"});
    ASSERT_EQ(clusters.size(), 2u) << "the P group yields no cluster";
    // Order P, M, E: the names come by position, counting the empty P group.
    EXPECT_EQ(clusters[0].name, "B");
    EXPECT_EQ(clusters[1].name, "C");
    // Without a table a cluster is still reported, only without its rated maximum.
    EXPECT_FALSE(clusters[0].ratedMaxMHz);
    EXPECT_TRUE(CoreFrequencyMath::clusters({}, none, {}).empty());
}

TEST(CoreCluster, AveragesAndPeak) {
    // Core 1 has no frequency: it still counts in the average, (0.2 + 0.6 + 0.4) / 3 = 0.4, but is
    // passed over for the peak.
    CoreCluster cluster{"P", "P", {{0, 0.2, 2100}, {1, 0.6, std::nullopt}, {2, 0.4, 3000}}, std::nullopt};
    EXPECT_NEAR(cluster.averageActive(), 0.4, 1e-12);
    EXPECT_EQ(cluster.peakMHz(), 3000);
    // An empty cluster averages to 0 instead of dividing by its zero core count.
    EXPECT_EQ(CoreCluster{}.averageActive(), 0);
    EXPECT_FALSE(CoreCluster{}.peakMHz());
}

TEST(CoreFrequencyFormat, Frequency) {
    EXPECT_EQ(CoreFrequencyFormat::frequency(3504), "3.50 GHz");
    EXPECT_EQ(CoreFrequencyFormat::frequency(1000), "1.00 GHz");
    EXPECT_EQ(CoreFrequencyFormat::frequency(972), "972 MHz");
    // The unit is chosen before rounding: 999.6 is below 1000 and stays in MHz, then rounds up to
    // 1000.
    EXPECT_EQ(CoreFrequencyFormat::frequency(999.6), "1000 MHz");
}

}  // namespace
