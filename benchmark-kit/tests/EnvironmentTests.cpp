/*
 * Checks how the benchmark describes the conditions of a run: thermal level, low-power mode,
 * processor limits, and the verdict whether its result is official. The thermal and power tests
 * write small proc, sys and etc trees under the temp directory and point the readers at them, so
 * the outcome does not depend on the host. The official-run tests fill an environment by hand and
 * change one condition at a time. The live captures are compared with what the kernel reports
 * through sched_getaffinity and sysconf, because their values differ by machine.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/ThermalState.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

using namespace BenchmarkKit;
namespace fs = std::filesystem;

namespace {

struct TempTree {
    fs::path root;
    TempTree() {
        // The process id keeps test processes running at once apart, and the object's address
        // keeps apart trees alive together in one process.
        root = fs::temp_directory_path() / ("h40-env-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(root);
    }
    ~TempTree() { fs::remove_all(root); }
    void write(const fs::path& relative, const std::string& text) const {
        // An ofstream does not create directories, so the parents come first. The unnamed stream
        // closes at the end of its statement, so the text is in the file before a reader looks,
        // and a second write to the same path replaces the first.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    Platform::SystemRoots roots() const { return {root / "proc", root / "sys", root / "etc"}; }
};

}  // namespace

TEST(ThermalState, TextsAndWorstOfTwo) {
    EXPECT_EQ(thermalStateText(1), "fair");
    EXPECT_EQ(thermalStateText(3), "critical");
    EXPECT_EQ(thermalStateText(0), "nominal");
    // Numbers outside the known levels read as nominal instead of failing.
    EXPECT_EQ(thermalStateText(7), "nominal");
    EXPECT_EQ(thermalStateText(-1), "nominal");
    EXPECT_EQ(worstThermalState("fair", "serious"), "serious");
    EXPECT_EQ(worstThermalState("critical", "fair"), "critical");
    // An unknown text ranks level with nominal, and a tie keeps the first argument: hot then
    // nominal gives hot, nominal then hot gives nominal. Any higher level still beats it, so hot
    // then fair gives fair.
    EXPECT_EQ(worstThermalState("hot", "nominal"), "hot");
    EXPECT_EQ(worstThermalState("nominal", "hot"), "nominal");
    EXPECT_EQ(worstThermalState("hot", "fair"), "fair");
}

TEST(ThermalState, ZonesAgainstTripPointsAndThrottleCounters) {
    struct Case {
        int temp;
        ThermalLevel expected;
    };
    // The trip points below sit at 65000 active, 85000 passive and 105000 critical. 40000 reaches
    // none, 70000 only the active one (fair), 90000 also the passive one (serious). 105000 equals
    // the critical one, so reaching a trip point includes being exactly on it.
    for (const Case c : {Case{40000, ThermalLevel::nominal}, Case{70000, ThermalLevel::fair},
                         Case{90000, ThermalLevel::serious}, Case{105000, ThermalLevel::critical}}) {
        TempTree tree;
        const fs::path zone = "sys/class/thermal/thermal_zone0";
        tree.write(zone / "temp", std::to_string(c.temp) + "\n");
        tree.write(zone / "trip_point_0_temp", "105000\n");
        tree.write(zone / "trip_point_0_type", "critical\n");
        tree.write(zone / "trip_point_1_temp", "85000\n");
        tree.write(zone / "trip_point_1_type", "passive\n");
        tree.write(zone / "trip_point_2_temp", "65000\n");
        tree.write(zone / "trip_point_2_type", "active\n");
        // A disabled trip point is never reached.
        tree.write("sys/class/thermal/thermal_zone1/temp", "30000\n");
        // 30000 is above 0, so counting this trip point would turn each case critical.
        tree.write("sys/class/thermal/thermal_zone1/trip_point_0_temp", "0\n");
        tree.write("sys/class/thermal/thermal_zone1/trip_point_0_type", "critical\n");
        ThermalStateReader reader(tree.roots());
        EXPECT_EQ(reader.read(), c.expected) << c.temp;
    }

    TempTree tree;
    // With no thermal files at all the reader answers nominal rather than failing.
    ThermalStateReader empty(tree.roots());
    EXPECT_EQ(empty.read(), ThermalLevel::nominal);

    tree.write("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "4\n");
    tree.write("sys/devices/system/cpu/cpu0/thermal_throttle/package_throttle_count", "2\n");
    ThermalStateReader throttled(tree.roots());
    EXPECT_EQ(throttled.read(), ThermalLevel::nominal);  // counts since boot are only a baseline
    EXPECT_EQ(throttled.read(), ThermalLevel::nominal);
    // Going from 4 to 5 since the previous read gives serious once. The next read finds 5
    // unchanged and returns to nominal, so the baseline moves with each read and the same reader
    // has to be kept.
    tree.write("sys/devices/system/cpu/cpu0/thermal_throttle/core_throttle_count", "5\n");
    EXPECT_EQ(throttled.read(), ThermalLevel::serious);
    EXPECT_EQ(throttled.read(), ThermalLevel::nominal);
}

TEST(ThermalState, LowPowerModeFromDaemonThenPlatformProfile) {
    TempTree tree;
    EXPECT_FALSE(lowPowerModeFrom(std::nullopt, tree.roots()));
    tree.write("sys/firmware/acpi/platform_profile", "low-power\n");
    EXPECT_TRUE(lowPowerModeFrom(std::nullopt, tree.roots()));
    // A text passed in wins over the profile file, which still says low-power here. The file
    // decides only when there is no text.
    EXPECT_FALSE(lowPowerModeFrom(std::string("balanced"), tree.roots()));
    EXPECT_TRUE(lowPowerModeFrom(std::string("power-saver"), tree.roots()));
    tree.write("sys/firmware/acpi/platform_profile", "balanced\n");
    EXPECT_FALSE(lowPowerModeFrom(std::nullopt, tree.roots()));
}

TEST(BenchmarkEnvironment, OfficialTestAndLiveCapture) {
    BenchmarkEnvironment e{false, "fair", 8, 1ULL << 34, "Linux", false};
    EXPECT_TRUE(e.isOfficial());
    for (const char* hot : {"serious", "critical"}) {
        auto copy = e;
        copy.thermalState = hot;
        EXPECT_FALSE(copy.isOfficial()) << hot;
    }
    auto other = e;
    // The level is matched by exact text, so a capitalised one does not count as hot.
    other.thermalState = "Serious";
    EXPECT_TRUE(other.isOfficial());
    auto saving = e;
    saving.lowPowerMode = true;
    EXPECT_FALSE(saving.isOfficial());
    auto debug = e;
    debug.isDebug = true;
    EXPECT_FALSE(debug.isOfficial());

    const auto live = BenchmarkEnvironment::capture();
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    // A limit other than affinity may push the count below the mask, so equality is demanded only
    // when no limit or the affinity limit is named.
    EXPECT_LE(live.activeProcessorCount, CPU_COUNT(&set));
    if (live.processorLimit.empty() || live.processorLimit == processorLimitAffinity) {
        EXPECT_EQ(live.activeProcessorCount, CPU_COUNT(&set));
    }
    EXPECT_EQ(live.physicalMemory, static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                                       static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE)));
    EXPECT_FALSE(live.osVersion.empty());
    EXPECT_NE(live.osVersion.find("Linux"), std::string::npos) << live.osVersion;
    EXPECT_EQ(live.isDebug, benchmarkIsDebugBuild());
    EXPECT_TRUE(live.thermalState == "nominal" || live.thermalState == "fair" || live.thermalState == "serious" ||
                live.thermalState == "critical");
}

TEST(BenchmarkEnvironment, ARunHeldBelowTheMachinesProcessorsIsNotOfficial) {
    struct Case {
        const char* what;
        std::int64_t active;
        std::int64_t machine;
        std::string limit;
        double worth;
        bool limited;
    };
    // A machine count of 0 means unknown and never makes a run limited. The last case shows the
    // opposite edge: 8 of 15 is limited even though no limit is named.
    const Case cases[] = {
        {"the whole machine", 15, 15, "", 15, false},
        {"a record from before the machine's count was kept", 4, 0, "", 0, false},
        {"taskset to four", 4, 15, processorLimitAffinity, 4, true},
        {"a cpuset of six", 6, 15, processorLimitCpuset, 6, true},
        {"a quota of two processors", 2, 15, processorLimitQuota, 2, true},
        {"a quota of one and a half", 2, 15, processorLimitQuota, 1.5, true},
        {"fewer processors than the machine, whatever the reason", 8, 15, "", 0, true},
    };
    for (const Case& c : cases) {
        BenchmarkEnvironment e{false, "nominal", c.active, 1ULL << 34, "Linux", false};
        e.machineProcessorCount = c.machine;
        e.processorLimit = c.limit;
        e.processorsWorth = c.worth;
        EXPECT_EQ(e.limitedBelowMachine(), c.limited) << c.what;
        // Everything else in this environment allows an official run, so the verdict must be the
        // exact opposite of being limited.
        EXPECT_EQ(e.isOfficial(), !c.limited) << c.what;
    }
}

TEST(BenchmarkEnvironment, TheCaptureKnowsAnAffinityMaskItRunsUnder) {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(sched_getaffinity(0, sizeof(whole), &whole), 0);
    // With only two processors the narrowed mask would equal the whole one and there would be no
    // limit to detect.
    if (CPU_COUNT(&whole) < 3) GTEST_SKIP() << "needs three processors to hold a run to two";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two processors the process may use, not simply 0 and 1, which its mask may
    // exclude.
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &whole)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    // The main thread's mask is the one the kernel shows as the process's.
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    // Both readings are taken while the mask is narrow. The mask is restored before the results
    // are checked, so a failed check cannot leave later tests on two processors.
    const auto held = BenchmarkEnvironment::capture();
    const int threads = activeProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(whole), &whole), 0);
    EXPECT_EQ(held.activeProcessorCount, 2);
    EXPECT_EQ(threads, 2);
    EXPECT_EQ(held.processorLimit, processorLimitAffinity);
    // The test itself may have been started on part of the machine, so the machine's count can
    // exceed the original mask.
    EXPECT_GE(held.machineProcessorCount, CPU_COUNT(&whole));
    EXPECT_FALSE(held.isOfficial());
}
