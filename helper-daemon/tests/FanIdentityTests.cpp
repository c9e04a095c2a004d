// The daemon over the sysfs bridge on a fixture tree laid out as the kernel does it:
// /sys/class/hwmon/hwmonN links into /sys/devices, and N is whatever the chip got
// at this boot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <map>

#include "HelperDaemon/HelperService.hpp"
#include "HelperDaemon/RequestHandler.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "PrivilegedHelperKit/RestoreJournal.hpp"

using namespace HelperDaemon;
using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

namespace {

const std::string superIo = "devices/platform/nct6775.656";
const std::string graphics = "devices/pci0000:00/0000:00:01.0/0000:03:00.0";

std::string trimmed(const fs::path& file) {
    std::string text = Platform::readFile(file).value_or("<missing>");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

class FanIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fan-identity-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        sys = dir / "sys";
        state = dir / "state";
        fs::create_directories(sys / "class/hwmon");
    }
    void TearDown() override {
        service.reset();
        fs::remove_all(dir);
    }

    void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // One fan chip: its hwmon folder below the device, the device link, and the class link.
    void addChip(int number, const std::string& device, const std::string& driver, const std::string& automatic) {
        const fs::path hwmon = sys / device / "hwmon" / ("hwmon" + std::to_string(number));
        write(hwmon / "name", driver);
        write(hwmon / "fan1_input", "1500");
        write(hwmon / "fan1_min", "1000");
        write(hwmon / "fan1_max", "5000");
        write(hwmon / "fan1_target", "1500");
        write(hwmon / "pwm1_enable", automatic);
        write(hwmon / "pwm1", "120");
        // The lowest duty the Super I/O's own control runs the fan at: what Quiet may use.
        if (driver == "nct6775") write(hwmon / "pwm1_floor", "48");
        fs::create_directory_symlink("../..", hwmon / "device");
        fs::create_directory_symlink(fs::path("../..") / device / "hwmon" / hwmon.filename(),
                                     sys / "class/hwmon" / hwmon.filename());
        chips[driver] = hwmon;
    }
    // A chip with no device link, as a virtual driver registers it: its hwmon folder sits
    // in devices/virtual/hwmon beside every other such chip. Known as "pwmfan<number>".
    void addVirtualChip(int number, const std::string& automatic, const std::string& duty) {
        const fs::path hwmon = sys / "devices/virtual/hwmon" / ("hwmon" + std::to_string(number));
        write(hwmon / "name", "pwmfan");
        write(hwmon / "fan1_input", "900");
        write(hwmon / "fan1_min", "600");
        write(hwmon / "fan1_max", "2400");
        write(hwmon / "pwm1_enable", automatic);
        write(hwmon / "pwm1", duty);
        fs::create_directory_symlink(fs::path("../../devices/virtual/hwmon") / hwmon.filename(),
                                     sys / "class/hwmon" / hwmon.filename());
        chips["pwmfan" + std::to_string(number)] = hwmon;
    }
    // What a reboot may do: the chip comes back under another number.
    void renumber(const std::string& driver, int number) {
        const fs::path old = chips.at(driver);
        const fs::path moved = old.parent_path() / ("hwmon" + std::to_string(number));
        fs::remove(sys / "class/hwmon" / old.filename());
        fs::rename(old, moved);
        fs::create_directory_symlink(fs::relative(moved, sys / "class/hwmon"), sys / "class/hwmon" / moved.filename());
        chips[driver] = moved;
    }
    void removeChip(const std::string& driver) {
        fs::remove(sys / "class/hwmon" / chips.at(driver).filename());
        fs::remove_all(chips.at(driver));
        chips.erase(driver);
    }
    std::string enable(const std::string& driver) { return trimmed(chips.at(driver) / "pwm1_enable"); }
    std::string duty(const std::string& driver) { return trimmed(chips.at(driver) / "pwm1"); }
    fs::path battery(const std::string& name, const std::string& limit) {
        const fs::path supply = sys / "class/power_supply" / name;
        write(supply / "type", "Battery");
        write(supply / "charge_control_end_threshold", limit);
        return supply / "charge_control_end_threshold";
    }
    std::vector<fs::path> setAsideStores() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(state)) {
            if (entry.path().filename().string().rfind("fan-automatic-modes.json.corrupt-", 0) == 0) found.push_back(entry.path());
        }
        return found;
    }

    /// `crashPoint` runs between the journal save and the hardware write of a command;
    /// `failWrite` sees every sysfs write first and fails it by returning true; `afterWrite`
    /// sees each write the fixture took.
    HelperService& start(std::function<void()> crashPoint = {},
                         std::function<bool(const fs::path&, const std::string&)> failWrite = {},
                         std::function<void(const fs::path&, const std::string&)> afterWrite = {}) {
        service.reset();
        HelperService::Options options;
        options.stateDirectory = state;
        options.betweenJournalAndHardware = std::move(crashPoint);
        options.smc = std::make_unique<Platform::SysfsSmcBridge>(
            Platform::SysfsSmcBridge::Options{sys, state / "fan-automatic-modes.json", std::move(failWrite),
                                              std::move(afterWrite), [](std::chrono::milliseconds) {}});
        options.taskRunner = [](const PrivilegedTask&) { return std::nullopt; };
        options.log = [this](const std::string& line) { logLines.push_back(line); };
        service = std::make_unique<HelperService>(std::move(options));
        return *service;
    }
    RestoreJournal journalFile() {
        auto decoded = RestoreJournal::decoded(Platform::readFile(state / "restore-journal.json").value_or(""));
        EXPECT_TRUE(decoded.ok()) << decoded.error;
        return decoded.value.value_or(RestoreJournal{});
    }
    // Files as a daemon from before fans were named by their hardware left them.
    void writeOlderDaemonFiles(const std::string& hwmonOfFan0, bool duringThisBoot) {
        fs::create_directories(state);
        write(state / "restore-journal.json", R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100}})");
        write(state / "fan-automatic-modes.json",
              R"({")" + (sys / "class/hwmon" / hwmonOfFan0 / "pwm1_enable").string() + R"(":"5"})");
        if (!duringThisBoot) {
            for (const char* name : {"restore-journal.json", "fan-automatic-modes.json"}) {
                fs::last_write_time(state / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
            }
        }
    }

    fs::path dir, sys, state;
    std::map<std::string, fs::path> chips;
    std::unique_ptr<HelperService> service;
    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(FanIdentityTest, RestoreAllFindsTheForcedFanAfterTheChipsAreRenumbered) {
    addChip(3, superIo, "nct6775", "5");
    ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_EQ(enable("nct6775"), "1");

    // Next boot: the graphics card's chip probes first and takes number 3.
    service.reset();
    renumber("nct6775", 4);
    addChip(3, graphics, "amdgpu", "2");
    HelperService& restarted = start();
    // The forced fan is now fan 1; the state says so.
    EXPECT_EQ(restarted.state().fanModes, (std::map<std::int64_t, FanMode>{{1, FanMode::cool}}));

    const auto graphicsBefore = fs::last_write_time(chips.at("amdgpu") / "pwm1_enable");
    auto reply = restarted.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_EQ(enable("nct6775"), "5");  // its own automatic value, remembered across the renumbering
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_EQ(fs::last_write_time(chips.at("amdgpu") / "pwm1_enable"), graphicsBefore);
    EXPECT_EQ(journalFile(), RestoreJournal{});
}

