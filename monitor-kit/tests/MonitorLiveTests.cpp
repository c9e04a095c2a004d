// Compares live figures with /proc/meminfo, the system's own.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "BaseKit/ManualExecutor.hpp"
#include "MonitorKit/CoreTopologyReader.hpp"
#include "Platform/MemInfo.hpp"
#include "MonitorKit/SystemFacts.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "MonitorKit/SystemMonitor.hpp"
#include "ZelkorTest/HangBound.hpp"

// Reads this machine only; asserts what holds on any Linux box.

using namespace MonitorKit;

namespace {

// Reads the file word by word and converts the figure from kB, so 16 kB would give 16384. Returns
// 0 when the entry is not found, which then fails the comparison with a real total.
std::uint64_t memTotalBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kB = 0;
    while (meminfo >> key) {
        if (key == "MemTotal:" && meminfo >> kB) return kB * 1024;
        // Drops the value and unit after a key that is not wanted, so that the next read starts at
        // the following key.
        meminfo.ignore(1 << 20, '\n');
    }
    return 0;
}

}  // namespace

TEST(MonitorLiveTest, TwoSamplesOfThisMachine) {
    const long onlineCpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    MachineSystemSource source;
    // The first sample has no earlier ticks to compare with, and the second is given those of the
    // first. Both must still yield a usage between 0 and 1.
    auto first = SystemMonitor::sample(source, {}, std::nullopt);
    ASSERT_TRUE(first.ticks);
    auto second = SystemMonitor::sample(source, {}, first.ticks);

    for (const auto* snapshot : {&first.snapshot, &second.snapshot}) {
        ASSERT_TRUE(snapshot->cpuValue()) << snapshot->cpu.reason().value_or("");
        const CPUSnapshot& cpu = *snapshot->cpuValue();
        EXPECT_EQ(cpu.coreCount, onlineCpus);
        EXPECT_EQ(cpu.perCoreUsage.size(), static_cast<std::size_t>(cpu.coreCount));
        EXPECT_GE(cpu.overallUsage, 0.0);
        EXPECT_LE(cpu.overallUsage, 1.0);

        ASSERT_TRUE(snapshot->memoryValue()) << snapshot->memory.reason().value_or("");
        const MemorySnapshot& memory = *snapshot->memoryValue();
        EXPECT_EQ(memory.total, memTotalBytes());
        EXPECT_GT(memory.free, 0u);
        EXPECT_LT(memory.free, memory.total);
        // Applications and kernel memory are never zero, and they never overlap the
        // free pages (the comparison with free(1) is in MemoryLiveTests).
        EXPECT_GT(memory.active, 0u);
        EXPECT_GT(memory.wired, 0u);
        // Used and free need not add up to the total, but together they may not exceed it.
        EXPECT_LE(memory.used + memory.free, memory.total);

        ASSERT_TRUE(snapshot->networkValue()) << snapshot->network.reason().value_or("");
        // An empty list passes as well, since a machine may have no interface other than loopback.
        for (const auto& stats : snapshot->networkValue()->interfaces) {
            EXPECT_NE(stats.name, "lo");
            EXPECT_NE(stats.family, InterfaceFamily::loopback) << stats.name;
        }
    }
    // Equal times are allowed, because the two samples are taken back to back.
    EXPECT_GE(second.snapshot.monotonicTime, first.snapshot.monotonicTime);
}

TEST(MonitorLiveTest, MachineFacts) {
    const long onlineCpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(SystemInfo::logicalCoreCount(), onlineCpus);
    EXPECT_EQ(SystemInfo::totalMemory(), memTotalBytes());
    EXPECT_FALSE(SystemInfo::modelIdentifier().empty());
    EXPECT_EQ(SystemInfo::topology().totalLogicalCores(), onlineCpus);
    EXPECT_EQ(SystemInfo::operatingSystemString().find(' ') != std::string::npos, true);

    auto volumes = SystemFacts::volumes();
    auto root =
        std::find_if(volumes.begin(), volumes.end(), [](const auto& volume) { return volume.mount == "/"; });
    // Ends the test when no root volume is listed, since the iterator is dereferenced next.
    ASSERT_NE(root, volumes.end());
    EXPECT_GT(root->totalBytes, 0u);
    EXPECT_LE(root->freeBytes, root->totalBytes);

    EXPECT_TRUE(SystemFacts::loadAverages());
    // The boot-time clock to the hundredth, where whole-second btime could be a second off.
    timespec boot{};
    ASSERT_EQ(::clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    const double uptime = SystemFacts::secondsSinceBoot(std::chrono::system_clock::now()).value_or(0);
    // The tolerance of 0.05 s covers the time that passes between the two clock readings. A
    // missing uptime becomes 0 and fails here.
    EXPECT_NEAR(uptime, static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9, 0.05);
    // A figure exactly when the machine has swap space (free's "Swap:" total above 0).
    const auto swap = Platform::readSwapUsage();
    ASSERT_TRUE(swap);
    // No swap space must give no figure at all, not a figure of 0.
    EXPECT_EQ(SystemFacts::swapUsedBytes().has_value(), swap->total > 0);
    auto battery = SystemFacts::battery();
    // A machine without a battery has no percentage, so the range is checked only when there is
    // one.
    if (battery.percent) {
        EXPECT_GE(*battery.percent, 0);
        EXPECT_LE(*battery.percent, 100);
    }
}

TEST(MonitorLiveTest, MonitorPublishesThroughTheOwner) {
    BaseKit::ManualExecutor owner;
    // With an hour between samples, the test depends on the first one being taken at once. The
    // monitor is declared after the executor it posts to, so it is destroyed first.
    SystemMonitor monitor(std::chrono::hours(1), owner);
    monitor.start();
    auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (!monitor.current() && std::chrono::steady_clock::now() < deadline) {
        // Posted work runs only when this thread asks for it, so the loop has to keep draining the
        // executor. It sleeps only when nothing was queued, and the deadline turns a hang into a
        // failed check below.
        if (owner.runAll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(monitor.current());
    EXPECT_TRUE(monitor.current()->cpu.isAvailable());
    monitor.stop();
}
