/*
 * Runs the sensor bridge and the GPU and accelerator samplers against made-up /sys and /proc trees
 * and compares their reports with the numbers written into the files. Temperatures, fans and power
 * pass from sysfs through the bridge and the SMC client into one snapshot, while the two samplers
 * read the same tree without the client. Time comes from the fixture's clock: for a rate, a test
 * samples once as a baseline, advances the clock, rewrites the counter and samples again. Client
 * and samplers carry state between calls, so the order of these steps decides the result.
 */
#include <gtest/gtest.h>

#include "MachineFixtures.hpp"
#include "Platform/SensorSmcBridge.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "MonitorKit/ANESampler.hpp"
#include "MonitorKit/GPUSampler.hpp"
#include "MonitorKit/SensorSampler.hpp"

using namespace MonitorKit;
using Reason = SensorUnavailableReason;
using namespace std::chrono_literals;

namespace {

// Puts the sysfs bridge inside the sensor bridge and gives both the same root, so fan keys and
// sensor keys describe one machine. The client takes over the whole stack. A failed open returns
// null and leaves its reason in `error` when one was passed, so callers check the pointer before
// they sample.
std::unique_ptr<SMCClient> clientFor(TestSupport::FixtureMachine& machine, std::string* error = nullptr) {
    auto bridge = std::make_unique<Platform::SensorSmcBridge>(
        std::make_unique<Platform::SysfsSmcBridge>(Platform::SysfsSmcBridge::Options{machine.sys(), {}}), machine.sys(),
        machine.clock());
    return SMCClient::open(std::move(bridge), error);
}

// Drops the values, for checks on which sensors are present and in what order.
std::vector<std::string> temperatureKeys(const SensorSnapshot& snapshot) {
    std::vector<std::string> keys;
    for (const auto& reading : snapshot.temperatures) keys.push_back(reading.key);
    return keys;
}

// Keeps the snapshot's order, so comparing with a list also checks that readings come sorted by
// key and that none is extra.
std::vector<std::pair<std::string, double>> temperatures(const SensorSnapshot& snapshot) {
    std::vector<std::pair<std::string, double>> found;
    for (const auto& reading : snapshot.temperatures) found.emplace_back(reading.key, reading.celsius);
    return found;
}

// Takes three samples through one client, because the energy figures depend on what the previous
// sample saw. Opening a new client in between would lose the baseline.
TEST(SensorMachines, ThinkPadLikeLaptop) {
    TestSupport::FixtureMachine machine;
    TestSupport::buildLaptop(machine);
    auto client = clientFor(machine);
    ASSERT_NE(client, nullptr);

    auto first = SensorSampler::sample(client.get(), false);
    ASSERT_EQ(first.fans.size(), 1u);
    EXPECT_EQ(first.fans[0].actualRPM, 2400);
    // Sysfs gives millidegrees, the snapshot degrees. The indexes used further down (2 for TH00, 3
    // for TW00, 4 for Tp00) rely on this order.
    const std::vector<std::pair<std::string, double>> expected{
        {"TA00", 45.0}, {"TA01", 48.0}, {"TH00", 38.85}, {"TW00", 41.0}, {"Tp00", 52.0}, {"Tp01", 50.0}, {"Tp02", 49.0}};
    auto found = temperatures(first);
    // Must stop the test on a mismatch, since the loop indexes both lists by the length of one.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].first, expected[i].first);
        // A tolerance is needed because a value such as 38.85 has no exact binary form.
        EXPECT_NEAR(found[i].second, expected[i].second, 1e-3);
    }
    EXPECT_EQ(first.temperatures[2].label, "nvme \u00B7 temp1") << "named by chip and input where no label is given";
    EXPECT_EQ(first.temperatures[4].label, "coretemp \u00B7 Package id 0");
    EXPECT_EQ(first.fans[0].name, "thinkpad \u00B7 fan1");
    EXPECT_EQ(first.temperatures[3].group, TemperatureGroup::wireless);
    // The energy counters were primed when the bridge opened; no time has passed yet.
    ASSERT_TRUE(first.power);
    // Watts from an energy counter need elapsed time, so the CPU figure is absent here rather than
    // 0. The battery reports its draw directly, which is why the total is already there.
    EXPECT_FALSE(first.power->cpuWatts);
    EXPECT_NEAR(*first.power->totalWatts, 9.5, 1e-3);

