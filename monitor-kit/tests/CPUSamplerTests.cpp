/*
 * Checks how processor counters are parsed, turned into usage fractions and grouped into clusters.
 * The usage tests load named steps of one recorded sequence and compare pairs of them, covering
 * the since-boot reading, normal deltas, a changed set of CPUs and counters that run backwards.
 * The cluster tests work on plain vectors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MonitorFixtures.hpp"
#include "Platform/ProcStat.hpp"
#include "MonitorKit/CPUClusterUsage.hpp"
#include "MonitorKit/CPUSampler.hpp"

using namespace MonitorKit;

namespace {

PerCoreTicks ticksOf(const std::string& step) {
    // EXPECT does not stop the helper, so an unreadable fixture is reported by its step name and
    // an empty sample is returned instead of dereferencing nothing.
    auto ticks = CPUSampler::sampleTicks(MonitorFixtures::roots("cpu-sequence/" + step));
    EXPECT_TRUE(ticks) << step;
    return ticks.value_or(PerCoreTicks{});
}

}  // namespace

TEST(CPUSamplerTest, ProcStatFoldsIntoFourBuckets) {
    // user nice system idle iowait irq softirq steal: system takes irq and softirq,
    // idle takes iowait, steal is left out.
    auto ticks = Platform::parseProcessorTicks(
        "cpu  1 2 3 4 5 6 7 8 0 0\n"
        "cpu0 10 20 30 40 50 60 70 80 0 0\n"
        "cpu1 1 2 3 4\n"
        "cpu(x) 1 2 3 4\n"
        "cpu2 1 2 three 4\n"
        "cpu3 1 2 3\n"
        "cpu7 18446744073709551615 0 0 1\n"
        "intr 1 2 3\n");
    // The fields run index, user, system, nice, idle, so cpu0 becomes 10, 160, 20, 90. Four
    // counters are enough, as cpu1 shows. The total line, the malformed name, the non-numeric
    // field and the line with three counters are dropped, and cpu7 keeps its real index.
    const std::vector<Platform::ProcessorTicks> expected = {
        {0, 10, 30 + 60 + 70, 20, 40 + 50},
        {1, 1, 3, 2, 4},
        {7, 18446744073709551615ull, 0, 0, 1},
    };
    EXPECT_EQ(ticks, expected);
    EXPECT_EQ(Platform::parseBootTime("cpu 1 2 3 4\nbtime 1700000000\n"), 1700000000);
    EXPECT_FALSE(Platform::parseBootTime("btime soon\n"));
    EXPECT_FALSE(CPUSampler::sampleTicks(MonitorFixtures::roots("arm")));  // no /proc/stat
}

TEST(CPUSamplerTest, SinceBootThenSinceThePreviousSample) {
    PerCoreTicks boot = ticksOf("boot");
    auto first = CPUSampler::usage(std::nullopt, boot);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->coreCount, 4);
    EXPECT_EQ(first->perCoreUsage, (std::vector<double>{0.2, 0.4, 0.0, 0.15}));
    EXPECT_DOUBLE_EQ(first->overallUsage, (0.2 + 0.4 + 0.0 + 0.15) / 4);  // plain mean since boot

    auto second = CPUSampler::usage(boot, ticksOf("later"));
    ASSERT_TRUE(second);
    // cpu0: busy 70 of 100; cpu1 did not move; cpu2: 100 of 100; cpu3: 20 of 70.
    EXPECT_DOUBLE_EQ(second->perCoreUsage[0], 0.7);
    // No ticks elapsed on this core, which must read as 0 and not as 0/0.
    EXPECT_EQ(second->perCoreUsage[1], 0.0);
    EXPECT_DOUBLE_EQ(second->perCoreUsage[2], 1.0);
    EXPECT_DOUBLE_EQ(second->perCoreUsage[3], 20.0 / 70.0);
    // Busy ticks are 70 + 0 + 100 + 20 = 190 and elapsed ticks 100 + 0 + 100 + 70 = 270. The plain
    // mean of the four fractions would be about 0.50 instead of 0.70.
    EXPECT_DOUBLE_EQ(second->overallUsage, 190.0 / 270.0);  // weighted by elapsed ticks
}

TEST(CPUSamplerTest, IncomparableOrBackwardSamples) {
    PerCoreTicks later = ticksOf("later");
    struct Case {
        const char* name;
        PerCoreTicks previous;
        PerCoreTicks current;
    };
    // The last case has equal core counts, so comparing sizes alone would not notice that the CPUs
    // differ.
    const Case sinceBootCases[] = {
        {"a CPU went offline", later, ticksOf("offline")},
        {"a CPU came back", ticksOf("offline"), ticksOf("replugged")},
        {"same count, other CPUs", later, ticksOf("replugged")},
    };
    for (const auto& c : sinceBootCases) {
        auto sinceBoot = CPUSampler::usage(std::nullopt, c.current);
        EXPECT_EQ(CPUSampler::usage(c.previous, c.current), sinceBoot) << c.name;
    }

    // cpu3's idle went down (iowait can): that core falls back to since boot, the
    // others keep their deltas, and nothing leaves 0…1.
    auto backwards = CPUSampler::usage(later, ticksOf("backwards"));
    ASSERT_TRUE(backwards);
    EXPECT_DOUBLE_EQ(backwards->perCoreUsage[0], 70.0 / 100.0);
    EXPECT_DOUBLE_EQ(backwards->perCoreUsage[2], 20.0 / 120.0);
    EXPECT_DOUBLE_EQ(backwards->perCoreUsage[3], 170.0 / 1060.0);
    double mean = 0;
    for (double value : backwards->perCoreUsage) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
        mean += value / 4;
    }
    // Once one core has fallen back to since boot, the tick spans no longer match, so the overall
    // value is the plain mean and not the weighted one.
    EXPECT_DOUBLE_EQ(backwards->overallUsage, mean);

    // An empty current sample gives no usage at all, while a core whose counters are all zero
    // reads 0.
    EXPECT_FALSE(CPUSampler::usage(later, PerCoreTicks{}));
    PerCoreTicks idleCore{{{0, 0, 0, 0, 0}}};
    EXPECT_EQ(CPUSampler::usage(std::nullopt, idleCore)->perCoreUsage, std::vector<double>{0.0});
}

TEST(CPUClusterUsageTest, GroupsWhenTheCountsFit) {
    const std::vector<double> cores = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    auto grouped = CPUClusterUsage::make(cores, {4, 4});
    ASSERT_TRUE(grouped.perCluster);
    // The counts slice the cores in order: 0.1 to 0.4 average 0.25, and 0.5 to 0.8 average 0.65.
    EXPECT_DOUBLE_EQ((*grouped.perCluster)[0], 0.25);
    EXPECT_DOUBLE_EQ((*grouped.perCluster)[1], 0.65);
    EXPECT_EQ(grouped.perCore, cores);

    // {4, 3} covers only seven of the eight cores. {-1, 9} and {9, -1} do add up to eight, so
    // negative counts need their own refusal. The per-core values survive in each case.
    for (const auto& counts : std::vector<std::vector<int>>{{4, 3}, {}, {-1, 9}, {9, -1}}) {
        auto result = CPUClusterUsage::make(cores, counts);
        EXPECT_FALSE(result.perCluster);
        EXPECT_EQ(result.perCore, cores);
    }
    // Zero cores match a count of zero, yet no cores still means no grouping.
    EXPECT_FALSE(CPUClusterUsage::make({}, {0}).perCluster);
    auto withEmpty = CPUClusterUsage::make(cores, {0, 8});
    ASSERT_TRUE(withEmpty.perCluster);
    EXPECT_TRUE(std::isnan((*withEmpty.perCluster)[0]));
    // The empty cluster's mean is NaN, which is unequal to itself, so the comparison has to treat
    // two NaN means as equal.
    EXPECT_EQ(withEmpty, CPUClusterUsage::make(cores, {0, 8}));
    EXPECT_EQ(CPUClusterUsage::ungrouped(cores), (CPUClusterUsage{std::nullopt, cores}));
}
