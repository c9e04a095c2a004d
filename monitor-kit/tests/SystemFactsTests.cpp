/*
 * Checks host readings taken from Linux system files, from two sides. Some tests point the code at
 * fixture machines ("laptop", "desktop", "arm") and compare whole results, including what is
 * absent when a machine lacks the source. Others feed hand-made text, mount tables or battery
 * records to the parsing and rating functions, where limits and rounding are easier to pin down.
 * Absence is an empty optional throughout, so a missing reading is never confused with zero. The
 * volume test also records which mounts are asked for their capacity, because the order and the
 * skipped mounts are part of what it checks.
 */
#include <gtest/gtest.h>

#include "MonitorFixtures.hpp"
#include "Platform/LinuxSysctl.hpp"
#include "Platform/MemoryPressure.hpp"
#include "Platform/ProcStat.hpp"
#include "MonitorKit/SystemFacts.hpp"

using namespace MonitorKit;
using Platform::PowerSourceDescription;
using Platform::SmartBatteryProperties;

namespace {

// The cast is needed because a floating-point duration does not convert implicitly to the clock's
// integer ticks; it truncates to the clock's resolution. Tests use it for fixed moments with
// fractions, such as 1699990100.5.
std::chrono::system_clock::time_point at(double secondsSince1970) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(secondsSince1970)));
}

}  // namespace

TEST(SystemFactsTest, PressureSwapLoadAndUptime) {
    auto laptop = MonitorFixtures::roots("laptop");
    // some avg10 = 12.5 % is a warning; full avg10 stays below the critical line.
    EXPECT_EQ(SystemFacts::memoryPressureRaw(Platform::LinuxSysctl(laptop)), 2);
    // EXPECT_FALSE on an optional checks that it is empty; a stored 0 would count as true and fail
    // here.
    EXPECT_FALSE(SystemFacts::memoryPressureRaw(Platform::LinuxSysctl(MonitorFixtures::roots("desktop"))));
    // Both figures are in KiB: 8388608 - 7340032 = 1048576 KiB, times 1024 is 1073741824 bytes.
    // The ull suffix keeps the sum in 64 bits.
    EXPECT_EQ(SystemFacts::swapUsedBytes(laptop), (8388608ull - 7340032ull) * 1024);
    EXPECT_FALSE(SystemFacts::swapUsedBytes(MonitorFixtures::roots("desktop"))) << "SwapTotal 0: no swap to show";
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(SystemFacts::loadAverages(laptop), (SystemFacts::LoadAverages{0.52, 0.58, 0.59}));
    EXPECT_FALSE(SystemFacts::loadAverages(MonitorFixtures::roots("arm")));

    // The uptime counter, with its hundredths, measured to `now`.
    const auto now = std::chrono::system_clock::now();
    // The half second of tolerance absorbs the time that passes between taking `now` and reading
    // the clock again. value_or(0) turns an absent result into a plain mismatch instead of an
    // invalid dereference.
    EXPECT_NEAR(SystemFacts::secondsSinceBoot(now, laptop).value_or(0), 4242.37, 0.5);
    EXPECT_NEAR(SystemFacts::secondsSinceBoot(now + std::chrono::seconds(60), laptop).value_or(0), 4302.37, 0.5);
    // Two hours are 7200 s, more than the 4242.37 s of uptime, so the difference would be
    // negative, about -2958 s.
    EXPECT_FALSE(SystemFacts::secondsSinceBoot(now - std::chrono::hours(2), laptop));  // before boot: absent
    // Without an uptime file, the whole-second boot time of stat.
    EXPECT_DOUBLE_EQ(*SystemFacts::secondsSinceBoot(at(1699990100.5), MonitorFixtures::roots("desktop")), 100.5);
    // The first field is the uptime and the second is ignored; a negative or non-numeric first
    // field gives no value rather than 0.
    EXPECT_EQ(Platform::parseUptime("12.5 40.0\n"), 12.5);
    EXPECT_FALSE(Platform::parseUptime("-3 1\n"));
    EXPECT_FALSE(Platform::parseUptime("x\n"));
    // The boot time comes as seconds and microseconds: 4 + 0.5 = 4.5, and 10 - 4.5 = 5.5.
    EXPECT_DOUBLE_EQ(*SystemFacts::secondsSinceBoot(at(10.0), 4, 500000), 5.5);
    // A boot second of 0 means unknown, just like a missing one; otherwise the result would be a
    // plausible but false 10 s.
    EXPECT_FALSE(SystemFacts::secondsSinceBoot(at(10.0), 0));
    EXPECT_FALSE(SystemFacts::secondsSinceBoot(at(10.0), std::nullopt));
}