TEST_F(FanIdentityTest, AFanWhoseChipIsGoneKeepsItsEntryUntilItComesBack) {
    addChip(2, graphics, "amdgpu", "2");
    addChip(3, superIo, "nct6775", "5");
    ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(1, FanMode::quiet)).success);

    service.reset();
    removeChip("nct6775");
    HelperService& without = start();
    EXPECT_TRUE(without.state().fanModes.empty());
    auto reply = without.execute(PrivilegedCommand::restoreAll());
    EXPECT_FALSE(reply.success);
    EXPECT_NE(reply.message.find("nct6775 at " + superIo + ", channel 1: chip not found"), std::string::npos)
        << reply.message;
    EXPECT_EQ(reply.failed, nlohmann::json::array({{{"code", "fanChipAbsent"},
                                                    {"fan", 1},
                                                    {"driver", "nct6775"},
                                                    {"device", superIo},
                                                    {"channel", 1}}}));
    EXPECT_EQ(enable("amdgpu"), "2");
    ASSERT_EQ(journalFile().absentFans.size(), 1u);

    // The driver is loaded again, under a new number, with the fan still forced.
    service.reset();
    addChip(7, superIo, "nct6775", "1");
    HelperService& back = start();
    EXPECT_EQ(back.state().fanModes, (std::map<std::int64_t, FanMode>{{1, FanMode::quiet}}));
    reply = back.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_EQ(journalFile(), RestoreJournal{});
}

TEST_F(FanIdentityTest, OlderDaemonFilesWrittenThisBootAreTiedToTheirChip) {
    addChip(3, superIo, "nct6775", "1");  // forced by the older daemon
    addChip(5, graphics, "amdgpu", "2");
    writeOlderDaemonFiles("hwmon3", /*duringThisBoot=*/true);

    HelperService& helper = start();
    ASSERT_EQ(journalFile().fanIdentities.at(0), (Platform::SmcFanIdentity{superIo, "nct6775", 1}));
    auto reply = helper.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(enable("amdgpu"), "2");
}

TEST_F(FanIdentityTest, OlderDaemonFilesFromAnEarlierBootAreNotGuessed) {
    // Forced as hwmon3 fan 0 before the reboot; now the graphics chip holds hwmon3.
    addChip(3, graphics, "amdgpu", "2");
    addChip(4, superIo, "nct6775", "1");
    writeOlderDaemonFiles("hwmon3", /*duringThisBoot=*/false);

    HelperService& helper = start();
    EXPECT_TRUE(helper.state().fanModes.empty());
    auto reply = helper.execute(PrivilegedCommand::restoreAll());
    EXPECT_FALSE(reply.success);
    EXPECT_NE(reply.message.find("older helper"), std::string::npos) << reply.message;
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_EQ(enable("nct6775"), "1");
    ASSERT_EQ(journalFile().absentFans.size(), 1u);
    // The older daemon's remembered value stays in its file, unused.
    EXPECT_NE(Platform::readFile(state / "fan-automatic-modes.json")->find("hwmon3/pwm1_enable"), std::string::npos);

    // "Automatic" on the fan this helper has no record of forcing changes nothing:
    // its setting may be its owner's. The old entry stays reported.
    EXPECT_TRUE(helper.execute(PrivilegedCommand::setFan(1, FanMode::auto_)).success);
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(journalFile().absentFans.size(), 1u);
}

TEST_F(FanIdentityTest, AFanNeverForcedKeepsItsDriverModeAndAForcedOneGetsItsOwnBack) {
    addChip(3, superIo, "nct6775", "5");
    HelperService& helper = start();
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::auto_)).success);
        EXPECT_TRUE(helper.execute(PrivilegedCommand::restoreAll()).success);
        EXPECT_EQ(enable("nct6775"), "5");
    }
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);
    ASSERT_EQ(enable("nct6775"), "1");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);  // forced twice, one memory
    EXPECT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::auto_)).success);
    EXPECT_EQ(enable("nct6775"), "5");

    // A journal that cannot be read cannot tell this helper's forces from anyone
    // else's: what the controller recorded changing gets its own setting back, and a
    // fan under manual control with no record goes to its driver's automatic mode,
    // reported as lost.
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    service.reset();
    addChip(5, graphics, "amdgpu", "1");  // someone else's manual setting
    Platform::writeFileAtomically(state / "restore-journal.json", "{unreadable", 0600);
    HelperService& restarted = start();
    ASSERT_TRUE(restarted.journalUntrusted());
    auto reply = restarted.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_NE(reply.message.find("the restore journal was unreadable"), std::string::npos) << reply.message;
    EXPECT_EQ(reply.lost, nlohmann::json::array({{{"fan", 1}}}));
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(enable("amdgpu"), "2");
}

