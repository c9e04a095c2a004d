/*
 * Checks the core residency and energy readers against small proc and sys trees written into a
 * temporary folder. Each test that reads files builds its own tree, points a SystemRoots at it,
 * and compares the values exactly but the explanations by a fragment, so their wording may change
 * around it. The energy test changes one tree step by step, so its order matters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "Platform/CoreResidencies.hpp"
#include "Platform/EnergyCounters.hpp"
#include "TempDir.hpp"

namespace {

using Platform::FrequencyResidency;

// The unnamed stream closes at the end of the statement, so the text is on disk before a reader
// opens the file.
void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(CoreResidencies, TimeInStateParsesInFileOrderAndRejectsMalformedText) {
    // The kernel counts these times in units of 10 ms and the result is in microseconds: 12
    // becomes 120000 and 345 becomes 3450000. A time of 0 is valid.
    auto parsed = Platform::parseTimeInState("3000000 12\n2000000 0\n800000 345\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (std::vector<FrequencyResidency>{{3000000, 120000}, {2000000, 0}, {800000, 3450000}}));

    // One bad line voids the whole text; a frequency of 0 is refused although a time of 0 is not.
    for (const char* bad : {"", "\n", "3000000\n", "3000000 x\n", "-5 10\n", "0 10\n", "3000000 10 extra\n"}) {
        EXPECT_FALSE(Platform::parseTimeInState(bad)) << bad;
    }
}

TEST(CoreResidencies, ArmCapacitiesNameClustersAndIdleFallsBackToProcStat) {
    PlatformTest::TempDir dir;
    Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
    const auto cpus = dir / "sys/devices/system/cpu";
    put(cpus / "online", "0-2\n");
    // The clusters follow from rank: 446 is the lowest and gives E, 1024 the highest and gives P,
    // 871 lies between and gives M.
    const char* capacity[] = {"446", "1024", "871"};
    for (int cpu = 0; cpu < 3; ++cpu) {
        const auto folder = cpus / ("cpu" + std::to_string(cpu));
        put(folder / "cpu_capacity", capacity[cpu]);
        put(folder / "cpufreq/stats/time_in_state", "600000 10\n1800000 20\n");
    }
    // The idle states of one CPU are added up: 1000 + 2500 gives the 3500 expected below.
    put(cpus / "cpu0/cpuidle/state0/time", "1000\n");
    put(cpus / "cpu0/cpuidle/state1/time", "2500\n");
    // cpu1 and cpu2 have no cpuidle: their idle and iowait ticks count instead.
    put(dir / "proc/stat", "cpu  9 9 9 9\ncpu0 1 0 0 1 0\ncpu1 1 0 0 7 3\ncpu2 1 0 0 4 0\n");

    auto read = Platform::readCoreResidencies(roots);
    ASSERT_EQ(read.cpus.size(), 3u);
    EXPECT_EQ(read.cpus[0].cluster, "E");
    EXPECT_EQ(read.cpus[1].cluster, "P");
    EXPECT_EQ(read.cpus[2].cluster, "M");
    EXPECT_EQ(read.cpus[0].idleMicros, 3500u);
    // The stat columns are user, nice, system, idle and iowait, so cpu1 has 7 + 3 = 10 ticks and
    // cpu2 has 4 + 0. At 100 ticks a second one tick is 10000 microseconds; asking sysconf keeps
    // the test right at other rates.
    const auto tick = 1'000'000 / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(read.cpus[1].idleMicros, 10 * tick);
    EXPECT_EQ(read.cpus[2].idleMicros, 4 * tick);
}

TEST(CoreResidencies, MissingStatisticsGiveAReason) {
    struct Case {
        const char* name;
        bool cpufreq;
        const char* driver;
        const char* expected;
    };
    // The first row has no cpufreq folder at all; the second names its driver but has no
    // time_in_state, and the reason has to tell them apart.
    for (const Case& c : {Case{"no cpufreq", false, "", "no CPU frequency scaling"},
                          Case{"intel_pstate", true, "intel_pstate", "intel_pstate frequency driver"}}) {
        PlatformTest::TempDir dir;
        const auto cpus = dir / "sys/devices/system/cpu";
        put(cpus / "online", "0-1\n");
        for (int cpu = 0; cpu < 2; ++cpu) {
            const auto folder = cpus / ("cpu" + std::to_string(cpu));
            put(folder / "topology/core_id", "0\n");
            if (c.cpufreq) put(folder / "cpufreq/scaling_driver", std::string(c.driver) + "\n");
        }
        auto read = Platform::readCoreResidencies({dir / "proc", dir / "sys", dir / "etc"});
        EXPECT_TRUE(read.cpus.empty()) << c.name;
        EXPECT_NE(read.unavailableReason.find(c.expected), std::string::npos) << c.name << ": " << read.unavailableReason;
    }
}

TEST(EnergyCounters, ReadsZonesAndAcceleratorAndExplainsWhatIsMissing) {
    PlatformTest::TempDir dir;
    Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
    EXPECT_NE(Platform::readEnergyCounters(roots).unavailableReason.find("no energy counters"), std::string::npos);

    const auto zone = dir / "sys/class/powercap/intel-rapl:0";
    put(zone / "name", "package-0\n");
    put(zone / "max_energy_range_uj", "262143328850\n");
    // Root reads any mode, so a folder in the file's place stands for a counter
    // that only root may read.
    std::filesystem::create_directories(zone / "energy_uj");
    auto locked = Platform::readEnergyCounters(roots);
    EXPECT_TRUE(locked.counters.empty());
    EXPECT_NE(locked.unavailableReason.find("root only"), std::string::npos);

    // The folder has to go first, as a file cannot be written over it.
    std::filesystem::remove(zone / "energy_uj");
    put(zone / "energy_uj", "123456\n");
    put(dir / "sys/class/powercap/intel-rapl/enabled", "1\n");
    put(dir / "sys/class/accel/accel0/device/hwmon/hwmon3/energy1_input", "777\n");
    auto read = Platform::readEnergyCounters(roots);
    // The accelerator's counter has no range file and so no range; the zone's comes from
    // max_energy_range_uj. The intel-rapl folder, which has no energy_uj, adds no entry.
    EXPECT_EQ(read.counters, (std::vector<Platform::EnergyCounter>{{"ANE", 777, std::nullopt},
                                                                   {"package-0", 123456, 262143328850u}}));
}

}  // namespace
