#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/AtomicFile.hpp"
#include "Platform/MemInfo.hpp"
#include "TempDir.hpp"

using namespace std::chrono_literals;

namespace {

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

const char* const fullMemInfo =
    "MemTotal:       16000000 kB\nMemFree:         8000000 kB\nMemAvailable:   15000000 kB\nActive(anon):    "
    "1000 kB\n"
    "Inactive(anon):  2000 kB\nActive(file):    3000 kB\nInactive(file):  4000 kB\nUnevictable:       10 kB\n"
    "SUnreclaim:        20 kB\nKernelStack:       30 kB\nPageTables:        40 kB\nZswap:             50 "
    "kB\n";

}  // namespace

// The targeted parse reads exactly what the whole table gives, on the odd lines too.
TEST(MemInfoTest, TargetedParseAgreesWithTheFieldTable) {
    const std::string full = fullMemInfo;
    const std::string cases[] = {
        full,
        full.substr(0, full.size() - 1),  // no final newline
        "MemFree: 5 MB\n" + full,  // a malformed first line of a field: the next one counts
        full + "MemFree: 1 kB\n",  // a repeated field: the first one counts
        "Zswap: 1\n" + full,  // no unit: kept as it is
        "Active(anon): 18446744073709551615 kB\n" + full,  // too large in bytes: skipped
        "MemFree:\nActive(anon) 5 kB\n:7 kB\n" + full,
        "MemFree: 4 kB\nActive(anon): 8 kB\nInactive(anon): 8 kB\nActive(file): 8 kB\n",  // Inactive(file) missing
        "",
        std::string("MemFree: 4 kB\0\nActive(anon): 8 kB\n", 33) + full,
    };
    for (const std::string& text : cases) {
        for (std::uint64_t page : {4096u, 16384u, 0u}) {
            EXPECT_EQ(Platform::parseVmStatistics(text, 12288, page),
                      Platform::makeVmStatistics(Platform::parseMemInfo(text), 12288, page))
                << text << " page " << page;
        }
    }
    auto stats = Platform::parseVmStatistics(full, 4096 * 3, 1024);
    ASSERT_TRUE(stats);
    // used = 1000000 pages: 3000 of applications, 62 compressed, the rest the kernel's
    EXPECT_EQ(*stats, (Platform::VmStatistics{8000000, 3000, 7000, 1000000 - 3000 - 62, 50 + 12}));
}

// The zram devices are listed once and then at the bound: a device set up after the
// first pass counts from the first read past the bound (or after relistZram), one
// taken away stops counting at once, and none of it makes a read fail.
TEST(MemInfoTest, ZramDevicesAreListedAgainAtTheBound) {
    PlatformTest::TempDir dir;
    const Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
    write(dir / "proc/meminfo", fullMemInfo);
    write(dir / "sys/block/zram0/mm_stat", "100 50 4096 0 0 0 0\n");
    write(dir / "sys/block/vda/size", "1\n");
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(10));
    Platform::VmStatisticsReader reader(roots, [&] { return now; });
    auto compressed = [&] { return reader.read(1024)->compressorPageCount; };
    EXPECT_EQ(compressed(), 50u + 4u);

    write(dir / "sys/block/zram1/mm_stat", "900 300 8192 0 0\n");
    now += 29s;
    EXPECT_EQ(compressed(), 54u) << "within the bound the listing holds";
    now += 1s;
    EXPECT_EQ(compressed(), 50u + 4u + 8u) << "at the bound the new device counts";
    EXPECT_EQ(reader.readZramMemoryBytes(), Platform::readZramMemoryBytes(roots));

    std::filesystem::remove_all(dir / "sys/block/zram0");
    EXPECT_EQ(compressed(), 50u + 8u) << "a device gone counts no more, at once";
    write(dir / "sys/block/zram2/mm_stat", "1 1 2048\n");
    EXPECT_EQ(compressed(), 50u + 8u + 2u) << "a failed read had the next read list the devices again";

    write(dir / "sys/block/zram3/mm_stat", "1 1 1024\n");
    EXPECT_EQ(compressed(), 60u);
    reader.relistZram();
    EXPECT_EQ(compressed(), 61u);

    std::filesystem::remove(dir / "proc/meminfo");
    EXPECT_FALSE(reader.read(1024));
    EXPECT_EQ(reader.read(0), std::nullopt);
}

// Whether the machine compresses memory at all: a zram device or zswap switched on; with
// neither, the compressed figure is no figure of this machine's.
TEST(MemInfoTest, CompressionIsPresentOnlyWithZramOrAnEnabledZswap) {
    struct Case {
        const char* what;
        const char* zswapEnabled;  // nullptr: a kernel without zswap
        bool zram;
        bool present;
    };
    const Case cases[] = {
        {"neither", nullptr, false, false},
        {"zswap built in but off", "N\n", false, false},
        {"zswap on", "Y\n", false, true},
        {"a zram device", nullptr, true, true},
        {"a zram device, zswap off", "N\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatformTest::TempDir dir;
        const Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
        write(dir / "proc/meminfo", fullMemInfo);
        write(dir / "sys/block/vda/size", "1\n");
        if (c.zswapEnabled) write(dir / "sys/module/zswap/parameters/enabled", c.zswapEnabled);
        if (c.zram) write(dir / "sys/block/zram0/mm_stat", "100 50 4096 0 0 0 0\n");
        const auto statistics = Platform::readVmStatistics(1024, roots);
        ASSERT_TRUE(statistics);
        EXPECT_EQ(statistics->compressorPresent, c.present);
    }
}

// Swap comes from sysinfo(2) for the real /proc and from the meminfo file of any other
// root; both agree with the real meminfo.
TEST(MemInfoTest, SwapFromSysinfoOrFromTheFile) {
    PlatformTest::TempDir dir;
    write(dir / "proc/meminfo", "SwapTotal: 2048 kB\nSwapFree: 512 kB\n");
    const Platform::SystemRoots fixture{dir / "proc", dir / "sys", dir / "etc"};
    EXPECT_EQ(Platform::readSwapUsage(fixture), (Platform::SwapUsage{2048 * 1024, 512 * 1024, 1536 * 1024}));
    write(dir / "proc/meminfo", "SwapTotal: 2048 kB\nSwapFree: 4096 kB\n");
    EXPECT_EQ(Platform::readSwapUsage(fixture)->used, 0u);
    write(dir / "proc/meminfo", "SwapTotal: 2048 kB\n");
    EXPECT_FALSE(Platform::readSwapUsage(fixture));

    auto live = Platform::readSwapUsage();
    auto text = Platform::readFile("/proc/meminfo");
    ASSERT_TRUE(live && text);
    const auto fields = Platform::parseMemInfo(*text);
    EXPECT_EQ(live->total, fields.at("SwapTotal")) << "the configured swap does not move between two reads";
    EXPECT_EQ(live->used, live->total - live->available);
}