TEST_F(FanIdentityTest, AChipThatAppearsWhileTheHelperRunsTakesNothingOfAnother) {
    addChip(3, superIo, "nct6775", "5");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);

    // A graphics driver loads later and its chip is numbered ahead of the Super I/O's:
    // by position it is fan 0 now, and the forced fan is fan 1.
    addChip(0, graphics, "amdgpu", "2");
    const auto graphicsFiles = {chips.at("amdgpu") / "pwm1_enable", chips.at("amdgpu") / "fan1_target"};
    std::vector<fs::file_time_type> before;
    for (const auto& file : graphicsFiles) before.push_back(fs::last_write_time(file));

    EXPECT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::auto_)).success);
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(helper.state().fanModes, (std::map<std::int64_t, FanMode>{{1, FanMode::quiet}}));
    EXPECT_TRUE(helper.execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(enable("nct6775"), "5");
    std::size_t i = 0;
    for (const auto& file : graphicsFiles) EXPECT_EQ(fs::last_write_time(file), before[i++]) << file;

    // Forcing fan 0 now forces the graphics chip, and the journal names that chip.
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    EXPECT_EQ(enable("amdgpu"), "1");
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(journalFile().fanIdentities.at(0), (Platform::SmcFanIdentity{graphics, "amdgpu", 1}));
    EXPECT_TRUE(helper.execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_EQ(enable("nct6775"), "5");
}

// The state the screen reads names the fans by where they are now, before any command
// has run since the chips changed.
TEST_F(FanIdentityTest, TheStateNamesTheForcedFanWhereItIsNow) {
    struct Case {
        const char* name;
        std::function<void()> change;
        nlohmann::json fanModes;
        std::optional<int> outOfReach;
    };
    const Case cases[] = {
        {"a chip numbered ahead of it", [&] { addChip(0, graphics, "amdgpu", "2"); }, {{"1", "quiet"}}, {}},
        {"its chip renumbered behind one that took its number",
         [&] {
             renumber("nct6775", 5);
             addChip(3, graphics, "amdgpu", "2");
         },
         {{"1", "quiet"}},
         {}},
        {"its chip removed", [&] { removeChip("nct6775"); }, nlohmann::json::object(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(dir);
        fs::create_directories(sys / "class/hwmon");
        chips.clear();
        addChip(3, superIo, "nct6775", "5");
        HelperService& helper = start();
        ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);
        c.change();
        const auto reply = handleRequest(helper, {{"method", "readState"}});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->at("state").at("fanModes"), c.fanModes);
        EXPECT_EQ(reply->contains("fansOutOfReach") ? std::optional<int>(reply->at("fansOutOfReach").get<int>())
                                                    : std::nullopt,
                  c.outOfReach);
    }
}

// A chip registered ahead of the forced fan's moves it past the ten fans that have a
// number a command can give: it is still handed back by its hardware, by restore-all
// (also after a restart) or by Automatic naming it, and until its control is back the
// reply says it cannot be reached, not that its chip is gone. It cannot be forced there.
TEST_F(FanIdentityTest, AForcedFanMovedPastTheTenthPlaceIsHandedBackByItsHardware) {
    enum class Way { restoreAll, restoreAllAfterRestart, automaticNamingIt };
    struct Case {
        const char* name;
        Way way;
        bool controlGoneFirst;
    };
    const Case cases[] = {
        {"restore-all", Way::restoreAll, false},
        {"restore-all after a restart", Way::restoreAllAfterRestart, false},
        {"Automatic naming its hardware", Way::automaticNamingIt, false},
        {"restore-all while its pwm7_enable is gone, then back", Way::restoreAll, true},
        {"Automatic naming it while its pwm7_enable is gone, then back", Way::automaticNamingIt, true},
    };
    auto chip = [&](int number, const std::string& device, const std::string& driver, int fans) {
        const fs::path hwmon = sys / device / "hwmon" / ("hwmon" + std::to_string(number));
        write(hwmon / "name", driver);
        for (int n = 1; n <= fans; ++n) {
            write(hwmon / ("fan" + std::to_string(n) + "_input"), "900");
            write(hwmon / ("pwm" + std::to_string(n)), "80");
            write(hwmon / ("pwm" + std::to_string(n) + "_enable"), "5");
        }
        fs::create_directory_symlink("../..", hwmon / "device");
        fs::create_directory_symlink(fs::path("../..") / device / "hwmon" / hwmon.filename(),
                                     sys / "class/hwmon" / hwmon.filename());
        return hwmon;
    };
    const std::string hub = "devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0";
    const Platform::SmcFanIdentity seventh{superIo, "nct6798", 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(dir);
        fs::create_directories(sys / "class/hwmon");
        const fs::path superIoChip = chip(5, superIo, "nct6798", 7);
        HelperService& helper = start();
        ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(6, FanMode::cool, seventh)).success);
        ASSERT_EQ(trimmed(superIoChip / "pwm7_enable"), "1");
        chip(3, hub, "corsaircpro", 6);
        EXPECT_EQ(helper.execute(PrivilegedCommand::setFan(6, FanMode::quiet, seventh)).failed,
                  nlohmann::json::array(
                      {{{"code", "fanRefused"}, {"fan", 6}, {"mode", "quiet"}, {"error", "controlUnreachable"}}}));
        auto handBack = [&] {
            if (c.way == Way::automaticNamingIt)
                return service->execute(PrivilegedCommand::setFan(6, FanMode::auto_, seventh));
            if (c.way == Way::restoreAllAfterRestart) {
                service.reset();
                start();
            }
            return service->execute(PrivilegedCommand::restoreAll());
        };
        if (c.controlGoneFirst) {
            fs::rename(superIoChip / "pwm7_enable", dir / "away");
            const auto reply = handBack();
            EXPECT_FALSE(reply.success);
            EXPECT_NE(reply.message.find("its control cannot be reached"), std::string::npos) << reply.message;
            EXPECT_EQ(reply.failed.at(0).at("code"), "fanControlUnreachable");
            fs::rename(dir / "away", superIoChip / "pwm7_enable");
        }
        const auto reply = handBack();
        EXPECT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(trimmed(superIoChip / "pwm7_enable"), "5");
        EXPECT_EQ(trimmed(superIoChip / "pwm7"), "80");
        EXPECT_EQ(service->execute(PrivilegedCommand::restoreAll()),
                  (HelperService::CommandReply{true, "Restore all system control"}));
        EXPECT_TRUE(journalFile().absentFans.empty());
    }
}

TEST_F(FanIdentityTest, ACommandNamingTheFanReachesThatFanOrNone) {
    addChip(3, superIo, "nct6775", "5");
    HelperService& helper = start();
    const Platform::SmcFanIdentity seen{superIo, "nct6775", 1};
    // The user saw the Super I/O fan as fan 0; a graphics chip has taken the first
    // number since.
    addChip(0, graphics, "amdgpu", "2");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool, seen)).success);
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_EQ(helper.state().fanModes, (std::map<std::int64_t, FanMode>{{1, FanMode::cool}}));
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::auto_, seen)).success);
    EXPECT_EQ(enable("nct6775"), "5");

    removeChip("nct6775");
    auto reply = helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet, seen));
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.message, "Set fan 0 to Quiet: the fan is no longer there (nct6775 at " + superIo + ", channel 1)");
    EXPECT_EQ(reply.failed,
              nlohmann::json::array(
                  {{{"code", "fanGone"}, {"driver", "nct6775"}, {"device", superIo}, {"channel", 1}}}));
    EXPECT_EQ(enable("amdgpu"), "2");
    EXPECT_TRUE(helper.state().fanModes.empty());
}

TEST_F(FanIdentityTest, ChargeLimitsAreCappedAndLiftedForEveryBatteryOrForNone) {
    const fs::path first = battery("BAT0", "95");
    const fs::path second = battery("BAT1", "90");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    EXPECT_EQ(trimmed(first), "80");
    EXPECT_EQ(trimmed(second), "80");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).success);
    // Lifted: each battery gets its own limit back, also after a restart.
    service.reset();
    HelperService& restarted = start();
    ASSERT_TRUE(restarted.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)).success);
    EXPECT_EQ(trimmed(first), "95");
    EXPECT_EQ(trimmed(second), "90");

    // BAT1's file refuses writes (here: a link the writer does not follow, as an
    // immutable file refuses them): BAT0 must not stay capped alone.
    const fs::path outside = dir / "immutable-threshold";
    write(outside, "90");
    fs::remove(second);
    fs::create_symlink(outside, second);
    auto reply = restarted.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.message, "Battery care: Hold at 80%: writeRefused");
    EXPECT_EQ(trimmed(first), "95");
    EXPECT_EQ(trimmed(outside), "90");
    EXPECT_EQ(restarted.state().batteryCare, BatteryCareLevel::off);
    reply = restarted.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_EQ(trimmed(first), "95");
}