    // The clock moves before the files change and before the next sample, so the sample sees both
    // the new counters and the two seconds they are divided by.
    machine.advance(2s);
    machine.write("sys/class/powercap/intel-rapl:0/energy_uj", "13000000\n");  // 12 J in 2 s
    machine.write("sys/class/powercap/intel-rapl:0:1/energy_uj", "1500000\n");  // 1 J in 2 s
    auto second = SensorSampler::sample(client.get(), false);
    ASSERT_TRUE(second.power);
    EXPECT_NEAR(*second.power->cpuWatts, 6.0, 1e-3);
    EXPECT_NEAR(*second.power->gpuWatts, 0.5, 1e-3);
    // A default status holds no reasons, so this checks in one go that nothing is reported as
    // unavailable.
    EXPECT_EQ(second.status, (SensorStatus{}));

    machine.advance(1s);
    // The counter falls from 13 J to 1 J. With a range of 20 J that is 7 J up to the end plus 1 J
    // after it, so 8 J in one second, or 8 W. A plain difference would give -12 W.
    machine.write("sys/class/powercap/intel-rapl:0/energy_uj", "1000000\n");  // wrapped around
    machine.write("sys/class/power_supply/BAT0/status", "Charging\n");
    auto third = SensorSampler::sample(client.get(), false);
    EXPECT_NEAR(*third.power->cpuWatts, 8.0, 1e-3) << "a wrapped counter counts on through its range (20 J)";
    EXPECT_FALSE(third.power->totalWatts) << "a charging battery does not tell the system's draw";
    EXPECT_EQ(third.status.systemPower, Reason::notExposedByThisMac);
}

TEST(SensorMachines, LaptopGpuFromClientBusyTimeAndNpuFromBusyCounter) {
    TestSupport::FixtureMachine machine;
    TestSupport::buildLaptop(machine);
    // The sampler works from the fixture's roots and clock, so busy time is divided by simulated
    // seconds and the result does not depend on how fast the test runs.
    GPUSampler gpu(machine.roots(), machine.clock());
    EXPECT_FALSE(gpu.sample()) << "the first walk only sets the baseline";
    machine.advance(1s);
    // Render time grows by half a second while the clock moves one second, which makes 50 %.
    // Adding up the descriptors of one client id would count the same work twice.
    machine.write("proc/2001/fdinfo/7",
                  "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\ndrm-engine-render:\t1500000000 ns\n");
    auto reading = gpu.sample();
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->utilizationPercent, 50.0, 1e-6) << "one client counted once, though it has two descriptors";
    EXPECT_FALSE(reading->inUseBytes);

    ANESampler ane(machine.roots(), machine.clock());
    EXPECT_TRUE(ane.isAvailable());
    auto firstNpu = ane.sample();
    ASSERT_TRUE(firstNpu);
    // Busy time is a running total, so a single sample cannot yield a percentage. The reading
    // itself still exists, which tells an accelerator without a figure yet from no accelerator.
    EXPECT_FALSE(firstNpu->utilizationPercent) << "no interval yet: not measured, not 0";
    EXPECT_FALSE(firstNpu->powerWatts);
    EXPECT_TRUE(firstNpu->activeClients.empty());
    machine.advance(1s);
    // The total rises by 250000 microseconds within one second, hence 25 %.
    machine.write("sys/devices/pci0000:00/0000:00:0b.0/npu_busy_time_us", "2250000\n");
    EXPECT_NEAR(*ane.sample()->utilizationPercent, 25.0, 1e-6);
}