TEST(SystemFactsTest, PressureLevelsFromPsi) {
    struct Case {
        const char* text;
        std::optional<int> level;
    };
    // The rows sit on both sides of the limits. "some" at 9.99 stays at level 1 and at 10.00
    // becomes 2; "full" at 10.00 gives 4, which outranks the 2 that "some" at 55.00 would give. A
    // missing "full" line is tolerated, but without a readable "some" line there is no level, even
    // with "full" at 50.00.
    const Case cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
         1},
        {"some avg10=9.99 avg60=0 avg300=0 total=0\nfull avg10=9.99 avg60=0 avg300=0 total=0\n", 1},
        {"some avg10=10.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", 2},
        {"some avg10=55.00 avg60=0 avg300=0 total=0\nfull avg10=10.00 avg60=0 avg300=0 total=0\n", 4},
        {"some avg10=20.00 avg60=0 avg300=0 total=0\n", 2},  // no "full" line
        {"full avg10=50.00 avg60=0 avg300=0 total=0\n", std::nullopt},
        {"some avg10=abc\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto stall = Platform::parsePressureStall(c.text);
        // Stays empty when parsing fails, so rejected text and rated text are compared through the
        // same expectation.
        std::optional<int> level;
        if (stall) level = Platform::memoryPressureLevel(*stall);
        EXPECT_EQ(level, c.level) << c.text;
    }
}

TEST(SystemFactsTest, VolumesOfTheLaptop) {
    std::vector<std::string> asked;
    // Stands in for the file system query and notes each mount point in call order, before
    // deciding on the answer, so mounts that are later left out still show up in `asked`.
    auto reader = [&](const Platform::MountEntry& entry) -> std::optional<Platform::VolumeCapacity> {
        asked.push_back(entry.mountPoint);
        if (entry.mountPoint == "/") return Platform::VolumeCapacity{1000, 400};
        if (entry.mountPoint == "/media/backup") return Platform::VolumeCapacity{0, 0};  // empty: left out
        // A zero in the second figure alone does not drop a volume; compare /media/backup, where
        // both are 0.
        if (entry.mountPoint == "/mnt/nas") return Platform::VolumeCapacity{5000, 0};
        return Platform::VolumeCapacity{2000, 1500};
    };
    auto volumes = SystemFacts::volumes(MonitorFixtures::roots("laptop"), reader);
    const std::vector<SystemFacts::Volume> expected = {
        {"/", true, 1000, 400},
        {"/run/media/ada/My Passport", true, 2000, 1500},  // "\040" decoded
        {"/mnt/nas", false, 5000, 0},
    };
    EXPECT_EQ(volumes, expected);
    // /proc, /run (tmpfs), /home (not a removable location), the bind mount and the
    // tmpfs below /mnt are never asked for; /media/backup once, for its top mount.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/", "/run/media/ada/My Passport", "/media/backup", "/mnt/nas"}));

    // A reader that fails for every mount leaves no volumes at all, the root included.
    auto failing = [](const Platform::MountEntry&) { return std::optional<Platform::VolumeCapacity>(); };
    EXPECT_TRUE(SystemFacts::volumes(MonitorFixtures::roots("laptop"), failing).empty());

    // A chroot's mount table lists no "/", and a missing table lists nothing: the
    // root is still asked for first.
    const std::vector<Platform::MountEntry> chroot = {{"/", "/mnt/usb", "ext4", "/dev/sdb1"}};
    // The reader appends to this vector by reference, so the laptop's four entries must go before
    // the next order check.
    asked.clear();
    EXPECT_EQ(SystemFacts::volumes(chroot, reader),
              (std::vector<SystemFacts::Volume>{{"/", true, 1000, 400}, {"/mnt/usb", true, 2000, 1500}}));
    EXPECT_EQ(asked, (std::vector<std::string>{"/", "/mnt/usb"}));
    EXPECT_EQ(SystemFacts::volumes(std::nullopt, reader), (std::vector<SystemFacts::Volume>{{"/", true, 1000, 400}}));
}