// The controller's record of what a fan had before it was forced can be damaged or
// deleted while the journal still names the fan: the fan goes to its driver's
// automatic control, and the reply says the remembered setting was lost.
TEST_F(FanIdentityTest, AForcedFanWhoseRecordIsLostGoesToItsDriverAndTheReplySaysSo) {
    struct Case {
        const char* name;
        const char* store;  ///< written over the record; null deletes it
        PrivilegedCommand handBack;
        std::string reply;
    };
    const std::string lost = " (the setting fan 0 had before it was forced was lost, so it was handed to its driver's "
                             "automatic control)";
    const Case cases[] = {
        {"damaged, restore-all", "{garbage", PrivilegedCommand::restoreAll(), "Restore all system control" + lost},
        {"damaged, automatic", "{garbage", PrivilegedCommand::setFan(0, FanMode::auto_), "Set fan 0 to Automatic" + lost},
        {"deleted, restore-all", nullptr, PrivilegedCommand::restoreAll(), "Restore all system control" + lost},
        {"deleted, automatic", nullptr, PrivilegedCommand::setFan(0, FanMode::auto_), "Set fan 0 to Automatic" + lost},
        {"wrong types", R"({"fans":[{"device":1}],"batteries":{"BAT0":80}})", PrivilegedCommand::restoreAll(),
         "Restore all system control" + lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(dir);
        fs::create_directories(sys / "class/hwmon");
        chips.clear();
        logLines.clear();
        addChip(3, superIo, "nct6775", "5");
        ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
        ASSERT_EQ(enable("nct6775"), "1");

        service.reset();  // as after kill -9: the fan stays forced
        if (c.store) {
            write(state / "fan-automatic-modes.json", c.store);
        } else {
            fs::remove(state / "fan-automatic-modes.json");
        }
        HelperService& restarted = start();
        EXPECT_EQ(restarted.execute(c.handBack),
                  (HelperService::CommandReply{true, c.reply, nlohmann::json::array({{{"fan", 0}}})}));
        EXPECT_EQ(enable("nct6775"), "5");  // Smart Fan IV, the nct6775 family's own automatic control
        EXPECT_TRUE(restarted.state().fanModes.empty());
        EXPECT_TRUE(journalFile().state.fanModes.empty());
        EXPECT_EQ(setAsideStores().size(), c.store ? 1u : 0u);
        if (c.store) {
            EXPECT_EQ(trimmed(setAsideStores().at(0)), c.store);
            const bool logged = std::any_of(logLines.begin(), logLines.end(), [](const std::string& line) {
                return line.find("fan-automatic-modes.json was damaged") != std::string::npos;
            });
            EXPECT_TRUE(logged);
        }
        // Handed back once, the fan is the driver's: nothing more to say.
        EXPECT_EQ(restarted.execute(PrivilegedCommand::restoreAll()),
                  (HelperService::CommandReply{true, "Restore all system control"}));
    }
}

// A fan its owner runs by hand (pwm_enable 1, as fancontrol leaves it) is defined by
// its duty: that is remembered with the mode before the first force and handed back,
// also by a restarted daemon.
TEST_F(FanIdentityTest, AFanRunByHandGetsItsDutyAndTargetBack) {
    addChip(3, superIo, "nct6775", "1");
    addChip(4, graphics, "amdgpu", "1");
    fs::remove(chips.at("amdgpu") / "fan1_target");  // driven by its duty alone
    write(chips.at("nct6775") / "pwm1", "80");
    write(chips.at("nct6775") / "fan1_target", "1800");
    write(chips.at("amdgpu") / "pwm1", "64");
    HelperService& helper = start();

    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(1, FanMode::cool)).success);
    EXPECT_EQ(duty("nct6775"), "255");
    EXPECT_EQ(duty("amdgpu"), "255");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);  // forced twice, one memory
    EXPECT_EQ(helper.execute(PrivilegedCommand::setFan(0, FanMode::auto_)),
              (HelperService::CommandReply{true, "Set fan 0 to Automatic"}));
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(duty("nct6775"), "80");
    EXPECT_EQ(trimmed(chips.at("nct6775") / "fan1_target"), "1800");

    // Without its target amdgpu gives no safe low speed: Quiet is refused, the fan stays
    // at Max cooling.
    EXPECT_EQ(helper.execute(PrivilegedCommand::setFan(1, FanMode::quiet)).message,
              "Set fan 1 to Quiet: noSafeLowSpeed");
    EXPECT_EQ(duty("amdgpu"), "255");
    service.reset();
    EXPECT_TRUE(start().execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(enable("amdgpu"), "1");
    EXPECT_EQ(duty("amdgpu"), "64");
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(duty("nct6775"), "80");
}

TEST_F(FanIdentityTest, BatteriesAreTakenAsTheyAreAtEachCommand) {
    const fs::path first = battery("BAT0", "95");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).success);
    // A second battery put in while the helper runs is capped with the first.
    const fs::path second = battery("BAT1", "100");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    EXPECT_EQ(trimmed(first), "80");
    EXPECT_EQ(trimmed(second), "80");

    // Taken out while capped: the one here gets its own limit back; the other keeps its
    // record, the cap stays journalled and the reply says which battery is missing.
    const fs::path aside = dir / "BAT1-out";
    fs::rename(second.parent_path(), aside);
    auto reply = helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    EXPECT_EQ(reply,
              (HelperService::CommandReply{
                  false,
                  "Battery care: Off (charge to 100%): BAT1 is not present: the limit it had before the "
                  "cap goes back when it returns",
                  nlohmann::json::array(),
                  nlohmann::json::array(),
                  nlohmann::json::array(),
                  {{{"code", "batteriesAbsent"},
                    {"batteries", {"BAT1"}},
                    {"limits", {{{"battery", "BAT0"}, {"limit", 95}}}}}}}));
    EXPECT_EQ(trimmed(first), "95");
    EXPECT_EQ(helper.state().batteryCare, BatteryCareLevel::care80);

    fs::rename(aside, second.parent_path());
    reply = helper.execute(PrivilegedCommand::restoreAll());
    EXPECT_EQ(reply, (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(trimmed(first), "95");
    EXPECT_EQ(trimmed(second), "100");
    EXPECT_EQ(helper.state(), HelperState{});
}

TEST_F(FanIdentityTest, ACapWhoseRecordIsLostIsLiftedWhereItStands) {
    const fs::path first = battery("BAT0", "95");
    const fs::path second = battery("BAT1", "100");
    ASSERT_TRUE(start().execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    service.reset();
    fs::remove(state / "fan-automatic-modes.json");
    write(second, "85");  // changed by its owner since: not this helper's cap any more
    auto reply = start().execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    EXPECT_EQ(reply, (HelperService::CommandReply{
                         true, "Battery care: Off (charge to 100%) (the limit BAT0 had before the cap was lost, so the "
                               "cap was lifted to no limit)",
                         nlohmann::json::array({{{"batteries", {"BAT0"}}}})}));
    EXPECT_EQ(trimmed(first), "100");
    EXPECT_EQ(trimmed(second), "85");
    EXPECT_EQ(journalFile(), RestoreJournal{});
}

TEST_F(FanIdentityTest, ARefusedFanWriteSaysSoAndLeavesTheFanAsItWas) {
    addChip(3, superIo, "nct6775", "5");
    // pwm1_enable behind a link the writer does not follow, as an immutable file or a
    // read-only mount refuses the write.
    const fs::path outside = dir / "immutable-enable";
    write(outside, "5");
    fs::remove(chips.at("nct6775") / "pwm1_enable");
    fs::create_symlink(outside, chips.at("nct6775") / "pwm1_enable");
    HelperService& helper = start();
    EXPECT_EQ(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)),
              (HelperService::CommandReply{
                  false,
                  "Set fan 0 to Max cooling: writeRefused",
                  nlohmann::json::array(),
                  nlohmann::json::array(),
                  nlohmann::json::array(),
                  {{{"code", "fanRefused"}, {"fan", 0}, {"mode", "cool"}, {"error", "writeRefused"}}}}));
    EXPECT_EQ(trimmed(outside), "5");
    EXPECT_EQ(trimmed(chips.at("nct6775") / "fan1_target"), "1500");
    EXPECT_TRUE(helper.state().fanModes.empty());
    EXPECT_TRUE(journalFile().state.fanModes.empty());
}

// Handing back needs the mode first of all: a target the driver refuses to take back
// does not keep a fan from its automatic control, while a fan its owner runs by hand is
// not back until its duty is, and stays journalled.
TEST_F(FanIdentityTest, ARefusedDutyOrTargetOnTheWayBackIsReportedOnlyWhereItMatters) {
    addChip(3, superIo, "nct6775", "5");
    addChip(4, graphics, "amdgpu", "1");
    fs::remove(chips.at("amdgpu") / "fan1_target");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(1, FanMode::cool)).success);
    auto refuseWrites = [&](const fs::path& file) {
        const fs::path outside = dir / ("refusing-" + file.filename().string() + "-" + file.parent_path().filename().string());
        write(outside, trimmed(file));
        fs::remove(file);
        fs::create_symlink(outside, file);
    };
    refuseWrites(chips.at("nct6775") / "fan1_target");
    refuseWrites(chips.at("amdgpu") / "pwm1");

    auto reply = helper.execute(PrivilegedCommand::restoreAll());
    EXPECT_EQ(reply, (HelperService::CommandReply{
                         false,
                         "Restore all system control: could not restore fan 1 (writeRefused)",
                         nlohmann::json::array(),
                         nlohmann::json::array(),
                         nlohmann::json::array(),
                         {{{"code", "fanNotRestored"}, {"fan", 1}, {"error", "writeRefused"}}}}));
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(helper.state().fanModes, (std::map<std::int64_t, FanMode>{{1, FanMode::cool}}));
    EXPECT_EQ(journalFile().state.fanModes, (std::map<std::int64_t, FanMode>{{1, FanMode::cool}}));
}