// Sensor files found when the controller opened may go away (a driver unloaded, a
// battery pulled): the pass goes on without their readings, never with their last
// values, and takes them up again once their files read again.
TEST(SensorMachines, VanishedSensorFilesLeaveThePassWhole) {
    TestSupport::FixtureMachine machine;
    TestSupport::buildLaptop(machine);
    auto client = clientFor(machine);
    ASSERT_NE(client, nullptr);
    const auto first = SensorSampler::sample(client.get(), false);
    // Fixes the starting count, so that the shorter list below is known to come from the removals.
    ASSERT_EQ(temperatures(first).size(), 7u);

    machine.remove("sys/class/hwmon/hwmon2");  // coretemp unloaded
    machine.remove("sys/class/hwmon/hwmon1/fan1_input");
    machine.remove("sys/class/power_supply/BAT0/power_now");
    const auto second = SensorSampler::sample(client.get(), false);
    // The three Tp keys are gone and the remaining keys keep their names: nothing is renumbered
    // when a chip disappears under an open client.
    EXPECT_EQ(temperatureKeys(second), (std::vector<std::string>{"TA00", "TA01", "TH00", "TW00"}));
    EXPECT_TRUE(second.fans.empty());
    EXPECT_EQ(second.status.fans, Reason::notPresentOnThisMac);
    // Either outcome is accepted: no power reading at all, or one without a total. What may not
    // appear is the earlier 9.5 W.
    EXPECT_TRUE(!second.power || !second.power->totalWatts);

    // Building the laptop again restores the removed files under the same paths, and the client
    // opened at the start goes on using them.
    TestSupport::buildLaptop(machine);
    // Differs from the 52 degrees of the first sample, so the 60 checked below can only come from
    // a fresh read.
    machine.write("sys/class/hwmon/hwmon2/temp1_input", "60000\n");
    const auto third = SensorSampler::sample(client.get(), false);
    ASSERT_EQ(temperatures(third).size(), 7u);
    EXPECT_EQ(temperatures(third)[4], (std::pair<std::string, double>{"Tp00", 60.0}));
    ASSERT_EQ(third.fans.size(), 1u);
    EXPECT_NEAR(*third.power->totalWatts, 9.5, 1e-3);
}

// The GPU and the accelerator are listed once and then at the bound: one that
// appears while sampling counts from the first sample past the bound, and one that
// goes away is gone from the next sample.
TEST(SensorMachines, GpuAndAcceleratorAppearWithinTheBoundAndGoAtOnce) {
    using namespace std::chrono_literals;
    TestSupport::FixtureMachine machine;
    GPUSampler gpu(machine.roots(), machine.clock());
    ANESampler ane(machine.roots(), machine.clock());
    // These empty samples also do the first listing, and the bound is counted from here. Without
    // them the hardware added below would be found on its first sample and the test would prove
    // nothing.
    EXPECT_FALSE(gpu.sample());
    EXPECT_FALSE(ane.sample());

    TestSupport::buildDesktop(machine);
    machine.write("sys/devices/pci0000:00/0000:c4:00.1/npu_busy_time_us", "1000\n");
    machine.advance(29s);
    EXPECT_FALSE(gpu.sample()) << "within the bound the listing holds";
    EXPECT_FALSE(ane.sample());
    // Makes 30 seconds since the first listing, so the bound lies after 29 seconds and no later
    // than 30.
    machine.advance(1s);
    ASSERT_TRUE(gpu.sample());
    EXPECT_EQ(gpu.sample()->utilizationPercent, 37.0);
    EXPECT_TRUE(ane.sample());

    // Only one second after the new listing, so the next listing is not due. The loss has to be
    // noticed while reading the card, not by listing again.
    machine.advance(1s);
    machine.remove("sys/devices/pci0000:00/0000:03:00.0");
    machine.remove("sys/class/drm/card0");
    machine.remove("sys/devices/pci0000:00/0000:c4:00.1");
    machine.remove("sys/class/accel/accel0");
    EXPECT_FALSE(gpu.sample()) << "a card gone reports nothing at once";
    EXPECT_FALSE(ane.sample());

    // A card without figures of its own (i915) is gone at once too.
    TestSupport::FixtureMachine laptop;
    TestSupport::buildLaptop(laptop);
    GPUSampler i915(laptop.roots(), laptop.clock());
    // This card's load is worked out from client busy time, so the first call gives a baseline and
    // no reading.
    EXPECT_FALSE(i915.sample());
    laptop.advance(1s);
    laptop.write("proc/2001/fdinfo/7",
                 "drm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\ndrm-engine-render:\t1500000000 ns\n");
    ASSERT_TRUE(i915.sample());
    // The client's entry under proc stays in place. The missing card alone has to end the reading,
    // even though busy time could still be read.
    laptop.remove("sys/class/drm/card1");
    laptop.advance(1s);
    EXPECT_FALSE(i915.sample());
}

