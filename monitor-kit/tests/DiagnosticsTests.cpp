/*
 * Builds diagnostic rows from an optional snapshot plus fixed machine facts, then checks how
 * chosen rows are printed as a text report. The rows are addressed by position: 0 to 3 come from
 * the facts alone, 4 to 8 need a snapshot, so a change of order in the collector breaks these
 * tests. A reading holds either a text or the reason it is unavailable, and both forms are
 * followed through to the report.
 */
#include <gtest/gtest.h>

#include "MonitorKit/ChipFrequency.hpp"
#include "MonitorKit/DiagnosticsCollector.hpp"
#include "MonitorKit/DiagnosticsReport.hpp"

using namespace MonitorKit;

namespace {

// The byte count is 16 × 1024³, which row 3 shows as "16 GB". The model goes through the frequency
// lookup, so passing an unknown one turns row 2 into a reason.
DiagnosticsCollector::Facts factsOf(std::string model) {
    return {12, CoreTopology{{{"Performance", 8}, {"Efficiency", 4}}}, std::move(model), 17179869184ull};
}

SystemSnapshot snapshotWith(Reading<CPUSnapshot> cpu) {
    SystemSnapshot snapshot;
    snapshot.cpu = std::move(cpu);
    // The total stays 0 while the last figure is 1536 × 1024 × 1024 bytes, so the memory row has
    // to survive a division by a zero total.
    snapshot.memory = MemorySnapshot{0, 0, 0, 0, 0, 0, 1536ull * 1024 * 1024};
    snapshot.network = NetworkSnapshot{
        {{"en0", InterfaceFamily::wifi, 1, 1, 1, 1}, {"utun3", InterfaceFamily::other, 1, 1, 1, 1}},
        PathStatus::satisfied(InterfaceFamily::other)};
    return snapshot;
}

}  // namespace

TEST(ChipFrequencyTest, LookupIsExact) {
    EXPECT_EQ(ChipFrequency::lookup("Mac14,2"), (ChipFrequency{"M2", 3.49, 2.42}));
    EXPECT_EQ(ChipFrequency::lookup("Mac16,5"), (ChipFrequency{"M4 Max", 4.51, 2.96}));
    EXPECT_EQ(ChipFrequency::lookup("RealityDevice14,1")->chipName, "M2");
    // Near misses in case, trailing blank and length: no trimming, folding or prefix match may
    // find an entry.
    for (const char* unknown : {"mac14,2", "Mac14,2 ", "Mac14", "", "MacBookPro16,1", "Mac99,1", "x86_64"})
        EXPECT_FALSE(ChipFrequency::lookup(unknown)) << unknown;
    EXPECT_EQ(ChipFrequency::formatGHz(3.5), "3.50 GHz");
    EXPECT_EQ(ChipFrequency::formatGHz(4.005),
              "4.00 GHz");  // 4.005 is stored just below, as printf rounds it
}

TEST(DiagnosticsCollectorTest, WithoutASnapshot) {
    auto items = DiagnosticsCollector::collect(std::nullopt, factsOf("Mac14,2"));
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0].reading, Reading<std::string>("12"));
    EXPECT_EQ(items[1].reading, Reading<std::string>("8 Performance + 4 Efficiency"));
    EXPECT_EQ(items[2].reading, Reading<std::string>("M2: 3.49 GHz P / 2.42 GHz E"));
    EXPECT_EQ(items[3].reading, Reading<std::string>("16 GB"));
    // Each snapshot row gives the same reason, but the advice hangs on row 4 alone.
    for (std::size_t i = 4; i < 9; ++i) {
        EXPECT_EQ(items[i].reading.reason(), "not sampled yet") << items[i].id;
        EXPECT_EQ(items[i].hint.has_value(), i == 4) << items[i].id;
    }
    EXPECT_EQ(items[4].hint, "Open the dashboard once.");

    // The reason quotes the model when there is one and uses separate words when it is empty.
    EXPECT_EQ(DiagnosticsCollector::collect(std::nullopt, factsOf("x86_64"))[2].reading.reason(),
              BaseKit::Sentence("no entry for %1", {"x86_64"}));
    EXPECT_EQ(DiagnosticsCollector::collect(std::nullopt, factsOf(""))[2].reading.reason(),
              "no entry for an unknown model");
}

