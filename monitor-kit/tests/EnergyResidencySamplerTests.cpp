// Looks at this machine's /sys to know which live figures to expect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "MonitorKit/IOReportANESampler.hpp"
#include "MonitorKit/IOReportCoreFrequency.hpp"

namespace {

using namespace MonitorKit;
using namespace std::chrono_literals;

/// A throw-away /sys and /proc with a hand-set monotonic clock.
class SysTree {
public:
    SysTree() {
        // Not const, because mkdtemp overwrites the six X characters in this buffer with the name
        // it picked.
        std::string pattern = (std::filesystem::temp_directory_path() / "mon-energy-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(m_root / "proc");
    }
    ~SysTree() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    // A copy would remove the same folder a second time, and clock() hands out a pointer to this
    // very object.
    SysTree(const SysTree&) = delete;
    SysTree& operator=(const SysTree&) = delete;

    Platform::SystemRoots roots() const { return {m_root / "proc", m_root / "sys", m_root / "etc"}; }
    // Creates the parent folders and replaces any earlier content, which is how the tests move a
    // counter forward. The temporary stream closes at the end of its statement, so the text is on
    // disk before the next sample() reads it.
    void put(const std::string& relative, const std::string& text) const {
        const auto file = m_root / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    /// One CPU's counters: time_in_state lines ("kHz units") and its idle time in µs.
    void cpu(int n, const std::string& timeInState, std::uint64_t idleMicros) const {
        const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(n);
        put(folder + "/cpufreq/scaling_driver", "acpi-cpufreq\n");
        put(folder + "/cpufreq/stats/time_in_state", timeInState);
        // There is a single idle state, so its time is the CPU's whole idle time.
        put(folder + "/cpuidle/state0/time", std::to_string(idleMicros) + "\n");
    }

    // The function reads m_now at each call, so a sampler built earlier sees later advance()
    // calls. It captures this: the tree must outlive the sampler, which holds in the tests because
    // the tree is declared first.
    std::function<std::chrono::steady_clock::time_point()> clock() {
        return [this] { return m_now; };
    }
    void advance(std::chrono::steady_clock::duration by) { m_now += by; }

private:
    std::filesystem::path m_root;
    // Changes only through advance(), so the elapsed time between two samples is exact and the
    // expected figures need no timing slack.
    std::chrono::steady_clock::time_point m_now{1000s};
};

TEST(CoreFrequencySampler, AcpiCpufreqFirstCallEmptyThenClustersFromADescendingList) {
    SysTree tree;
    tree.put("sys/devices/system/cpu/online", "0-1\n");
    // acpi-cpufreq lists its frequencies from the highest down.
    tree.cpu(0, "2400000 0\n1800000 0\n1200000 0\n", 0);
    tree.cpu(1, "2400000 0\n1800000 0\n1200000 0\n", 0);
    auto sampler = IOReportCoreFrequency::make(tree.roots(), tree.clock());
    ASSERT_TRUE(sampler);

    // With no earlier counters to subtract, the first call gives a present but empty list. That
    // differs from no value, which stands for a failed read.
    auto first = sampler->sample();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->empty());

    tree.advance(1s);
    // Over the 1 s step, 250,000 µs idle leaves 0.75 active. The frequency is weighted by time in
    // state: (50 × 2400 + 50 × 1200) / 100 = 1800 MHz.
    tree.cpu(0, "2400000 50\n1800000 0\n1200000 50\n", 250'000);   // 75 % busy
    tree.cpu(1, "2400000 50\n1800000 0\n1200000 50\n", 1'000'000);  // idle throughout
    auto second = sampler->sample();
    ASSERT_TRUE(second);
    // Nothing in this tree separates core types, so both CPUs land in one cluster.
    ASSERT_EQ(second->size(), 1u);
    const CoreCluster& cluster = second->front();
    // The highest listed frequency, 2400000 kHz, turned into MHz; the sampler had no time at a
    // higher one to go by.
    EXPECT_EQ(cluster.ratedMaxMHz, 2400.0);
    ASSERT_EQ(cluster.cores.size(), 2u);
    EXPECT_DOUBLE_EQ(cluster.cores[0].activeFraction, 0.75);
    ASSERT_TRUE(cluster.cores[0].frequencyMHz);
    EXPECT_NEAR(*cluster.cores[0].frequencyMHz, 1800.0, 0.01);
    EXPECT_DOUBLE_EQ(cluster.cores[1].activeFraction, 0.0);
    // CPU 1 has the same time_in_state growth as CPU 0, but a core that was idle throughout
    // reports no frequency instead of a misleading 1800 MHz.
    EXPECT_FALSE(cluster.cores[1].frequencyMHz);
}

TEST(CoreFrequencySampler, ACallWithin10msReturnsTheLastResultAndKeepsTheBaseline) {
    SysTree tree;
    tree.put("sys/devices/system/cpu/online", "0\n");
    tree.cpu(0, "2000000 0\n1000000 0\n", 0);
    auto sampler = IOReportCoreFrequency::make(tree.roots(), tree.clock());
    ASSERT_TRUE(sampler);
    ASSERT_TRUE(sampler->sample());

    tree.advance(5ms);
    // The counter has moved by one unit, yet the call comes too soon after the first, so the
    // earlier empty list is repeated.
    tree.cpu(0, "2000000 1\n1000000 0\n", 0);
    auto quick = sampler->sample();
    ASSERT_TRUE(quick);
    EXPECT_TRUE(quick->empty());

    // Measured from the first call: 1 s at 2 GHz, not the last 995 ms alone.
    tree.advance(995ms);
    // Against the first call the shares are 50 and 50, giving 1500 MHz. Had the quick call moved
    // the baseline, they would be 49 and 50, about 1494.9 MHz, which is outside the tolerance.
    tree.cpu(0, "2000000 50\n1000000 50\n", 0);
    auto later = sampler->sample();
    ASSERT_TRUE(later);
    ASSERT_EQ(later->size(), 1u);
    EXPECT_NEAR(*later->front().cores[0].frequencyMHz, 1500.0, 0.01);
}

TEST(CoreFrequencySampler, HybridIntelCoresFormPerformanceAndEfficiencyClusters) {
    SysTree tree;
    tree.put("sys/devices/system/cpu/online", "0-3\n");
    // These two CPU lists decide the split: 0-1 become the Performance cluster and 2-3 the
    // Efficiency cluster.
    tree.put("sys/devices/cpu_core/cpus", "0-1\n");
    tree.put("sys/devices/cpu_atom/cpus", "2-3\n");
    for (int cpu = 0; cpu < 2; ++cpu) tree.cpu(cpu, "4800000 0\n800000 0\n", 0);
    for (int cpu = 2; cpu < 4; ++cpu) tree.cpu(cpu, "3600000 0\n800000 0\n", 0);
    auto sampler = IOReportCoreFrequency::make(tree.roots(), tree.clock());
    ASSERT_TRUE(sampler);
    ASSERT_TRUE(sampler->sample());

    tree.advance(1s);
    // All time at the top frequency and no idle growth, so the peak equals the rated maximum of
    // 4800 MHz.
    for (int cpu = 0; cpu < 2; ++cpu) tree.cpu(cpu, "4800000 100\n800000 0\n", 0);
    // Half of the second is idle, so the active fraction is 0.5. The frequency comes from the
    // time_in_state shares alone and stays at 800 MHz; idle time does not scale it down.
    for (int cpu = 2; cpu < 4; ++cpu) tree.cpu(cpu, "3600000 0\n800000 100\n", 500'000);
    auto clusters = sampler->sample();
    ASSERT_TRUE(clusters);
    ASSERT_EQ(clusters->size(), 2u);
    EXPECT_EQ((*clusters)[0].name, "Performance");
    EXPECT_EQ((*clusters)[0].tag, "P");
    EXPECT_EQ((*clusters)[0].ratedMaxMHz, 4800.0);
    EXPECT_EQ((*clusters)[0].peakMHz(), 4800.0);
    EXPECT_EQ((*clusters)[1].name, "Efficiency");
    ASSERT_EQ((*clusters)[1].cores.size(), 2u);
    // The index is the system's CPU number, not the position inside the cluster, where this core
    // is at 0.
    EXPECT_EQ((*clusters)[1].cores[0].index, 2);
    EXPECT_DOUBLE_EQ((*clusters)[1].cores[0].activeFraction, 0.5);
    EXPECT_NEAR(*(*clusters)[1].cores[0].frequencyMHz, 800.0, 0.01);
}

TEST(CoreFrequencySampler, ChangedFrequencyListsAreSkippedAndVanishedCountersKeepTheBaseline) {
    SysTree tree;
    tree.put("sys/devices/system/cpu/online", "0\n");
    tree.cpu(0, "2000000 0\n1000000 0\n", 0);
    auto sampler = IOReportCoreFrequency::make(tree.roots(), tree.clock());
    ASSERT_TRUE(sampler);
    ASSERT_TRUE(sampler->sample());

    // The driver was reloaded with another table: that CPU has nothing comparable.
    Platform::CoreResidencies before{{{0, "C", {{2000000, 0}, {1000000, 0}}, 0}}, ""};
    // Only the first frequency differs, 2200000 against 2000000, yet the whole CPU is left out,
    // since its 10 units cannot be set against a state of the old list.
    Platform::CoreResidencies after{{{0, "C", {{2200000, 10}, {1000000, 0}}, 0}}, ""};
    EXPECT_TRUE(IOReportCoreFrequency::residencies(before, after).empty());

    // Statistics gone for a moment: nothing, and the next read measures from the
    // last good one.
    std::filesystem::remove(tree.roots().sys / "devices/system/cpu/cpu0/cpufreq/stats/time_in_state");
    tree.advance(1s);
    // No value at all, unlike the empty list of a first call. The failed read must not replace the
    // stored counters.
    EXPECT_FALSE(sampler->sample());
    tree.advance(1s);
    // Measured against the very first sample, 2 s earlier: (100 × 2000 + 300 × 1000) / 400 = 1250
    // MHz. The average divides by the sum of the units, not by the clock time.
    tree.cpu(0, "2000000 100\n1000000 300\n", 0);
    auto clusters = sampler->sample();
    ASSERT_TRUE(clusters);
    EXPECT_NEAR(*clusters->front().cores[0].frequencyMHz, 1250.0, 0.01);
}

TEST(CoreFrequencySampler, IntelPstateWithoutStatisticsIsNotAvailableWithItsReason) {
    SysTree tree;
    tree.put("sys/devices/system/cpu/online", "0\n");
    // The driver is named but there is no time_in_state file, so make() returns nothing and writes
    // a reason that mentions the driver.
    tree.put("sys/devices/system/cpu/cpu0/cpufreq/scaling_driver", "intel_pstate\n");
    std::string why;
    EXPECT_FALSE(IOReportCoreFrequency::make(tree.roots(), tree.clock(), &why));
    EXPECT_NE(why.find("intel_pstate"), std::string::npos) << why;
}

// Gives each test a tree with one accelerator whose energy counter starts at zero. The busy time
// stays at 0 throughout, so every load figure expected here has to come from the energy.
class AcceleratorEnergy : public ::testing::Test {
protected:
    // Runs before the test body, so the device and its counter exist by the time make() looks for
    // them.
    void SetUp() override {
        tree.put("sys/class/accel/accel0/device/npu_busy_time_us", "0\n");
        energy(0);
    }
    // Takes the running total since the start, not the increase; callers have to add up the steps
    // themselves.
    void energy(std::uint64_t microjoules) {
        tree.put("sys/class/accel/accel0/device/hwmon/hwmon0/energy1_input", std::to_string(microjoules) + "\n");
    }
    SysTree tree;
};

TEST_F(AcceleratorEnergy, PowerAndLoadFollowTheEnergyUsedSinceThePreviousCall) {
    auto sampler = IOReportANESampler::make(tree.roots(), tree.clock());
    ASSERT_TRUE(sampler);
    auto first = sampler->sample();
    ASSERT_TRUE(first);
    // One counter value gives no power yet: the first reading is zero watts and zero load, but
    // already marked as available.
    EXPECT_EQ(*first, ANEReading::make(0.0, 0.0, {}, true));

    struct Step {
        std::uint64_t microjoules;
        double watts;
        double percent;
    };
    std::uint64_t total = 0;
    // 4,000,000 µJ in 1 s are 4 W. The expected loads put 100 % at 8 W, so 4 W is 50 % and 12 W is
    // capped at 100 %.
    for (const Step& step : {Step{4'000'000, 4, 50}, Step{8'000'000, 8, 100}, Step{12'000'000, 12, 100}}) {
        tree.advance(1s);
        total += step.microjoules;
        energy(total);
        auto reading = sampler->sample();
        ASSERT_TRUE(reading);
        EXPECT_DOUBLE_EQ(*reading->powerWatts, step.watts);
        EXPECT_DOUBLE_EQ(*reading->utilizationPercent, step.percent);
        EXPECT_TRUE(reading->isAvailable);
    }

    // Calls 5 ms apart: the second repeats the last reading, the baseline stays.
    tree.advance(5ms);
    // Computed afresh, 1 J in 5 ms would be a spike of 200 W; the last reading of 12 W is repeated
    // instead.
    energy(total + 1'000'000);
    auto quick = sampler->sample();
    ASSERT_TRUE(quick);
    EXPECT_DOUBLE_EQ(*quick->powerWatts, 12.0);
    tree.advance(995ms);
    // 2 J since the last full sample, 1 s ago, are 2 W. A baseline moved by the quick call would
    // give about 1 W.
    energy(total + 2'000'000);
    EXPECT_DOUBLE_EQ(*sampler->sample()->powerWatts, 2.0);

    // A counter that went backwards (no wrap range) is no energy.
    tree.advance(1s);
    // The counter falls from 26,000,000 to 5. Without a wrap range the drop counts as zero energy,
    // so neither a negative nor a huge figure appears.
    energy(5);
    auto reset = sampler->sample();
    EXPECT_DOUBLE_EQ(*reset->powerWatts, 0.0);
    EXPECT_DOUBLE_EQ(*reset->utilizationPercent, 0.0);
}

TEST_F(AcceleratorEnergy, OnlyTheAcceleratorChannelCountsAndRaplCountersWrap) {
    // The package zone wraps between the two reads; its energy must not leak into
    // the accelerator's figure.
    tree.put("sys/class/powercap/intel-rapl:0/name", "package-0\n");
    tree.put("sys/class/powercap/intel-rapl:0/max_energy_range_uj", "1000000000\n");
    tree.put("sys/class/powercap/intel-rapl:0/energy_uj", "999000000\n");
    auto sampler = IOReportANESampler::make(tree.roots(), tree.clock());
    ASSERT_TRUE(sampler);
    ASSERT_TRUE(sampler->sample());
    tree.advance(2s);
    tree.put("sys/class/powercap/intel-rapl:0/energy_uj", "3000000\n");
    // 1 J over the 2 s step is 0.5 W. The package zone used 4 J in the same time; with that added,
    // the result would be 2.5 W.
    energy(1'000'000);
    auto reading = sampler->sample();
    ASSERT_TRUE(reading);
    EXPECT_DOUBLE_EQ(*reading->powerWatts, 0.5);

    // The third field is the range at which the counter starts again: (1,000,000,000 −
    // 999,000,000) + 3,000,000 = 4,000,000 µJ. The result is in millijoules, hence 4000.
    std::vector<Platform::EnergyCounter> before{{"package-0", 999'000'000, 1'000'000'000u}};
    std::vector<Platform::EnergyCounter> after{{"package-0", 3'000'000, 1'000'000'000u}};
    auto energies = IOReportANESampler::energyDelta(before, after);
    ASSERT_TRUE(energies);
    EXPECT_DOUBLE_EQ(energies->front().second, 4000.0);
}

TEST(AcceleratorEnergyMissing, NoAcceleratorOrUnreadableCountersMeanNoSampler) {
    SysTree tree;
    std::string why;
    EXPECT_FALSE(IOReportANESampler::make(tree.roots(), tree.clock(), &why));
    EXPECT_NE(why.find("no neural accelerator"), std::string::npos) << why;

    // Now the device exists but has no energy file of its own, and the one powercap counter cannot
    // be read. The reason therefore changes from absent hardware to access rights.
    tree.put("sys/class/accel/accel0/device/npu_busy_time_us", "0\n");
    tree.put("sys/class/powercap/intel-rapl:0/name", "package-0\n");
    // Root reads any mode: a folder in the file's place stands for a root-only counter.
    std::filesystem::create_directories(tree.roots().sys / "class/powercap/intel-rapl:0/energy_uj");
    EXPECT_FALSE(IOReportANESampler::make(tree.roots(), tree.clock(), &why));
    EXPECT_NE(why.find("root only"), std::string::npos) << why;
}

}  // namespace

namespace {

// Reads only: this machine's cpufreq, cpuidle, powercap and accel folders.
TEST(EnergyResidencyLive, TheSnapshotSaysWhyCoreFrequenciesOrAcceleratorPowerAreMissing) {
    // The monitor is given the two providers explicitly, so this test runs the same sampling path
    // on the real machine's folders.
    auto source = std::make_shared<MachineSensorSource>();
    const auto coreProvider = IOReportCoreFrequency::provider();
    const auto aneProvider = IOReportANESampler::provider();
    // The result is dropped on purpose: this call sets the baselines that the next one is measured
    // against.
    SensorMonitor::sample(*source, false, 0, coreProvider, aneProvider);
    // Must be longer than the 10 ms within which a sampler repeats its last result, or the core
    // list would still be empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto snapshot = SensorMonitor::sample(*source, false, 0, coreProvider, aneProvider);

    std::error_code ec;
    const bool hasStats =
        std::filesystem::exists("/sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state", ec);
    // Ties the shared sampler to one file of cpu0, in both directions: there with the file, null
    // without it.
    EXPECT_EQ(IOReportCoreFrequency::shared() != nullptr, hasStats);
    if (IOReportCoreFrequency::shared()) {
        // Data and reason exclude each other: a measured list comes with no status, and in the
        // other branch a status comes with an empty list.
        EXPECT_FALSE(snapshot.status.coreFrequency.has_value());
        EXPECT_FALSE(snapshot.coreClusters.empty());
    } else {
        EXPECT_EQ(snapshot.status.coreFrequency, SensorUnavailableReason::notExposedByThisMac);
        EXPECT_TRUE(snapshot.coreClusters.empty());
        EXPECT_FALSE(IOReportCoreFrequency::sharedUnavailableReason().empty());
    }
    // If the folder does not exist, is_empty returns false and sets ec, so the second test is what
    // makes the result false. It has to stay on the right, after the call.
    const bool hasAccel = !std::filesystem::is_empty("/sys/class/accel", ec) && !ec;
    // Checked in one direction only: a machine may have an accelerator whose energy counters
    // cannot be read, and then no sampler is expected either.
    if (!hasAccel) {
        EXPECT_FALSE(IOReportANESampler::shared());
        EXPECT_EQ(snapshot.status.ane, SensorUnavailableReason::notPresentOnThisMac);
    }
    if (!IOReportANESampler::shared()) {
        EXPECT_FALSE(IOReportANESampler::sharedUnavailableReason().empty());
    }
    // The test passes on either kind of machine, so this line tells which case was met.
    std::printf("core frequencies: %s\naccelerator power: %s\n",
                IOReportCoreFrequency::shared() ? "measured" : IOReportCoreFrequency::sharedUnavailableReason().c_str(),
                IOReportANESampler::shared() ? "measured" : IOReportANESampler::sharedUnavailableReason().c_str());
}

}  // namespace