// Covers a machine whose figures come from other places than the laptop's: CPU watts from a hwmon
// chip, GPU load from the card's own files, and no battery to tell the total.
TEST(SensorMachines, AmdDesktop) {
    TestSupport::FixtureMachine machine;
    TestSupport::buildDesktop(machine);
    auto client = clientFor(machine);
    ASSERT_NE(client, nullptr);
    auto snapshot = SensorSampler::sample(client.get(), false);

    std::vector<double> fans;
    for (const auto& fan : snapshot.fans) fans.push_back(fan.actualRPM);
    // Exact comparison is fine here because whole numbers of this size are held exactly in a
    // double.
    EXPECT_EQ(fans, (std::vector<double>{800, 900, 1100}));
    std::vector<std::string> keys;
    for (const auto& reading : snapshot.temperatures) keys.push_back(reading.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"TA00", "TH00", "Tg00", "Tg01", "Tm00", "Tp00"}));
    ASSERT_TRUE(snapshot.power);
    EXPECT_NEAR(*snapshot.power->cpuWatts, 60.0, 1e-3) << "zenpower stands in for root-only RAPL";
    EXPECT_NEAR(*snapshot.power->gpuWatts, 35.0, 1e-3);
    EXPECT_FALSE(snapshot.power->totalWatts);
    EXPECT_EQ(snapshot.status.systemPower, Reason::notExposedByThisMac);
    // No reason is given for component power because CPU and GPU watts are both present. The
    // missing total has its own reason, checked just above.
    EXPECT_EQ(snapshot.status.componentPower, std::nullopt);

    GPUSampler gpu(machine.roots(), machine.clock());
    auto reading = gpu.sample();
    // The very first sample already has a reading, unlike on the laptop, since the load is read as
    // a ready percentage and needs no baseline.
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->utilizationPercent, 37.0);
    // Exactly 1 GiB in use; the allocated figure below is 50 MiB.
    EXPECT_EQ(reading->inUseBytes, 1073741824u);
    EXPECT_EQ(reading->allocatedBytes, 52428800u);

    ANESampler ane(machine.roots(), machine.clock());
    auto npu = ane.sample();
    ASSERT_TRUE(npu);
    EXPECT_EQ(npu->activeClients, std::vector<std::string>{"llama-server (PID 4242)"});
    // Gives the sampler the interval it would need, so a missing percentage cannot be put down to
    // a first sample.
    machine.advance(1s);
    EXPECT_FALSE(ane.sample()->utilizationPercent) << "the driver publishes no busy time";
}

