#include <gtest/gtest.h>

#include <map>
#include <string>

#include "MonitorFixtures.hpp"
#include "MonitorKit/MemorySampler.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MemInfo.hpp"

using namespace MonitorKit;

namespace {

std::uint64_t bytes(const std::map<std::string, std::uint64_t, std::less<>>& fields, const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? 0 : it->second;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

// "Used" is free(1)'s used on every kind of machine, its parts add up to it, and
// "can be freed" is the page cache that needs neither writing nor unmapping: a desktop,
// a server whose slab is large (mostly reclaimable dentries), a VM whose unreclaimable
// slab is larger than its applications (with a zram device).
TEST(MemorySamplerTest, UsedIsWhatTheKernelCannotHandOut) {
    struct Case {
        const char* machine;
        std::uint64_t zramBytes;
    };
    const std::uint64_t page = *Platform::pageSize();
    for (const Case& c :
         {Case{"mem-desktop", 0}, Case{"mem-server", 0}, Case{"mem-vm", 52428800}, Case{"laptop", 1048576}}) {
        SCOPED_TRACE(c.machine);
        const auto roots = MonitorFixtures::roots(c.machine);
        const auto fields = Platform::parseMemInfo(*Platform::readFile(roots.proc / "meminfo"));
        auto snapshot = MemorySampler::sample(roots, bytes(fields, "MemTotal"));
        ASSERT_TRUE(snapshot);
        EXPECT_LT(distance(snapshot->used, bytes(fields, "MemTotal") - bytes(fields, "MemAvailable")), page);
        EXPECT_EQ(snapshot->active + snapshot->wired + snapshot->compressed, snapshot->used);
        EXPECT_LT(distance(snapshot->compressed, bytes(fields, "Zswap") + c.zramBytes), page);
        EXPECT_LT(distance(snapshot->active, bytes(fields, "Active(anon)") + bytes(fields, "Inactive(anon)")),
                  page);
        // Kernel memory no process owns is inside "used", however the kernel files it.
        EXPECT_GE(snapshot->wired + page,
                  bytes(fields, "SUnreclaim") + bytes(fields, "KernelStack") + bytes(fields, "PageTables"));
        const std::uint64_t clean = bytes(fields, "Active(file)") + bytes(fields, "Inactive(file)") -
                                    bytes(fields, "Dirty") - bytes(fields, "Writeback") -
                                    bytes(fields, "Mapped");
        EXPECT_LT(distance(snapshot->inactive, clean), page);
        EXPECT_EQ(snapshot->free, bytes(fields, "MemFree") / page * page);
        EXPECT_NEAR(snapshot->usedFraction(),
                    1.0 - double(bytes(fields, "MemAvailable")) / double(bytes(fields, "MemTotal")), 1e-6);
    }
}

// Figures the kernel gives out of step with each other never make a part larger than
// "used" or a negative cache; an old kernel without MemAvailable counts its caches free.
TEST(MemorySamplerTest, PartsStayInsideUsedOnOddFigures) {
    const std::string lists =
        "MemFree: 1000 kB\nActive(anon): 3000 kB\nInactive(anon): 1000 kB\n"
        "Active(file): 2000 kB\nInactive(file): 1000 kB\n";
    struct Case {
        std::string extra;
        std::uint64_t zramKiB;
        Platform::VmStatistics expected;  // in 1 KiB pages
    };
    const Case cases[] = {
        {"MemTotal: 10000 kB\nMemAvailable: 4000 kB\n", 0, {1000, 4000, 3000, 2000, 0}},
        // anonymous and compressed memory beyond "used": cut down, compressed first
        {"MemTotal: 10000 kB\nMemAvailable: 7000 kB\n", 0, {1000, 3000, 3000, 0, 0}},
        {"MemTotal: 10000 kB\nMemAvailable: 7000 kB\nZswap: 1000 kB\n", 5000, {1000, 0, 3000, 0, 3000}},
        // more available than there is: nothing used, not a wrapped-around figure
        {"MemTotal: 10000 kB\nMemAvailable: 20000 kB\n", 0, {1000, 0, 3000, 0, 0}},
        // dirty, under writeback and mapped pages beyond the cache: nothing can be freed
        {"MemTotal: 10000 kB\nMemAvailable: 4000 kB\nDirty: 1000 kB\nWriteback: 1000 kB\nMapped: 1500 kB\n",
         0,
         {1000, 4000, 0, 2000, 0}},
        {"MemTotal: 10000 kB\nMemAvailable: 4000 kB\nDirty: 500 kB\nMapped: 1000 kB\n",
         0,
         {1000, 4000, 1500, 2000, 0}},
        // no MemAvailable: free plus buffers, page cache and reclaimable slab
        {"MemTotal: 10000 kB\nBuffers: 500 kB\nCached: 3000 kB\nSReclaimable: 500 kB\n",
         0,
         {1000, 4000, 3000, 1000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(Platform::parseVmStatistics(lists + c.extra, c.zramKiB * 1024, 1024), c.expected);
    }
    EXPECT_FALSE(Platform::parseVmStatistics(lists, 0, 1024)) << "without MemTotal nothing is known";
}

TEST(MemorySamplerTest, MissingInputsGiveNoSection) {
    Platform::VmStatistics stats{1, 2, 3, 4, 5};
    EXPECT_EQ(MemorySampler::make(stats, 4096, 100)->used, (2 + 4 + 5) * 4096u);
    EXPECT_FALSE(MemorySampler::make(stats, std::nullopt, 100));  // page size unknown: not a section of zeros
    EXPECT_FALSE(MemorySampler::make(stats, 0, 100));
    EXPECT_FALSE(MemorySampler::make(std::nullopt, 4096, 100));
    EXPECT_FALSE(MemorySampler::sample(MonitorFixtures::roots("arm"), 100));  // no meminfo

    auto fields = Platform::parseMemInfo(
        "MemTotal: 64 kB\nMemFree: 4 kB\nActive(anon): 8 kB\nInactive(anon): 8 kB\n"
        "Active(file): 8 kB\nHugePages_Total: 3\nBroken\nOdd: 5 MB\n");
    EXPECT_EQ(fields.at("MemFree"), 4096u);
    EXPECT_EQ(fields.at("HugePages_Total"), 3u);
    EXPECT_EQ(fields.count("Odd"), 0u);
    EXPECT_FALSE(Platform::makeVmStatistics(fields, 0, 4096));  // Inactive(file) missing
}