TEST(DiagnosticsCollectorTest, FromASnapshot) {
    auto items =
        DiagnosticsCollector::collect(snapshotWith(CPUSnapshot{0.25, {0.1234, 0.5}, 2}), factsOf("Mac14,2"));
    EXPECT_EQ(items[4].reading, Reading<std::string>("25.0%"));
    EXPECT_TRUE(items[4].hint);
    // Fractions become percentages with one decimal, joined by a blank: 0.1234 gives 12.3%.
    EXPECT_EQ(items[5].reading, Reading<std::string>("12.3% 50.0%"));
    EXPECT_EQ(items[6].reading, Reading<std::string>("1.5 GB of 0 bytes (0.0%)"));  // total 0 gives 0 %
    EXPECT_EQ(items[7].reading, Reading<std::string>("Online"));
    EXPECT_EQ(items[8].reading, Reading<std::string>("en0, utun3"));

    auto failed = DiagnosticsCollector::collect(
        snapshotWith(Reading<CPUSnapshot>::unavailable("host_processor_info failed")), factsOf("Mac14,2"));
    // One failed CPU reading feeds two rows, and both must carry its reason unchanged.
    EXPECT_EQ(failed[4].reading.reason(), "host_processor_info failed");
    EXPECT_EQ(failed[5].reading.reason(), "host_processor_info failed");

    // An empty core list is still an available reading with an empty text. The report then ends in
    // "cpu.perCore: ", 13 characters with the final blank, so trimming the text would break this.
    auto emptyCores = DiagnosticsCollector::collect(snapshotWith(CPUSnapshot{0, {}, 0}), factsOf(""));
    DiagnosticsReport report{{}, "Linux", "", {}, {emptyCores[5]}};
    EXPECT_NE(report.text().find("\ncpu.perCore: "), std::string::npos);
    EXPECT_EQ(report.text().substr(report.text().size() - 13), "cpu.perCore: ");
}

TEST(DiagnosticsReportTest, Text) {
    auto items = DiagnosticsCollector::collect(
        snapshotWith(Reading<CPUSnapshot>::unavailable("host_processor_info failed")), factsOf("Mac14,2"));
    // The extra 750 ms are cut off, not rounded up: the expected time ends in :07. Rows print in
    // the order given here, 0, 4, 2.
    DiagnosticsReport report{std::chrono::system_clock::time_point(std::chrono::seconds(1740819907)) +
                                 std::chrono::milliseconds(750),
                             "Debian GNU/Linux 12 (bookworm)",
                             "",
                             CoreTopology{},
                             {items[0], items[4], items[2]}};
    EXPECT_EQ(report.text(),
              "platform: Debian GNU/Linux 12 (bookworm)\n"
              "model: <unknown>\n"
              "clusters: unknown\n"
              "generated: 2025-03-01T09:05:07Z\n"
              "\n"
              "cpu.logicalCores: 12\n"
              "cpu.overallUsage: unavailable \u2014 host_processor_info failed (hint: The first sample after "
              "launch is a "
              "cumulative figure since boot; wait for the second.)\n"
              "cpu.ratedFrequency: M2: 3.49 GHz P / 2.42 GHz E");

    // Unnamed clusters get their names by position, and from the third on by a number counted from
    // 1. With no rows, the text stops after the newline of the "generated" line, without the blank
    // separator.
    DiagnosticsReport empty{{}, "p", "Mac14,2", CoreTopology{{{"", 6}, {"", 2}, {"", 2}}}, {}};
    EXPECT_EQ(empty.text(),
              "platform: p\nmodel: Mac14,2\nclusters: 6 Performance + 2 Efficiency + 2 Cluster 3\n"
              "generated: 1970-01-01T00:00:00Z\n");
}

TEST(DiagnosticsCollectorTest, MemoryByteCounts) {
    // Units step by 1024. 1536 bytes are 1.5 KB and show as "2 KB", whereas MB and GB keep
    // decimals without trailing zeros. One byte below 1 GB rounds to 1024 MB and so must move up
    // to "1 GB".
    const std::pair<std::uint64_t, const char*> table[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1024 * 1024, "1 MB"},
        {1572864, "1.5 MB"},
        {1073741824, "1 GB"},
        {1288490189, "1.2 GB"},
        {25275731968ull, "23.54 GB"},
        {1024ull * 1024 * 1024 - 1, "1 GB"},
        {1099511627776ull * 3, "3 TB"},
    };
    for (const auto& [bytes, text] : table)
        EXPECT_EQ(DiagnosticsCollector::memoryByteCount(bytes), text) << bytes;
}
