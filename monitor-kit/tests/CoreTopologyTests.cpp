/*
 * Checks how processor levels are named, tagged and read from sysctl values. A fake sysctl holding
 * just the listed keys drives the reader through complete, partial and missing answers, and the
 * last test runs the same reader over recorded Linux machines, where LinuxSysctl supplies the
 * values.
 */
#include <gtest/gtest.h>

#include "MonitorFixtures.hpp"
#include "Platform/LinuxSysctl.hpp"
#include "MonitorKit/CPUTopology.hpp"
#include "MonitorKit/CoreTopologyReader.hpp"

using namespace MonitorKit;
using MonitorFixtures::FakeSysctl;

TEST(CoreTopologyTest, TagsAndDisplayNames) {
    // The tag is the upper-cased first character when that is an ASCII letter. A digit, an empty
    // name or a leading UTF-8 byte such as 0xC3 gives "C".
    const std::pair<const char*, const char*> tags[] = {
        {"Performance", "P"},
        {"PERFORMANCE", "P"},
        {"efficiency cores", "E"},
        {"Efficient", "E"},
        {"super", "S"},
        {"2nd", "C"},
        {"", "C"},
        {"\xC3\xA9lan", "C"},
    };
    for (const auto& [name, tag] : tags) EXPECT_EQ(CoreTopology::tag(name), tag) << name;

    CoreTopology::Level unnamed{"", 4};
    EXPECT_EQ(unnamed.displayName(0), "Performance");
    EXPECT_EQ(unnamed.displayName(1), "Efficiency");
    // Unnamed levels past the second are numbered from one, so index 2 reads "Cluster 3". A name
    // of its own wins at any index.
    EXPECT_EQ(unnamed.displayName(2), "Cluster 3");
    EXPECT_EQ(unnamed.displayName(4), "Cluster 5");
    EXPECT_EQ((CoreTopology::Level{"Zen", 2}.displayName(4)), "Zen");
}

TEST(CoreTopologyTest, ReaderFollowsTheKernelFacts) {
    FakeSysctl twoLevels;
    twoLevels.integers = {
        {"hw.nperflevels", 2}, {"hw.perflevel0.logicalcpu", 8}, {"hw.perflevel1.logicalcpu", 4}};
    twoLevels.texts = {{"hw.perflevel0.name", "Performance"}, {"hw.perflevel1.name", "Efficiency"}};
    CoreTopology topology = CoreTopologyReader::current(twoLevels);
    ASSERT_EQ(topology.levels.size(), 2u);
    EXPECT_EQ(topology.levels[0].tag(), "P");
    EXPECT_EQ(topology.levels[1].tag(), "E");
    EXPECT_EQ(topology.totalLogicalCores(), 12);
    EXPECT_TRUE(topology.hasMultipleClusters());
    EXPECT_EQ(CPUTopology::perfLevelNames(twoLevels),
              (std::vector<std::string>{"Performance", "Efficiency"}));

    FakeSysctl gap = twoLevels;  // level 0 unreadable, level 1 keeps its place
    gap.integers.erase("hw.perflevel0.logicalcpu");
    // The remaining level must keep its own name; pairing names with counts after dropping the gap
    // would label these 4 cores "Performance".
    EXPECT_EQ(CoreTopologyReader::current(gap).levels, (std::vector<CoreTopology::Level>{{"Efficiency", 4}}));

    FakeSysctl noCounts;  // the level count reads, so hw.logicalcpu is not consulted
    noCounts.integers = {{"hw.nperflevels", 2}, {"hw.logicalcpu", 10}};
    EXPECT_TRUE(CoreTopologyReader::current(noCounts).levels.empty());

    FakeSysctl uniform;
    uniform.integers = {{"hw.logicalcpu", 10}};
    CoreTopology one = CoreTopologyReader::current(uniform);
    ASSERT_EQ(one.levels.size(), 1u);
    // The single level has no name, so the display name falls back to its position while the tag
    // falls back to "C".
    EXPECT_EQ(one.levels[0].displayName(0), "Performance");
    EXPECT_EQ(one.levels[0].tag(), "C");
    EXPECT_FALSE(one.hasMultipleClusters());
    EXPECT_TRUE(CPUTopology::perfLevelNames(uniform).empty());

    FakeSysctl nothing;
    EXPECT_TRUE(CoreTopologyReader::current(nothing).levels.empty());
    EXPECT_EQ(CoreTopologyReader::current(nothing).totalLogicalCores(), 0);

    // Names and counts are paired up to the shorter list, so the third name is ignored. Counts of
    // zero or below produce no level.
    EXPECT_EQ(CoreTopologyReader::make({"a", "b", "c"}, {1, 2}).levels.size(), 2u);
    EXPECT_EQ(CoreTopologyReader::make({"a", "b"}, {0, -1}).levels.size(), 0u);
}

TEST(CoreTopologyTest, LinuxHybridProcessors) {
    struct Case {
        const char* machine;
        std::vector<CoreTopology::Level> levels;
    };
    const Case cases[] = {
        {"laptop", {{"Performance", 4}, {"Efficiency", 4}}},  // Intel cpu_core / cpu_atom PMUs
        {"arm", {{"Performance", 2}, {"Efficiency", 4}}},     // big.LITTLE by cpu_capacity, largest first
        {"desktop", {{"", 4}}},                               // one kind of core: the one-level fallback
    };
    for (const auto& c : cases) {
        Platform::LinuxSysctl sysctl(MonitorFixtures::roots(c.machine));
        // The reader is the one the fake drove above; on "desktop" it must return the unnamed
        // level, with all 4 cores in it.
        EXPECT_EQ(CoreTopologyReader::current(sysctl).levels, c.levels) << c.machine;
    }
}