// A kill -9 can land between any two durable writes of a command: the state files and
// the fake sysfs are copied at each such point (before every sysfs write, and between
// the journal save and the hardware), and a daemon started on each copy must hand back
// exactly what the fan and the battery had before the first force, with nothing lost.
TEST_F(FanIdentityTest, ACrashAtAnyPointOfACommandLeavesTheJournalAndTheRecordsAgreeing) {
    struct Case {
        const char* name;
        std::vector<PrivilegedCommand> before;
        PrivilegedCommand crashed;
    };
    const Case cases[] = {
        {"forcing a fan", {}, PrivilegedCommand::setFan(0, FanMode::cool)},
        {"capping the charge", {}, PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)},
        {"handing a fan back",
         {PrivilegedCommand::setFan(0, FanMode::cool)},
         PrivilegedCommand::setFan(0, FanMode::auto_)},
        {"forcing a fan again",
         {PrivilegedCommand::setFan(0, FanMode::cool)},
         PrivilegedCommand::setFan(0, FanMode::quiet)},
        {"lifting the cap",
         {PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)},
         PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)},
        {"capping the charge again",
         {PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)},
         PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)},
        {"restore-all",
         {PrivilegedCommand::setFan(0, FanMode::quiet),
          PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)},
         PrivilegedCommand::restoreAll()},
    };
    const fs::path top = dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(top);
        dir = top;
        sys = top / "sys";
        state = top / "state";
        fs::create_directories(sys / "class/hwmon");
        chips.clear();
        addChip(3, superIo, "nct6775", "1");  // run by hand at a duty of its owner's
        write(chips.at("nct6775") / "pwm1", "100");
        const fs::path limit = battery("BAT0", "95");
        const fs::path secondLimitRelative = battery("BAT1", "100").lexically_relative(top);
        const fs::path fanRelative = chips.at("nct6775").lexically_relative(top);
        const fs::path limitRelative = limit.lexically_relative(top);

        std::vector<fs::path> crashes;
        auto snapshot = [&] {
            const fs::path copy = top / ("crash-" + std::to_string(crashes.size()));
            fs::create_directories(copy);
            const auto how = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
            fs::copy(sys, copy / "sys", how);
            if (fs::exists(state)) fs::copy(state, copy / "state", how);
            crashes.push_back(copy);
        };
        bool recording = false;
        HelperService& helper = start([&] { if (recording) snapshot(); },
                                      [&](const fs::path&, const std::string&) {
                                          if (recording) snapshot();
                                          return false;
                                      });
        for (const auto& command : c.before) ASSERT_TRUE(helper.execute(command).success);
        recording = true;
        ASSERT_TRUE(helper.execute(c.crashed).success);
        recording = false;
        service.reset();
        ASSERT_FALSE(crashes.empty());

        for (const fs::path& crash : crashes) {
            SCOPED_TRACE(crash.filename().string());
            sys = crash / "sys";
            state = crash / "state";
            auto reply = start().execute(PrivilegedCommand::restoreAll());
            EXPECT_EQ(reply, (HelperService::CommandReply{true, "Restore all system control"}));
            EXPECT_EQ(trimmed(crash / fanRelative / "pwm1_enable"), "1");
            EXPECT_EQ(trimmed(crash / fanRelative / "pwm1"), "100");
            EXPECT_EQ(trimmed(crash / fanRelative / "fan1_target"), "1500");
            EXPECT_EQ(trimmed(crash / limitRelative), "95");
            EXPECT_EQ(trimmed(crash / secondLimitRelative), "100");
            service.reset();
        }
    }
}

// Every limit the helper wrote to a battery is its own, not only the cap journalled now:
// a battery that was absent during a later cap comes back at the earlier one, and a
// crash after a second cap was journalled and before any battery had it leaves every
// battery at the first. Lifting (or capping again, then lifting) hands back each
// battery's limit from before the first cap, and no reply calls a battery another
// program's.
TEST_F(FanIdentityTest, EveryLimitTheHelperWroteIsItsOwn) {
    struct Case {
        const char* name;
        bool absentDuringSecondCap;  // else: a crash right after the second cap was journalled
        bool capAgainFirst;
    };
    const Case cases[] = {
        {"a battery absent during the second cap, then lifted", true, false},
        {"a battery absent during the second cap, capped again, then lifted", true, true},
        {"a crash after the second cap was journalled, then lifted", false, false},
        {"a crash after the second cap was journalled, capped again, then lifted", false, true},
    };
    struct Crash {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(dir);
        const fs::path first = battery("BAT0", "95");
        const fs::path second = battery("BAT1", "100");
        bool crash = false;
        HelperService& helper = start([&] {
            if (crash) throw Crash{};
        });
        ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
        if (c.absentDuringSecondCap) {
            fs::rename(second, dir / "away");
            ASSERT_FALSE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)).success);
            ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).success);
            fs::rename(dir / "away", second);
        } else {
            crash = true;
            EXPECT_THROW(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)), Crash);
            service.reset();
            start();
        }
        ASSERT_EQ(trimmed(second), "80");
        if (c.capAgainFirst) {
            ASSERT_TRUE(service->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
        }
        EXPECT_EQ(service->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)),
                  (HelperService::CommandReply{true, "Battery care: Off (charge to 100%)"}));
        EXPECT_EQ(trimmed(first), "95");
        EXPECT_EQ(trimmed(second), "100");
        // A limit another program sets after all that is still told apart.
        ASSERT_TRUE(service->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
        write(second, "70");
        EXPECT_EQ(service->execute(PrivilegedCommand::restoreAll()).takenOver,
                  nlohmann::json::array({{{"batteries", {"BAT1"}}}}));
        EXPECT_EQ(trimmed(first), "95");
        EXPECT_EQ(trimmed(second), "70");
    }
}