TEST(SystemFactsTest, BatteryFromPowerSources) {
    auto source = [](std::optional<std::int64_t> current, std::optional<std::int64_t> max,
                     std::optional<std::string> state) {
        // The type is fixed to the internal battery; the UPS row below builds its record directly
        // to get another type.
        return PowerSourceDescription{"InternalBattery", current, max, std::move(state)};
    };
    struct Case {
        const char* name;
        std::vector<PowerSourceDescription> sources;
        std::optional<SmartBatteryProperties> controller;
        SystemFacts::Battery expected;
    };
    // The percentage is current * 100 / max in whole numbers: 4999 of 5000 gives 99, 5100 of 5000
    // gives 102 and is capped to 100, and a max of 0 gives none instead of dividing. "Battery
    // Power" reads as true, other text as false, no text as absent. With controller data alone, an
    // installed flag of 1 without a design capacity still counts as no battery, while a design
    // capacity without the flag counts as one.
    const Case cases[] = {
        {"integer division", {source(4999, 5000, "Battery Power")}, std::nullopt, {true, 99, true, 0, 0, std::nullopt}},
        {"capped at 100", {source(5100, 5000, "AC Power")}, std::nullopt, {true, 100, false, 0, 0, std::nullopt}},
        {"max of 0",
         {source(10, 0, std::nullopt)},
         std::nullopt,
         {true, std::nullopt, std::nullopt, 0, 0, std::nullopt}},
        {"other state text", {source(50, 100, "Offline")}, std::nullopt, {true, 50, false, 0, 0, std::nullopt}},
        {"later source wins, missing figures stay",
         {source(10, 100, "Battery Power"), source(std::nullopt, std::nullopt, "AC Power")},
         std::nullopt,
         {true, 10, false, 0, 0, std::nullopt}},
        {"UPS is not internal", {{"UPS", 50, 100, "AC Power"}}, std::nullopt, {}},
        {"desktop", {}, std::nullopt, {}},
        {"controller says not installed",
         {},
         SmartBatteryProperties{0, 5000, 4800, std::nullopt, 7},
         {false, std::nullopt, std::nullopt, 5000, 4800, 7}},
        {"controller without installed flag",
         {},
         SmartBatteryProperties{std::nullopt, 5000, std::nullopt, 4500, std::nullopt},
         {true, std::nullopt, std::nullopt, 5000, 4500, std::nullopt}},
        {"controller without design capacity",
         {},
         SmartBatteryProperties{1, std::nullopt, 4800, std::nullopt, 3},
         {false, std::nullopt, std::nullopt, 0, 4800, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemFacts::makeBattery(c.sources, c.controller), c.expected) << c.name;
    }
}

TEST(SystemFactsTest, BatteryOfFixtureMachines) {
    // BAT0 at 87 % with AC offline; the mouse battery (scope Device) is ignored.
    EXPECT_EQ(SystemFacts::battery(MonitorFixtures::roots("laptop")),
              (SystemFacts::Battery{true, 87, true, 57000000, 51300000, 123}));
    // A machine without a battery gives the default-constructed value, so callers get a comparable
    // result rather than an absent one.
    EXPECT_EQ(SystemFacts::battery(MonitorFixtures::roots("desktop")), SystemFacts::Battery{});
}
