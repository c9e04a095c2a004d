/*
 * Checks two implementations of the same key-based interface: one that maps four-character keys
 * onto sysfs files, and one that answers from a JSON table. The sysfs tests build a fake tree,
 * open a bridge on it, then compare key reads and writes with the files underneath. The simulated
 * table is tested for injected faults, write limits and saving to its file. In both, a key request
 * before open() is answered with notOpen, so the tests open first. Values travel as big-endian
 * bytes, which the expected arrays spell out.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/AtomicFile.hpp"
#include "Platform/SimulatedSmc.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "TempDir.hpp"

using namespace Platform;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Dereferences the optional unchecked, so pass names of exactly four characters; smcCode gives no
// value for names of three or five.
std::uint32_t key(const char* name) { return *smcCode(name); }

// An unreadable file gives "?", which matches no expected value, so the comparison fails with a
// visible text instead of a crash. Trailing newlines are dropped because FakeSys::write adds one,
// while the code under test may write with or without it.
std::string trimmed(const fs::path& file) {
    std::string text = readFile(file).value_or("?");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A fake /sys: one fan chip with a pwm-only fan and a fan with an rpm target,
// a second chip with one more fan, a battery with a charge limit and AC power.
class FakeSys {
public:
    // The gaps matter as much as the files: fan1 has no fan1_target, fan2 has no pwm2, and hwmon10
    // has neither a name nor limits. The bridge must number fans by chip number, since by plain
    // text order "hwmon10" would come before "hwmon2" and take F0.
    FakeSys() {
        write("class/hwmon/hwmon2/name", "it87");
        write("class/hwmon/hwmon2/fan1_input", "1500");
        write("class/hwmon/hwmon2/fan1_min", "1200");
        write("class/hwmon/hwmon2/fan1_max", "6000");
        write("class/hwmon/hwmon2/pwm1", "64");
        write("class/hwmon/hwmon2/pwm1_enable", "5");
        write("class/hwmon/hwmon2/fan2_input", "900");
        write("class/hwmon/hwmon2/fan2_min", "800");
        write("class/hwmon/hwmon2/fan2_max", "3000");
        write("class/hwmon/hwmon2/fan2_target", "1000");
        write("class/hwmon/hwmon2/pwm2_enable", "2");
        write("class/hwmon/hwmon10/fan1_input", "2000");
        write("class/hwmon/hwmon0/name", "acpitz");  // no fans
        write("class/power_supply/AC/type", "Mains");
        write("class/power_supply/BAT0/type", "Battery");
        write("class/power_supply/BAT0/charge_control_end_threshold", "100");
    }
    // Replaces the whole content and ends it with a newline, as sysfs attributes usually do.
    // Parent folders are made on demand, so a test can add a new device with one call.
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << text << "\n";
    }
    fs::path operator/(const std::string& rel) const { return dir / rel; }
    PlatformTest::TempDir dir;
};

}  // namespace

TEST(SmcCodeTest, NamesAndCodes) {
    // The first character lands in the highest byte: F, 0, M, d are 46, 30, 4D, 64 in hex.
    EXPECT_EQ(smcCode("F0Md"), 0x46304D64u);
    EXPECT_EQ(smcType("fpe2"), *smcCode("fpe2"));
    EXPECT_EQ(smcName(0x43485741u), "CHWA");
    EXPECT_FALSE(smcCode("F10Md"));
    EXPECT_FALSE(smcCode("abc"));
}

TEST(SysfsSmcBridgeTest, AnswersFanAndBatteryKeys) {
    FakeSys sys;
    SysfsSmcBridge bridge({sys.dir.path(), sys / "state/auto-modes.json"});
    ASSERT_EQ(bridge.open(), SmcStatus::ok);

    struct Read { const char* key; std::uint32_t type; Bytes bytes; };
    // fpe2 is a big-endian 16-bit number with two fraction bits, so the rpm is multiplied by 4:
    // 1500 gives 6000, which is 0x1770, and 2000 gives 8000, which is 0x1F40.
    const Read reads[] = {
        {"FNum", smcType("ui8 "), {3}},          {"F0Ac", smcType("fpe2"), {0x17, 0x70}},  // 1500 rpm
        {"F0Mn", smcType("fpe2"), {0x12, 0xC0}},                                           // 1200
        {"F0Mx", smcType("fpe2"), {0x5D, 0xC0}},                                           // 6000
        {"F0Md", smcType("ui8 "), {0}},           // pwm1_enable 5: automatic
        {"F0Dc", smcType("ui8 "), {64}},          // pwm1, the duty as the driver keeps it
        {"F1Tg", smcType("fpe2"), {0x0F, 0xA0}},  // fan2_target 1000
        {"F2Ac", smcType("fpe2"), {0x1F, 0x40}},  // second chip, numbered after hwmon2
        {"CHWA", smcType("ui8 "), {100}},
    };
    for (const Read& r : reads) {
        auto info = bridge.keyInfo(key(r.key));
        ASSERT_TRUE(info.ok()) << r.key;
        EXPECT_EQ(info.value.dataType, r.type) << r.key;
        EXPECT_EQ(info.value.dataSize, r.bytes.size()) << r.key;
        EXPECT_EQ(bridge.readKey(key(r.key), info.value.dataSize).value, r.bytes) << r.key;
    }
    // No target is derived from a duty and fan1_max (an alarm limit to most drivers).
    for (const char* missing : {"F0Tg", "F1Dc", "F2Mn", "F2Md", "F2Tg", "F3Ac", "CH0C", "CHTE"}) {
        // A key exists only when its file does: fan1 has no target file, fan2 no pwm2, the fan on
        // hwmon10 nothing but its input, and there is no fourth fan.
        EXPECT_EQ(bridge.keyInfo(key(missing)).status, SmcStatus::keyNotFound) << missing;
    }
    EXPECT_EQ(bridge.writeKey(key("F0Ac"), 2, Bytes{0, 0}), SmcStatus::writeFailed);  // read-only

    auto count = bridge.readKey(key("#KEY"), 4);
    ASSERT_TRUE(count.ok());
    // The count is a four-byte big-endian number; the two low bytes are enough for the 14 keys
    // expected here.
    const std::uint32_t keys = (count.value[2] << 8) | count.value[3];
    std::vector<std::string> listed;
    for (std::uint32_t i = 0; i < keys; ++i) listed.push_back(smcName(bridge.keyAtIndex(i).value));
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(listed.size(), 14u);  // #KEY CHWA FNum, F0 x5, F1 x5, F2Ac
    // Indexes run from 0 to keys - 1, so the count itself is the first one refused.
    EXPECT_EQ(bridge.keyAtIndex(keys).status, SmcStatus::badArgument);

    // it87 documents neither a safe duty nor its min/max as a target range: its lowest
    // safe duty can only be measured.
    EXPECT_EQ(bridge.fanAbilities(0),
              (SmcFanAbilities{true, false, std::nullopt, std::nullopt, std::nullopt, true}));
    // The first flag follows the pwm file and the second the target file, so fan 1 has them the
    // other way round from fan 0. Fan 2 has neither and equals a default value, whereas fan 3 does
    // not exist and gives no value at all.
    EXPECT_EQ(bridge.fanAbilities(1),
              (SmcFanAbilities{false, true, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(bridge.fanAbilities(2), SmcFanAbilities{});
    EXPECT_FALSE(bridge.fanAbilities(3));
    EXPECT_EQ(bridge.chargeLimits(), (std::vector<SmcBatteryLimit>{{"BAT0", 100}}));
}

TEST(SysfsSmcBridgeTest, ForcingAFanRemembersAndRestoresTheDriverMode) {
    FakeSys sys;
    const fs::path store = sys / "state/auto-modes.json";
    fs::create_directories(store.parent_path());
    {
        // The inner block destroys this bridge before the next one opens, so whatever the second
        // knows must come from the store file or the tree.
        SysfsSmcBridge bridge({sys.dir.path(), store});
        ASSERT_EQ(bridge.open(), SmcStatus::ok);
        // This write replaces the 5 in pwm1_enable with 1, so the old value has to be kept
        // elsewhere or it could not be restored below.
        EXPECT_EQ(bridge.writeKey(key("F0Md"), 1, Bytes{1}), SmcStatus::ok);
        EXPECT_EQ(trimmed(sys / "class/hwmon/hwmon2/pwm1_enable"), "1");
        EXPECT_EQ(bridge.readKey(key("F0Md"), 1).value, Bytes{1});
        EXPECT_EQ(bridge.writeKey(key("F0Dc"), 1, Bytes{255}), SmcStatus::ok);  // full speed
        EXPECT_EQ(trimmed(sys / "class/hwmon/hwmon2/pwm1"), "255");
        // 0x0C80 is 3200, and a quarter of that is 800 rpm.
        EXPECT_EQ(bridge.writeKey(key("F1Tg"), 2, Bytes{0x0C, 0x80}), SmcStatus::ok);  // 800 rpm
        EXPECT_EQ(trimmed(sys / "class/hwmon/hwmon2/fan2_target"), "800");
        // The mode key takes one byte, 0 or 1: the value 7 is refused, and so is a size of 2 even
        // though its first byte would be valid.
        EXPECT_EQ(bridge.writeKey(key("F0Md"), 1, Bytes{7}), SmcStatus::badArgument);
        EXPECT_EQ(bridge.writeKey(key("F0Md"), 2, Bytes{1, 0}), SmcStatus::badArgument);
    }
    // A new bridge (a restarted daemon) still knows the driver's own value.
    SysfsSmcBridge restarted({sys.dir.path(), store});
    ASSERT_EQ(restarted.open(), SmcStatus::ok);
    // The file now holds 1, so getting 5 back, and not the fallback 2, shows that the stored value
    // was used.
    EXPECT_EQ(restarted.writeKey(key("F0Md"), 1, Bytes{0}), SmcStatus::ok);
    EXPECT_EQ(trimmed(sys / "class/hwmon/hwmon2/pwm1_enable"), "5");
    // Without a remembered value automatic means 2.
    EXPECT_EQ(restarted.writeKey(key("F1Md"), 1, Bytes{0}), SmcStatus::ok);
    EXPECT_EQ(trimmed(sys / "class/hwmon/hwmon2/pwm2_enable"), "2");
}

TEST(SysfsSmcBridgeTest, ChargeLimitIsWrittenAsPercentAndReadBack) {
    FakeSys sys;
    sys.write("class/power_supply/BAT1/type", "Battery");
    sys.write("class/power_supply/BAT1/charge_control_end_threshold", "100");
    SysfsSmcBridge bridge({sys.dir.path(), {}});
    ASSERT_EQ(bridge.open(), SmcStatus::ok);
    // One key stands for all batteries: a single write must reach both threshold files.
    EXPECT_EQ(bridge.writeKey(key("CHWA"), 1, Bytes{80}), SmcStatus::ok);
    EXPECT_EQ(trimmed(sys / "class/power_supply/BAT0/charge_control_end_threshold"), "80");
    EXPECT_EQ(trimmed(sys / "class/power_supply/BAT1/charge_control_end_threshold"), "80");
    EXPECT_EQ(bridge.readKey(key("CHWA"), 1).value, Bytes{80});
    // 0 and 101 lie just outside the accepted percentages.
    EXPECT_EQ(bridge.writeKey(key("CHWA"), 1, Bytes{0}), SmcStatus::badArgument);
    EXPECT_EQ(bridge.writeKey(key("CHWA"), 1, Bytes{101}), SmcStatus::badArgument);

    // An attribute that cannot be read or written fails the write, never silently, and
    // leaves the other battery as it was.
    fs::remove(sys / "class/power_supply/BAT1/charge_control_end_threshold");
    // A directory in place of the file makes opening it for writing fail even for root, whom
    // permission bits would not stop.
    fs::create_directory(sys / "class/power_supply/BAT1/charge_control_end_threshold");
    // Which failure status comes back is left open; what counts is that it is not ok and that BAT0
    // ends at 80, not 90.
    EXPECT_NE(bridge.writeKey(key("CHWA"), 1, Bytes{90}), SmcStatus::ok);
    EXPECT_EQ(trimmed(sys / "class/power_supply/BAT0/charge_control_end_threshold"), "80");
}

TEST(SysfsSmcBridgeTest, UnavailableSysfsAndClosedBridge) {
    PlatformTest::TempDir empty;
    SysfsSmcBridge missing({empty / "nothing", {}});
    EXPECT_EQ(missing.open(), SmcStatus::notOpen);
    EXPECT_FALSE(missing.lastOpenError().empty());
    EXPECT_EQ(missing.keyInfo(key("FNum")).status, SmcStatus::notOpen);

    // An empty class folder is a valid machine without fans: open() succeeds and FNum reads 0
    // instead of being missing, while the charge key is absent because there is no battery.
    fs::create_directories(empty / "sys/class");
    SysfsSmcBridge bare({empty / "sys", {}});
    ASSERT_EQ(bare.open(), SmcStatus::ok);
    EXPECT_EQ(bare.readKey(key("FNum"), 1).value, Bytes{0});
    EXPECT_EQ(bare.keyInfo(key("CHWA")).status, SmcStatus::keyNotFound);
    bare.close();
    EXPECT_EQ(bare.readKey(key("FNum"), 1).status, SmcStatus::notOpen);
}

TEST(SimulatedSmcTest, FileTableFaultsAndPersistence) {
    PlatformTest::TempDir dir;
    const fs::path file = dir / "smc.json";
    // Bytes are hex, so CHWA starts at 0x64, which is 100. BIG! gives one byte but declares a size
    // of 40.
    std::ofstream(file) << R"({"keys":{
        "F0Md":{"type":"ui8 ","bytes":"00"},
        "F0Tg":{"type":"fpe2","bytes":"0000","faults":["write"]},
        "CHWA":{"type":"ui8 ","bytes":"64","writeLimit":1},
        "BIG!":{"type":"ch8*","bytes":"ab","size":40},
        "HIDE":{"type":"ui8 ","bytes":"00","faults":["info"]},
        "NORD":{"type":"ui8 ","bytes":"00","faults":["read"]}}})";
    std::string error;
    auto smc = SimulatedSmc::fromFile(file, true, &error);
    ASSERT_TRUE(smc) << error;
    EXPECT_EQ(smc->keyInfo(key("F0Md")).status, SmcStatus::notOpen);
    ASSERT_EQ(smc->open(), SmcStatus::ok);

    EXPECT_EQ(smc->keyInfo(key("BIG!")).value.dataSize, 40u);
    // A read returns at most 32 bytes although the key reports 40; the table itself keeps all 40,
    // as the reload below shows.
    EXPECT_EQ(smc->readKey(key("BIG!"), 40).value.size(), 32u);
    // The "info" fault makes an existing key look as if it were missing.
    EXPECT_EQ(smc->keyInfo(key("HIDE")).status, SmcStatus::keyNotFound);
    EXPECT_EQ(smc->readKey(key("NORD"), 1).status, SmcStatus::readFailed);
    EXPECT_EQ(smc->writeKey(key("F0Tg"), 2, Bytes{1, 2}), SmcStatus::writeFailed);
    EXPECT_EQ(smc->writeKey(key("F0Md"), 4, Bytes{1}), SmcStatus::badArgument);
    EXPECT_EQ(smc->writeKey(key("CHWA"), 1, Bytes{80}), SmcStatus::ok);
    EXPECT_EQ(smc->writeKey(key("CHWA"), 1, Bytes{90}), SmcStatus::writeFailed);
    EXPECT_EQ(smc->writeKey(key("F0Md"), 1, Bytes{1}), SmcStatus::ok);
    // Only writes that succeeded are recorded, in order: the faulted F0Tg, the wrongly sized F0Md
    // and the second CHWA write leave no entry.
    EXPECT_EQ(smc->writes(), (std::vector<SimulatedSmc::Write>{{"CHWA", {80}}, {"F0Md", {1}}}));
    auto count = smc->readKey(key("#KEY"), 4);
    // Six keys from the file plus #KEY itself make 7; the hidden key is counted too.
    EXPECT_EQ(count.value, (Bytes{0, 0, 0, 7}));

    // The first object is still alive here, so its writes must have reached the file as they were
    // made, not on destruction.
    auto reloaded = SimulatedSmc::fromFile(file, false, &error);
    ASSERT_TRUE(reloaded) << error;
    EXPECT_EQ(reloaded->bytes("F0Md"), Bytes{1});
    EXPECT_EQ(reloaded->bytes("CHWA"), Bytes{80});
    EXPECT_EQ(reloaded->bytes("BIG!")->size(), 40u);
    // bytes() answers on a closed object, but writeKey needs open() first; without it the check
    // below would get notOpen.
    reloaded->open();
    EXPECT_EQ(reloaded->writeKey(key("CHWA"), 1, Bytes{90}), SmcStatus::writeFailed);  // the limit persisted

    // In turn: a top level that is no object, a key name of seven characters, an odd number of hex
    // digits, and JSON that breaks off.
    for (const char* bad : {"[]", R"({"keys":{"TOOLONG":{"type":"ui8 ","bytes":"00"}}})",
                            R"({"keys":{"F0Md":{"type":"ui8 ","bytes":"0"}}})", "{"}) {
        std::ofstream(file) << bad;
        EXPECT_FALSE(SimulatedSmc::fromFile(file, false, &error)) << bad;
    }
    EXPECT_FALSE(SimulatedSmc::fromFile(dir / "missing.json", false, &error));
}