// A record the journal does not name (saved just before a crash that came before the
// journal named the force, or left when the journal had dropped a hand-back) is void:
// a later force reads the fan afresh instead of handing back those stale values.
TEST_F(FanIdentityTest, ARecordTheJournalDoesNotNameIsDroppedAtStart) {
    addChip(3, superIo, "nct6775", "1");
    write(chips.at("nct6775") / "pwm1", "100");
    const fs::path limit = battery("BAT0", "95");
    ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(service->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    const std::string forcedRecords = Platform::readFile(state / "fan-automatic-modes.json").value_or("");
    ASSERT_TRUE(service->execute(PrivilegedCommand::restoreAll()).success);
    service.reset();
    Platform::writeFileAtomically(state / "fan-automatic-modes.json", forcedRecords, 0600);

    // The owner changes both since.
    write(chips.at("nct6775") / "pwm1", "90");
    write(limit, "85");
    HelperService& restarted = start();
    ASSERT_TRUE(restarted.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(restarted.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    EXPECT_EQ(restarted.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(duty("nct6775"), "90");
    EXPECT_EQ(trimmed(limit), "85");
}

// Both state files cut short by a power loss while a fan and the charge are forced:
// nothing says what was forced, so every fan under manual control goes to its driver's
// automatic mode and every charge limit is lifted, each reported as lost; a fan in an
// automatic mode of its driver is not this helper's and keeps it.
TEST_F(FanIdentityTest, BothStoresLostResetEveryManualFanAndEveryLimitAsLost) {
    addChip(3, superIo, "nct6775", "5");
    addChip(4, graphics, "amdgpu", "5");
    const fs::path limit = battery("BAT0", "95");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    service.reset();
    for (const char* name : {"restore-journal.json", "fan-automatic-modes.json"}) fs::resize_file(state / name, 10);

    HelperService& restarted = start();
    ASSERT_TRUE(restarted.journalUntrusted());
    auto reply = restarted.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_NE(reply.message.find("the restore journal was unreadable"), std::string::npos) << reply.message;
    EXPECT_EQ(reply.lost, nlohmann::json::array({{{"fan", 0}}, {{"batteries", {"BAT0"}}}}));
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(enable("amdgpu"), "5");
    EXPECT_EQ(trimmed(limit), "100");
    EXPECT_FALSE(restarted.journalUntrusted());
    EXPECT_EQ(restarted.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
}

// dell-laptop switches a battery to the Custom charge type when its threshold is written:
// lifting the cap puts back the type it had too, also after a restart, and a lift whose
// type does not take fails and keeps the cap.
TEST_F(FanIdentityTest, LiftingTheCapPutsBackTheChargeTypeTheDriverSwitched) {
    const fs::path limit = battery("BAT0", "95");
    const fs::path types = limit.parent_path() / "charge_types";
    const fs::path plain = battery("BAT1", "100");  // no charge types: nothing more to put back
    write(types, "Standard [Adaptive] Custom");
    bool refuseType = true;
    HelperService& helper = start({}, [&](const fs::path& file, const std::string&) {
        return refuseType && file == types;
    });
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    write(types, "Standard Adaptive [Custom]");  // as the driver shows it after the write
    EXPECT_FALSE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)).success);
    EXPECT_EQ(helper.state().batteryCare, BatteryCareLevel::care80);
    refuseType = false;
    service.reset();
    EXPECT_EQ(start().execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(trimmed(limit), "95");
    EXPECT_EQ(trimmed(types), "Adaptive");
    EXPECT_EQ(trimmed(plain), "100");
}

// With both stores lost, the charge key reads the first battery only: a second one still
// capped is lifted too, whichever of them reads a limit, and the reply says so.
TEST_F(FanIdentityTest, BothStoresLostLiftEveryCappedBatteryNotOnlyTheFirst) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        std::vector<std::string> lifted;
    };
    const Case cases[] = {
        {"the first lifted by hand since", "100", "80", {"BAT1"}},
        {"the second lifted by hand since", "80", "100", {"BAT0"}},
        {"both capped", "80", "80", {"BAT0", "BAT1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(dir);
        const fs::path first = battery("BAT0", "100");
        const fs::path second = battery("BAT1", "100");
        ASSERT_TRUE(start().execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
        service.reset();
        write(first, c.first);
        write(second, c.second);
        write(state / "restore-journal.json", "garbage");
        fs::remove(state / "fan-automatic-modes.json");
        auto reply = start().execute(PrivilegedCommand::restoreAll());
        EXPECT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(reply.lost, nlohmann::json::array({{{"batteries", c.lifted}}}));
        EXPECT_EQ(trimmed(first), "100");
        EXPECT_EQ(trimmed(second), "100");
    }
}

// A cap one battery refuses is undone on the others; an undo that fails too leaves that
// battery capped, so the cap stays journalled with its record and the reply says where
// it stands; restore-all then puts its own limit back.
TEST_F(FanIdentityTest, ACapWhoseUndoFailsStaysJournalledAndTheReplySaysWhere) {
    const fs::path first = battery("BAT0", "95");
    const fs::path second = battery("BAT1", "85");
    const fs::path outside = dir / "immutable-threshold";  // a link the writer does not follow
    write(outside, "85");
    fs::remove(second);
    fs::create_symlink(outside, second);
    bool busy = true;  // BAT0's controller refuses the undo, as a busy one answers EIO
    HelperService& helper = start({}, [&](const fs::path& file, const std::string& value) {
        return busy && file == first && value == "95";
    });
    // As the application receives it: the battery left capped is data, for its own words.
    auto reply = handleRequest(
        helper, {{"method", "perform"},
                 {"command", PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80).toJson()}});
    EXPECT_EQ(reply,
              (nlohmann::json{
                  {"success", false},
                  {"message", "Battery care: Hold at 80%: writeRefused"},
                  {"staysAt", {{{"battery", "BAT0"}, {"limit", 80}}}},
                  {"failed", {{{"code", "batteryCareRefused"}, {"level", 80}, {"error", "writeRefused"}}}}}));
    EXPECT_EQ(trimmed(first), "80");
    EXPECT_EQ(helper.state().batteryCare, BatteryCareLevel::care80);
    EXPECT_EQ(journalFile().state.batteryCare, BatteryCareLevel::care80);

    busy = false;
    service.reset();
    HelperService& restarted = start({}, [&](const fs::path& file, const std::string& value) {
        return busy && file == first && value == "95";
    });
    EXPECT_EQ(restarted.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(trimmed(first), "95");
    EXPECT_EQ(trimmed(outside), "85");
    EXPECT_EQ(restarted.state(), HelperState{});
}

// Chips with no device link (virtual hwmon drivers) all sit in devices/virtual/hwmon:
// two of one driver are still two fans, each with its own record.
TEST_F(FanIdentityTest, TwoChipsOfOneDriverWithNoDeviceAreTwoFans) {
    addVirtualChip(0, "5", "77");
    addVirtualChip(1, "2", "120");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(1, FanMode::cool)).success);
    EXPECT_EQ(enable("pwmfan0"), "1");
    EXPECT_EQ(enable("pwmfan1"), "1");
    EXPECT_NE(journalFile().fanIdentities.at(0), journalFile().fanIdentities.at(1));
    service.reset();
    EXPECT_EQ(start().execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(enable("pwmfan0"), "5");
    EXPECT_EQ(duty("pwmfan0"), "77");
    EXPECT_EQ(enable("pwmfan1"), "2");
    EXPECT_EQ(duty("pwmfan1"), "120");
}

// Another program (fancontrol, tlp) sets a forced fan's mode or a capped battery's limit
// after the force: a later force hands back what that program set, and restore-all
// leaves what it set as it is and says so.
TEST_F(FanIdentityTest, ASettingAnotherProgramTookOverIsItsOwn) {
    addChip(3, superIo, "nct6775", "5");
    const fs::path limit = battery("BAT0", "95");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    write(chips.at("nct6775") / "pwm1_enable", "2");
    write(limit, "70");
    auto reply = helper.execute(PrivilegedCommand::restoreAll());
    EXPECT_EQ(reply,
              (HelperService::CommandReply{
                  true,
                  "Restore all system control (fan 0 was set by another program since it was forced, so "
                  "it was left as it is; BAT0 was given another limit by another program since the cap, "
                  "so it was left as it is)",
                  nlohmann::json::array(),
                  {{{"fan", 0}}, {{"batteries", {"BAT0"}}}}}));
    EXPECT_EQ(enable("nct6775"), "2");
    EXPECT_EQ(trimmed(limit), "70");
    EXPECT_EQ(helper.state(), HelperState{});

    // Forced again and taken over again before the next force: the second force
    // remembers what the other program set.
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    write(chips.at("nct6775") / "pwm1_enable", "3");
    write(chips.at("nct6775") / "pwm1", "140");
    write(limit, "60");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).success);
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(trimmed(limit), "90");
    service.reset();
    EXPECT_EQ(start().execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(enable("nct6775"), "3");
    EXPECT_EQ(duty("nct6775"), "140");
    EXPECT_EQ(trimmed(limit), "60");
}

// A file cut short (read while half written) holds no setting anyone made: the fan is
// handed back over it, and the battery that cannot be read keeps its cap journalled (the
// reply fails) until it reads the cap again; neither is called another program's.
TEST_F(FanIdentityTest, AReadingThatIsNoNumberIsNoOtherProgramsSetting) {
    addChip(3, superIo, "nct6775", "5");
    const fs::path limit = battery("BAT0", "95");
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    std::ofstream(chips.at("nct6775") / "pwm1", std::ios::trunc);
    std::ofstream(limit, std::ios::trunc);
    auto reply = helper.execute(PrivilegedCommand::restoreAll());
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.takenOver, nlohmann::json::array());
    EXPECT_EQ(reply.failed, nlohmann::json::array({{{"code", "chargeLimitNotRestored"}, {"error", "readFailed"}}}));
    EXPECT_EQ(enable("nct6775"), "5");
    EXPECT_EQ(duty("nct6775"), "120");
    EXPECT_EQ(helper.state().batteryCare, BatteryCareLevel::care80);
    write(limit, "80");
    EXPECT_EQ(helper.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(trimmed(limit), "95");
}

// Another program (fancontrol) changes only the duty of a forced fan and leaves
// pwmN_enable at manual: the fan is that program's now. A restarted helper still tells
// (what the force wrote is kept with the record), "automatic" and restore-all leave the
// fan as it is and name it, and a new force remembers what that program set. amdgpu's
// pwm1 and fan1_target read back the speed the fan runs at, not the value written: a
// reading other than the force's says nothing of another program, and the fan is handed
// back (only its pwm1_enable can tell a take-over).
TEST_F(FanIdentityTest, ADutyAnotherProgramSetSinceTheForceIsItsOwn) {
    addChip(3, superIo, "nct6775", "1");  // run by hand; Max cooling writes the duty, pwm1
    addChip(4, graphics, "amdgpu", "5");  // Quiet writes the target, fan1_target
    write(chips.at("nct6775") / "pwm1", "80");
    const fs::path target = chips.at("amdgpu") / "fan1_target";
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(1, FanMode::quiet)).success);
    ASSERT_EQ(duty("nct6775"), "255");
    ASSERT_EQ(trimmed(target), "1000");
    write(chips.at("nct6775") / "pwm1", "90");
    // The GPU fan slowing down towards its target, as amdgpu reads it back.
    write(target, "1240");
    write(chips.at("amdgpu") / "pwm1", "61");

    service.reset();
    HelperService& restarted = start();
    const std::string takenOver = " was set by another program since it was forced, so it was left as it is)";
    EXPECT_EQ(
        restarted.execute(PrivilegedCommand::setFan(0, FanMode::auto_)),
        (HelperService::CommandReply{
            true, "Set fan 0 to Automatic (fan 0" + takenOver, nlohmann::json::array(), {{{"fan", 0}}}}));
    EXPECT_EQ(restarted.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(duty("nct6775"), "90");
    EXPECT_EQ(enable("amdgpu"), "5");
    EXPECT_EQ(restarted.state(), HelperState{});

    // Forced again, taken over again, forced once more: the last force remembers what
    // the other program set, and the hand-back puts exactly that back.
    ASSERT_TRUE(restarted.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    write(chips.at("nct6775") / "pwm1", "140");
    ASSERT_TRUE(restarted.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);
    EXPECT_EQ(duty("nct6775"), "48");
    EXPECT_EQ(restarted.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(enable("nct6775"), "1");
    EXPECT_EQ(duty("nct6775"), "140");
}

// The helper before chips with no device link were told apart by their own folder named
// such a chip by the folder they all share. Its journal entry and record still reach
// the chip when it is the only one of its driver there; with two, which one was forced
// cannot be told, and pwm-fan documents no automatic control (its pwm1_enable 2 only
// chooses how a zero duty stops the fan): the one under manual control stays forced and
// the reply fails saying why.
TEST_F(FanIdentityTest, AnOlderHelpersNameForAChipWithNoDeviceFindsItOrIsLost) {
    struct Case {
        const char* name;
        bool secondChip;
        std::string enable;
        std::string duty;
        HelperService::CommandReply reply;
    };
    const Case cases[] = {
        {"one chip of the driver", false, "5", "77", {true, "Restore all system control"}},
        {"two chips of the driver",
         true,
         "1",
         "255",
         {false,
          "Restore all system control: could not restore fan 0 (noAutomaticMode)",
          nlohmann::json::array(),
          nlohmann::json::array(),
          nlohmann::json::array(),
          {{{"code", "fanNotRestored"}, {"fan", 0}, {"error", "noAutomaticMode"}}}}},
    };
    const fs::path top = dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(top);
        fs::create_directories(sys / "class/hwmon");
        chips.clear();
        logLines.clear();
        addVirtualChip(0, "1", "255");  // forced to full by the older helper
        if (c.secondChip) addVirtualChip(1, "2", "120");
        write(state / "restore-journal.json",
              R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100},)"
              R"("fanIdentities":{"0":{"device":"devices/virtual/hwmon","driver":"pwmfan","channel":1}}})");
        write(
            state / "fan-automatic-modes.json",
            R"({"fans":[{"device":"devices/virtual/hwmon","driver":"pwmfan","channel":1,"automatic":"5","duty":"77"}]})");

        HelperService& helper = start();
        EXPECT_EQ(helper.state().fanModes, (std::map<std::int64_t, FanMode>{{0, FanMode::cool}}));
        EXPECT_EQ(helper.execute(PrivilegedCommand::restoreAll()), c.reply);
        EXPECT_EQ(enable("pwmfan0"), c.enable);
        EXPECT_EQ(duty("pwmfan0"), c.duty);
        if (c.secondChip) {
            EXPECT_EQ(enable("pwmfan1"), "2");
            EXPECT_EQ(duty("pwmfan1"), "120");
        }
        const HelperState left = c.reply.success ? HelperState{} : HelperState{{{0, FanMode::cool}}};
        EXPECT_EQ(helper.state(), left);
        EXPECT_EQ(journalFile().state, left);
        EXPECT_TRUE(journalFile().absentFans.empty());
    }
}