TEST(SensorMachines, UnwiredSuperIoInputsAreNoTemperature) {
    TestSupport::FixtureMachine machine;
    // Values are millidegrees as the driver prints them. 127000, -55000 and 128000 stand for open
    // inputs; 41500 under the same kind of label is a wired one, so the label alone must not
    // decide.
    const std::vector<std::tuple<int, const char*, const char*>> inputs{
        {1, "SYSTIN", "34000"}, {2, "CPUTIN", "88000"}, {3, "AUXTIN0", "127000"},
        {4, "AUXTIN1", "-55000"}, {5, "AUXTIN2", "41500"}, {6, "AUXTIN3", "128000"}};
    machine.write("sys/class/hwmon/hwmon1/name", "nct6798\n");
    for (const auto& [n, label, milli] : inputs) {
        const std::string base = "sys/class/hwmon/hwmon1/temp" + std::to_string(n);
        machine.write(base + "_label", std::string(label) + "\n");
        machine.write(base + "_input", std::string(milli) + "\n");
    }
    auto client = clientFor(machine);
    ASSERT_NE(client, nullptr);
    auto snapshot = SensorSampler::sample(client.get(), false);
    // A wired AUXTIN input and the other inputs stay; open AUXTIN inputs sit at
    // their register limits and are left out.
    const std::vector<std::pair<std::string, double>> expected{{"TA00", 34.0}, {"TA01", 88.0}, {"TA04", 41.5}};
    EXPECT_EQ(temperatures(snapshot), expected);

    // The wired input comes loose: within the plausible range, yet no temperature.
    machine.write("sys/class/hwmon/hwmon1/temp5_input", "127000\n");
    // The same client is used again, which shows that an input is judged at each sample and not
    // once when the controller opens.
    EXPECT_EQ(temperatures(SensorSampler::sample(client.get(), false)),
              (std::vector<std::pair<std::string, double>>{{"TA00", 34.0}, {"TA01", 88.0}}));
    machine.write("sys/class/hwmon/hwmon1/temp5_input", "41500\n");
    EXPECT_EQ(temperatures(SensorSampler::sample(client.get(), false)), expected) << "and is back once it reads again";
}

// Mixes chips of several kinds to show that numbering runs across chips within a key group:
// acpitz, nct6775 and the unknown chip share the TA keys in hwmon order, while coretemp starts its
// own Tp series.
TEST(SensorMachines, SensorNamesComeFromTheChipAndItsLabels) {
    TestSupport::FixtureMachine machine;
    machine.hwmon(0, "acpitz", {{"temp1_input", "45000"}});
    machine.hwmon(1, "coretemp", {{"temp1_input", "52000"}, {"temp1_label", "Package id 0"}, {"temp2_input", "50000"},
                                  {"temp2_label", "Core 0"}});
    machine.hwmon(2, "nct6775", {{"temp1_input", "34000"}, {"temp1_label", "SYSTIN"}, {"fan2_input", "900"},
                                 {"fan2_label", "CPU FAN"}, {"fan3_input", "1100"}});
    // A chip whose driver text carries markup, line breaks, a terminal escape and a
    // bidirectional override; the raw name never reaches the readings.
    machine.write("sys/class/hwmon/hwmon3/name", "evil<b>\n");
    machine.write("sys/class/hwmon/hwmon3/temp1_input", "40000\n");
    // The label holds a line break on purpose: the text after it turns up in the expected name, so
    // a reader that stopped at the first line would fail.
    machine.write("sys/class/hwmon/hwmon3/temp1_label",
                  "<b>HOT</b>\nline\x1b[2J\xE2\x80\xAEtxet " + std::string(80, 'x') + "\n");
    machine.hwmon(4, "zenpower", {{"power1_input", "45000000"}});
    auto client = clientFor(machine);
    ASSERT_NE(client, nullptr);
    auto snapshot = SensorSampler::sample(client.get(), false);

    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& reading : snapshot.temperatures) named.emplace_back(reading.key, reading.label);
    // The line break and the escape byte each become a space, and the bidirectional override
    // vanishes without one. The name is cut to 48 characters: 34 up to the last space, 13 of the
    // 80 x's and the ellipsis.
    const std::string hostile = "evil<b> \u00B7 <b>HOT</b> line [2Jtxet " + std::string(13, 'x') + "\u2026";
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"TA00", "acpitz \u00B7 temp1"},
                                                                       {"TA01", "nct6775 \u00B7 SYSTIN"},
                                                                       {"TA02", hostile},
                                                                       {"Tp00", "coretemp \u00B7 Package id 0"},
                                                                       {"Tp01", "coretemp \u00B7 Core 0"}}))
        << "keys stay the identity and the order; the names ride along";
    ASSERT_EQ(snapshot.fans.size(), 2u);
    EXPECT_EQ(snapshot.fans[0].name, "nct6775 \u00B7 CPU FAN");
    EXPECT_EQ(snapshot.fans[1].name, "nct6775 \u00B7 fan3");
    ASSERT_TRUE(snapshot.power);
    EXPECT_NEAR(*snapshot.power->cpuWatts, 45.0, 1e-3);
    // An empty string is the answer for a key without a sensor name as well as for an unknown or
    // malformed key, so callers cannot tell these cases apart by it.
    EXPECT_EQ(client->name("PCPC"), "") << "power keys keep the fixed names of the power rows";
    EXPECT_EQ(client->name("F0Mn"), "") << "no such key";
    EXPECT_EQ(client->name("TA0"), "") << "not a key";
}

