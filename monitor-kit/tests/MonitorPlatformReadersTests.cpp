/*
 * Feeds the Linux readers text and folders made up by the tests and compares the parsed results.
 * The CPU list, mount, release and load average parsers take strings directly, so no system file
 * is needed. The power supply reader works on files, so its test builds a small tree in a
 * temporary folder and rewrites the status between reads. Some parsers reject a whole input for
 * one bad part, while others drop only the bad line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MonitorFixtures.hpp"
#include "Platform/CpuList.hpp"
#include "Platform/LoadAverage.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/OsRelease.hpp"
#include "Platform/PowerSources.hpp"

// The Linux readers behind the monitor engine, on hostile and unusual input.

TEST(MonitorPlatformReadersTest, CpuLists) {
    struct Case {
        const char* text;
        std::optional<std::vector<int>> cpus;
    };
    // An empty line is a valid list without CPUs, which differs from no list at all. The result is
    // sorted, so "5,1-2" gives 1, 2, 5. One bad item rejects everything, and so does a well-formed
    // range that is far too large.
    const Case cases[] = {
        {"0-3,8,10-11\n", std::vector<int>{0, 1, 2, 3, 8, 10, 11}},
        {"5,1-2", std::vector<int>{1, 2, 5}},
        {"\n", std::vector<int>{}},
        {"3-1", std::nullopt},
        {"0-", std::nullopt},
        {"a", std::nullopt},
        {"0,,1", std::nullopt},
        {"0-99999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::parseCpuList(c.text), c.cpus) << c.text;
}

TEST(MonitorPlatformReadersTest, MountInfoLines) {
    // Escapes are three octal digits: \040 becomes a space and \134 a backslash, while the
    // two-digit \04 stays as written. The broken line, the one without a lone dash and the one
    // with a relative mount point are dropped without losing their neighbours. The last line needs
    // no newline.
    auto mounts = Platform::parseMountInfo(
        "36 35 98:0 /mnt1 /mnt/parent\\040dir rw,noatime master:1 shared:2 - ext3 /dev/root rw\n"
        "37 35 98:0 / /back\\134slash rw - ext4 /dev/sda2 rw\n"
        "broken line\n"
        "38 35 98:0 / /no-separator rw ext4 /dev/sda3 rw\n"
        "39 35 98:0 / relative rw - ext4 /dev/sda4 rw\n"
        "40 35 98:0 / /trailing\\04 rw - ext4 /dev/sda5 rw");
    const std::vector<Platform::MountEntry> expected = {
        {"/mnt1", "/mnt/parent dir", "ext3", "/dev/root", "rw,noatime", 98, 0},
        {"/", "/back\\slash", "ext4", "/dev/sda2", "rw", 98, 0},
        {"/", "/trailing\\04", "ext4", "/dev/sda5", "rw", 98, 0},
    };
    EXPECT_EQ(mounts, expected);

    EXPECT_TRUE(Platform::isUserVisibleVolume({"/", "/", "overlay", "overlay"}));
    EXPECT_TRUE(Platform::isUserVisibleVolume({"/", "/media/usb", "vfat", "/dev/sdb1"}));
    EXPECT_TRUE(Platform::isUserVisibleVolume({"/", "/mnt/share", "cifs", "//nas/share"}));
    EXPECT_FALSE(
        Platform::isUserVisibleVolume({"/", "/srv/share", "nfs4", "nas:/x"}));  // not where volumes go
    EXPECT_FALSE(Platform::isUserVisibleVolume({"/", "/mnt/ram", "tmpfs", "tmpfs"}));
    // The mount shows only the folder /sub of its file system, so it does not count as a volume of
    // its own.
    EXPECT_FALSE(Platform::isUserVisibleVolume({"/sub", "/mnt/bind", "ext4", "/dev/sda1"}));
}

TEST(MonitorPlatformReadersTest, OsReleaseAndLoadAverages) {
    // Comments, a line without a key and a line without an equals sign add no field, which leaves
    // three. Quotes around a value are removed and escaped quotes inside it are unescaped.
    auto fields = Platform::parseOsRelease(
        "# comment\nNAME=\"Debian \\\"GNU\\\"/Linux\"\nVERSION='12 "
        "(bookworm)'\nID=debian\n=novalue\nBROKEN\n");
    EXPECT_EQ(fields["NAME"], "Debian \"GNU\"/Linux");
    EXPECT_EQ(fields["VERSION"], "12 (bookworm)");
    EXPECT_EQ(fields["ID"], "debian");
    EXPECT_EQ(fields.size(), 3u);

    EXPECT_EQ(Platform::parseLoadAverages("0.52 0.58 0.59 2/1234 5678\n"),
              (std::array<double, 3>{0.52, 0.58, 0.59}));
    EXPECT_FALSE(Platform::parseLoadAverages("0.52 0.58\n"));
    // Number parsers commonly accept "nan", so it has to be refused explicitly, just like the
    // trailing letter below.
    EXPECT_FALSE(Platform::parseLoadAverages("0.52 nan 0.59 1/2 3\n"));
    EXPECT_FALSE(Platform::parseLoadAverages("0.52x 0.58 0.59\n"));
}

TEST(MonitorPlatformReadersTest, PowerSourceStateWithoutMainsFollowsBatteryStatus) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto base = std::filesystem::temp_directory_path() / ("zelkor-power-" + std::to_string(::getpid()));
    auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    };
    Platform::SystemRoots roots{base / "proc", base / "sys", base / "etc"};
    // The tree holds no mains supply, so the power state can come only from the battery's status.
    const auto battery = base / "sys/class/power_supply/BAT1";
    write(battery / "type", "Battery");
    write(battery / "charge_now", "2500000");
    write(battery / "charge_full", "5000000");
    write(battery / "charge_full_design", "5200000");

    const std::pair<const char*, std::optional<std::string>> statuses[] = {
        {"Discharging", "Battery Power"}, {"Charging", "AC Power"},  {"Full", "AC Power"},
        {"Not charging", "AC Power"},     {"Unknown", std::nullopt},
    };
    for (const auto& [status, state] : statuses) {
        // Opening the file truncates it, so each pass replaces the previous status.
        write(battery / "status", status);
        auto sources = Platform::readPowerSources(roots);
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0], (Platform::PowerSourceDescription{"InternalBattery", 2500000, 5000000, state}))
            << status;
    }
    write(battery / "present", "0");  // pulled out: no power source, but the controller still answers
    EXPECT_TRUE(Platform::readPowerSources(roots).empty());
    EXPECT_EQ(Platform::readSmartBattery(roots),
              (Platform::SmartBatteryProperties{0, 5200000, 5000000, std::nullopt, std::nullopt}));
    std::filesystem::remove_all(base);
}