// A command can hold the service for minutes (Quiet measuring a fan): a state query
// meanwhile answers at once, with what the journal names forced.
TEST_F(FanIdentityTest, AStateQueryWhileACommandRunsAnswersFromTheJournal) {
    addChip(2, superIo, "nct6775", "5");
    std::promise<void> entered;
    std::promise<void> answered;
    std::shared_future<void> release = answered.get_future().share();
    HelperService& helper = start([&entered, release] {
        entered.set_value();
        release.wait();
    });
    std::thread command([&helper] { (void)helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)); });
    entered.get_future().wait();
    EXPECT_EQ(helper.state().fanModes, (std::map<std::int64_t, FanMode>{{0, FanMode::cool}}));
    EXPECT_EQ(handleRequest(helper, {{"method", "readState"}})->at("state").at("fanModes"),
              (nlohmann::json{{"0", "cool"}}));
    answered.set_value();
    command.join();
    EXPECT_EQ(enable("nct6775"), "1");
}

// hwmonN can pass to another chip between two writes of one command (a driver reloaded
// while the daemon works): every write checks, at the write itself, that the folder still
// holds the chip recorded. The writes that would reach the newcomer are refused and the
// fan stays journalled; the other chip, run by hand, is never touched; once the daemon
// follows the new numbers, restore-all hands the recorded fan back exactly.
TEST_F(FanIdentityTest, EveryWriteReachesTheChipRecordedOrNone) {
    const std::string ite = "devices/platform/it87.2608";
    struct Case {
        const char* name;
        std::string automatic;  ///< the recorded chip's own pwm1_enable
        std::string after;      ///< the write after which the chips swap numbers
        bool onHandBack;
    };
    const Case cases[] = {
        {"force: renumbered after the mode write", "5", "pwm1_enable", false},
        {"hand-back: renumbered after the duty write", "5", "pwm1", true},
        {"hand-back of a fan run by hand: renumbered after the duty write", "1", "pwm1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.reset();
        fs::remove_all(dir);
        chips.clear();
        fs::create_directories(sys / "class/hwmon");
        addChip(3, superIo, "nct6775", c.automatic);
        addChip(4, ite, "it8728", "1");  // another chip's fan, run by hand at duty 120
        auto files = [&](const std::string& driver) {
            std::map<std::string, std::string> found;
            for (const auto& entry : fs::directory_iterator(chips.at(driver))) {
                if (entry.is_regular_file()) found[entry.path().filename().string()] = trimmed(entry.path());
            }
            return found;
        };
        const auto recordedOwn = files("nct6775");
        const auto otherOwn = files("it8728");
        bool armed = !c.onHandBack;
        HelperService& helper = start({}, {}, [&](const fs::path& file, const std::string&) {
            if (!armed || file.filename() != c.after || file.parent_path().filename() != "hwmon3") return;
            armed = false;
            renumber("nct6775", 9);
            renumber("it8728", 3);
            renumber("nct6775", 4);
        });
        auto reply = helper.execute(PrivilegedCommand::setFan(0, FanMode::cool));
        EXPECT_EQ(reply.success, c.onHandBack) << reply.message;
        if (c.onHandBack) {
            armed = true;
            reply = helper.execute(PrivilegedCommand::restoreAll());
            EXPECT_FALSE(reply.success) << reply.message;
            EXPECT_FALSE(armed);
        }
        EXPECT_NE(reply.failed.dump().find("ontrolUnreachable"), std::string::npos) << reply.failed;
        EXPECT_EQ(files("it8728"), otherOwn);
        EXPECT_TRUE(helper.state().hasForcedState() || !journalFile().absentFans.empty());

        reply = helper.execute(PrivilegedCommand::restoreAll());
        EXPECT_EQ(reply, (HelperService::CommandReply{true, "Restore all system control"}));
        EXPECT_EQ(files("nct6775"), recordedOwn);
        EXPECT_EQ(files("it8728"), otherOwn);
        EXPECT_EQ(journalFile(), RestoreJournal{});
    }
}

// dell-laptop switches a battery to its Custom charge type on a threshold write. A cap that
// another battery refuses is undone on this one with its charge type too; where the type
// refuses to go back, the cap stays journalled and restore-all fails until it is back.
TEST_F(FanIdentityTest, ACapUndoneOnOneBatteryPutsItsChargeTypeBackToo) {
    for (bool typeRefusesAtFirst : {false, true}) {
        SCOPED_TRACE(typeRefusesAtFirst ? "the charge type refuses at first" : "the charge type goes back");
        service.reset();
        fs::remove_all(dir);
        fs::create_directories(sys / "class/hwmon");
        const fs::path first = battery("BAT0", "95");
        const fs::path types = first.parent_path() / "charge_types";
        write(types, "Standard [Adaptive] Custom");
        const fs::path second = battery("BAT1", "90");
        bool refuseType = typeRefusesAtFirst;
        auto refuse = [&](const fs::path& file, const std::string& value) {
            return (file == second && value == "80") || (refuseType && file == types);
        };
        auto driver = [&](const fs::path& file, const std::string&) {
            if (file == first) write(types, "Standard Adaptive [Custom]");
        };
        HelperService* helper = &start({}, refuse, driver);
        auto reply = helper->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
        EXPECT_FALSE(reply.success);
        EXPECT_EQ(trimmed(first), "95");
        EXPECT_EQ(trimmed(second), "90");
        if (!typeRefusesAtFirst) {
            EXPECT_EQ(trimmed(types), "Adaptive");
            EXPECT_EQ(helper->state(), HelperState{});
            continue;
        }
        EXPECT_EQ(trimmed(types), "Standard Adaptive [Custom]");
        EXPECT_EQ(reply.staysAt, nlohmann::json::array({{{"battery", "BAT0"}, {"limit", 95}}}));
        EXPECT_EQ(journalFile().state.batteryCare, BatteryCareLevel::care80);
        for (bool killed : {false, true}) {
            SCOPED_TRACE(killed ? "after kill -9" : "live");
            if (killed) helper = &start({}, refuse, driver);
            reply = helper->execute(PrivilegedCommand::restoreAll());
            EXPECT_FALSE(reply.success) << reply.message;
            EXPECT_NE(reply.message.find("battery care"), std::string::npos) << reply.message;
        }
        refuseType = false;
        EXPECT_EQ(helper->execute(PrivilegedCommand::restoreAll()),
                  (HelperService::CommandReply{true, "Restore all system control"}));
        EXPECT_EQ(trimmed(types), "Adaptive");
        EXPECT_EQ(trimmed(first), "95");
        EXPECT_EQ(helper->state(), HelperState{});
    }
}

// BATn is a slot name: between two writes of one cap the firmware can register the
// batteries again under each other's names. A battery's writes reach only the battery
// recorded (its device path): the one that would have been written in the other's place is
// left as it is, the cap stays journalled, and restore-all, following the batteries as
// they are now, gives each its own limit back.
TEST_F(FanIdentityTest, EveryChargeLimitWriteReachesTheBatteryRecordedOrNone) {
    const fs::path firstDevice = sys / "devices/LNXSYSTM:00/PNP0C0A:00/power_supply/BAT0";
    const fs::path secondDevice = sys / "devices/LNXSYSTM:00/PNP0C0A:01/power_supply/BAT1";
    for (const auto& [device, limit] : {std::pair{firstDevice, "95"}, std::pair{secondDevice, "90"}}) {
        write(device / "type", "Battery");
        write(device / "charge_control_end_threshold", limit);
    }
    fs::create_directories(sys / "class/power_supply");
    auto link = [&](const char* name, const fs::path& device) {
        fs::remove(sys / "class/power_supply" / name);
        fs::create_directory_symlink(fs::relative(device, sys / "class/power_supply"), sys / "class/power_supply" / name);
    };
    link("BAT0", firstDevice);
    link("BAT1", secondDevice);
    bool armed = true;
    HelperService& helper = start({}, {}, [&](const fs::path& file, const std::string&) {
        if (!armed || file != sys / "class/power_supply/BAT0/charge_control_end_threshold") return;
        armed = false;
        link("BAT0", secondDevice);
        link("BAT1", firstDevice);
    });
    auto reply = helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
    EXPECT_FALSE(reply.success) << reply.message;
    EXPECT_FALSE(armed);
    EXPECT_EQ(trimmed(secondDevice / "charge_control_end_threshold"), "90");
    EXPECT_EQ(trimmed(firstDevice / "charge_control_end_threshold"), "80");
    EXPECT_EQ(journalFile().state.batteryCare, BatteryCareLevel::care80);

    EXPECT_EQ(helper.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(trimmed(firstDevice / "charge_control_end_threshold"), "95");
    EXPECT_EQ(trimmed(secondDevice / "charge_control_end_threshold"), "90");
    EXPECT_EQ(helper.state(), HelperState{});
}