TEST(SensorMachines, EmptyMachineHasNoSensorsGpuOrAccelerator) {
    TestSupport::FixtureMachine machine;
    // No hwmon chip is no sensors, not a controller that failed to open: the reasons
    // say the machine has none.
    std::string error;
    auto client = clientFor(machine, &error);
    ASSERT_NE(client, nullptr) << error;
    // Fans and temperatures give different reasons: a missing fan counts as not present, a missing
    // temperature as not exposed.
    const SensorSnapshot bare = SensorSampler::sample(client.get(), false);
    EXPECT_TRUE(bare.fans.empty());
    EXPECT_TRUE(bare.temperatures.empty());
    EXPECT_EQ(bare.status.fans, Reason::notPresentOnThisMac);
    EXPECT_EQ(bare.status.temperatures, Reason::notExposedByThisMac);
    // Without a readable sysfs the controller does fail to open.
    std::filesystem::remove_all(machine.sys() / "class");
    // Opening again is needed because the sysfs tree is checked at open. The same `error` string
    // is passed, and now it has to be filled.
    EXPECT_EQ(clientFor(machine, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The samplers have no open step that could fail, so a missing tree has to show as no reading.
    EXPECT_FALSE(GPUSampler(machine.roots(), machine.clock()).sample());
    ANESampler ane(machine.roots(), machine.clock());
    EXPECT_FALSE(ane.isAvailable());
    EXPECT_TRUE(ane.activeClients().empty());
    EXPECT_FALSE(ane.sample());
}

TEST(SensorMachines, BridgeKeepsTheFanKeysAndRefusesWritesToSensors) {
    TestSupport::FixtureMachine machine;
    TestSupport::buildDesktop(machine);
    machine.write("sys/class/hwmon/hwmon2/fan1_min", "300\n");
    // Built by hand instead of through clientFor, which would hand the bridge to a client and
    // leave no way to call it directly. That also makes open() this test's own job.
    Platform::SensorSmcBridge bridge(
        std::make_unique<Platform::SysfsSmcBridge>(Platform::SysfsSmcBridge::Options{machine.sys(), {}}), machine.sys(),
        machine.clock());
    ASSERT_EQ(bridge.open(), Platform::SmcStatus::ok);
    auto count = bridge.readKey(Platform::smcType("#KEY"), 4);
    ASSERT_TRUE(count.ok());
    // The count arrives as four bytes, high byte first, and the lower two are enough here: bytes
    // 0, 0, 1, 4 would mean 260 keys.
    const std::uint32_t keys = (count.value[2] << 8) | count.value[3];
    std::vector<std::uint32_t> listed;
    for (std::uint32_t i = 0; i < keys; ++i) listed.push_back(bridge.keyAtIndex(i).value);
    // Fan keys of the inner bridge and sensor keys of the outer one have to form a single
    // ascending list, reachable by index without a gap between the two.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_NE(std::find(listed.begin(), listed.end(), Platform::smcType("F1Mn")), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), Platform::smcType("Tp00")), listed.end());
    EXPECT_EQ(bridge.writeKey(Platform::smcType("Tp00"), 4, std::vector<std::uint8_t>(4, 0)),
              Platform::SmcStatus::writeFailed);
    // Names the file behind a key, so a reading can be traced back to its chip and input.
    EXPECT_EQ(bridge.sensorSource(Platform::smcType("TH00")),
              (machine.sys() / "class/hwmon/hwmon3/temp1_input").string());
}

}  // namespace
