#include <gtest/gtest.h>

#include "MonitorFixtures.hpp"
#include "Platform/MemInfo.hpp"
#include "MonitorKit/MemorySampler.hpp"

using namespace MonitorKit;

TEST(MemorySamplerTest, MeminfoMapsOntoPageCounts) {
    auto snapshot = MemorySampler::sample(MonitorFixtures::roots("laptop"), 42);
    ASSERT_TRUE(snapshot);
    const std::uint64_t kB = 1024;
    EXPECT_EQ(snapshot->total, 42u);  // the machine's total, not derived from page counts
    EXPECT_EQ(snapshot->free, 8192000 * kB);
    EXPECT_EQ(snapshot->active, (7000000 + 1144000) * kB);    // anonymous pages, active or not
    EXPECT_EQ(snapshot->inactive, (5288000 + 5000000) * kB);  // the page cache
    // Unevictable + SUnreclaim + KernelStack + PageTables
    EXPECT_EQ(snapshot->wired, (102400 + 204800 + 20480 + 81920) * kB);
    // Zswap pool plus the RAM of zram0
    EXPECT_EQ(snapshot->compressed, 51200 * kB + 1048576);
    // The page cache is not "used": 8144000 kB of anonymous pages plus kernel and compressed memory.
    EXPECT_EQ(snapshot->used, (8144000 + 409600 + 51200) * kB + 1048576);
}

TEST(MemorySamplerTest, MissingInputsGiveNoSection) {
    Platform::VmStatistics stats{1, 2, 3, 4, 5};
    EXPECT_EQ(MemorySampler::make(stats, 4096, 100)->used, (2 + 4 + 5) * 4096u);
    EXPECT_FALSE(MemorySampler::make(stats, std::nullopt, 100));  // page size unknown: not a section of zeros
    EXPECT_FALSE(MemorySampler::make(stats, 0, 100));
    EXPECT_FALSE(MemorySampler::make(std::nullopt, 4096, 100));
    EXPECT_FALSE(MemorySampler::sample(MonitorFixtures::roots("arm"), 100));  // no meminfo

    auto fields =
        Platform::parseMemInfo("MemFree: 4 kB\nActive(anon): 8 kB\nInactive(anon): 8 kB\n"
                               "Active(file): 8 kB\nHugePages_Total: 3\nBroken\nOdd: 5 MB\n");
    EXPECT_EQ(fields.at("MemFree"), 4096u);
    EXPECT_EQ(fields.at("HugePages_Total"), 3u);
    EXPECT_EQ(fields.count("Odd"), 0u);
    EXPECT_FALSE(Platform::makeVmStatistics(fields, 0, 4096));  // Inactive(file) missing
}
