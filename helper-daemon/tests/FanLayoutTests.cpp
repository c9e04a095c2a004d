// The daemon over the sysfs bridge on fake trees laid out as the common fan drivers lay
// out their hwmon chips: what each mode writes follows from what the driver's files say
// the fan can do, and a fan whose control files vanish while forced is never reported
// handed back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

using Files = std::map<std::string, std::string>;

// One chip as its driver registers it: the files below its hwmon folder.
struct Layout {
    const char* name;
    std::string device;  ///< below the sysfs root
    Files files;
    std::vector<std::string> readOnly = {};  ///< files without a write bit
};

Files with(Files files, const Files& changes, const std::vector<std::string>& removed = {}) {
    for (const auto& [file, text] : changes) files[file] = text;
    for (const auto& file : removed) files.erase(file);
    return files;
}

// thinkpad_acpi: one duty, pwm1_enable 2 is the embedded controller's own control, and no
// file says how slow the fan may safely go.
const Files thinkpad{{"name", "thinkpad"}, {"fan1_input", "2900"}, {"pwm1", "85"}, {"pwm1_enable", "2"}};
// nct6775: fan1_min is the low-speed alarm (0: none set); pwm1_floor and pwm1_start are
// the lowest duty its own fan control runs the fan at and the duty it starts it with.
const Files nct6775{{"name", "nct6775"},  {"fan1_input", "1100"}, {"fan1_min", "0"},
                    {"fan1_alarm", "0"},  {"fan1_beep", "0"},     {"pwm1", "153"},
                    {"pwm1_enable", "5"}, {"pwm1_mode", "1"},     {"pwm1_floor", "60"},
                    {"pwm1_start", "80"}, {"pwm1_temp_sel", "1"}, {"pwm1_target_temp", "0"}};
// it87: alarm limit only, a duty, and automatic control whose curve says nothing safe.
const Files it87{{"name", "it8728"},
                 {"fan1_input", "1300"},
                 {"fan1_min", "0"},
                 {"fan1_alarm", "0"},
                 {"pwm1", "128"},
                 {"pwm1_enable", "2"},
                 {"pwm1_freq", "23438"},
                 {"pwm1_auto_channels_temp", "1"},
                 {"pwm1_auto_point1_pwm", "0"}};
// amdgpu: fan1_min/fan1_max are the range its firmware holds fan1_target to.
const Files amdgpu{{"name", "amdgpu"},   {"fan1_input", "1100"},  {"fan1_min", "800"},
                   {"fan1_max", "3300"}, {"fan1_target", "1100"}, {"fan1_enable", "0"},
                   {"pwm1", "77"},       {"pwm1_enable", "2"},    {"pwm1_min", "0"},
                   {"pwm1_max", "255"},  {"temp1_input", "45000"}};

const std::string superIo = "devices/platform/nct6775.656";
const std::string ite = "devices/platform/it87.2608";
const std::string thinkpadDevice = "devices/platform/thinkpad_hwmon";
const std::string graphics = "devices/pci0000:00/0000:00:01.0/0000:03:00.0";

class FanLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("fan-layout-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override {
        service.reset();
        fs::remove_all(dir);
    }

    void lay(const Layout& layout) {
        service.reset();
        fs::remove_all(dir);
        sys = dir / "sys";
        state = dir / "state";
        fs::create_directories(sys / "class/hwmon");
        chip = sys / layout.device / "hwmon/hwmon3";
        fs::create_directories(chip);
        for (const auto& [file, text] : layout.files) write(file, text);
        for (const auto& file : layout.readOnly) ::chmod((chip / file).c_str(), 0444);
        fs::create_directory_symlink("../..", chip / "device");
        fs::create_directory_symlink(fs::path("../..") / layout.device / "hwmon/hwmon3",
                                     sys / "class/hwmon/hwmon3");
    }
    void write(const std::string& file, const std::string& text) {
        std::ofstream(chip / file) << text << "\n";
    }
    std::string read(const std::string& file) const {
        std::string text = Platform::readFile(chip / file).value_or("<missing>");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    Files chipFiles() const {
        Files files;
        for (const auto& entry : fs::directory_iterator(chip)) {
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = read(entry.path().filename().string());
        }
        return files;
    }
    HelperService& start() {
        service.reset();
        HelperService::Options options;
        options.stateDirectory = state;
        options.smc = std::make_unique<Platform::SysfsSmcBridge>(
            Platform::SysfsSmcBridge::Options{sys, state / "fan-automatic-modes.json", {}});
        options.taskRunner = [](const PrivilegedTask&) { return std::nullopt; };
        service = std::make_unique<HelperService>(std::move(options));
        return *service;
    }
    std::string journalText() const {
        return Platform::readFile(state / "restore-journal.json").value_or("");
    }
    RestoreJournal journal() const {
        return RestoreJournal::decoded(journalText()).value.value_or(RestoreJournal{});
    }

    fs::path dir, sys, state, chip;
    std::unique_ptr<HelperService> service;
};

}  // namespace

// Max cooling is the full duty (or the top of a documented target range) on every chip
// with a writable control; Quiet is the lowest speed a driver file vouches for, or is
// refused with nothing written; restore-all hands each fan back to its own mode and duty.
TEST_F(FanLayoutTest, EachDriverLayoutIsDrivenOnlyAsItsFilesSay) {
    struct Case {
        Layout layout;
        Files cool;                  ///< what Max cooling leaves in the files it changes
        std::optional<Files> quiet;  ///< what Quiet leaves, or refused
        std::string refusal = {};    ///< the error of a refused mode
    };
    const Case cases[] = {
        {{"thinkpad_acpi", thinkpadDevice, thinkpad},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         std::nullopt,
         "noSafeLowSpeed"},
        {{"nct6775 with pwm1_floor", superIo, nct6775},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         Files{{"pwm1_enable", "1"}, {"pwm1", "60"}}},
        {{"nct6775 without pwm1_floor", superIo, with(nct6775, {}, {"pwm1_floor"})},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         Files{{"pwm1_enable", "1"}, {"pwm1", "80"}}},
        {{"nct6775 letting its fan stop", superIo, with(nct6775, {{"pwm1_floor", "0"}, {"pwm1_start", "0"}})},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         std::nullopt,
         "noSafeLowSpeed"},
        {{"it87", ite, it87}, {{"pwm1_enable", "1"}, {"pwm1", "255"}}, std::nullopt, "noSafeLowSpeed"},
        {{"amdgpu", graphics, amdgpu},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         Files{{"pwm1_enable", "1"}, {"fan1_target", "800"}}},
        {{"amdgpu without a duty", graphics, with(amdgpu, {}, {"pwm1"})},
         {{"pwm1_enable", "1"}, {"fan1_target", "3300"}},
         Files{{"pwm1_enable", "1"}, {"fan1_target", "800"}}},
        {{"amdgpu with a zero-rpm floor", graphics, with(amdgpu, {{"fan1_min", "0"}})},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         std::nullopt,
         "noSafeLowSpeed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        lay(c.layout);
        HelperService& helper = start();
        const Files own = chipFiles();

        auto reply = helper.execute(PrivilegedCommand::setFan(0, FanMode::cool));
        EXPECT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(chipFiles(), with(own, c.cool));
        reply = helper.execute(PrivilegedCommand::restoreAll());
        EXPECT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(chipFiles(), own);

        const std::string journalBefore = journalText();
        reply = helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet));
        if (c.quiet) {
            EXPECT_TRUE(reply.success) << reply.message;
            EXPECT_EQ(chipFiles(), with(own, *c.quiet));
            EXPECT_EQ(journal().state.fanModes, (std::map<std::int64_t, FanMode>{{0, FanMode::quiet}}));
        } else {
            EXPECT_EQ(reply.message, "Set fan 0 to Quiet: " + c.refusal);
            EXPECT_EQ(reply.failed,
                      nlohmann::json::array(
                          {{{"code", "fanRefused"}, {"fan", 0}, {"mode", "quiet"}, {"error", c.refusal}}}));
            EXPECT_EQ(chipFiles(), own);
            EXPECT_EQ(journalText(), journalBefore);
            EXPECT_TRUE(helper.state().fanModes.empty());
        }
        // Quiet right after Max cooling, as from the picker: forced twice, one record.
        ASSERT_TRUE(helper.execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
        (void)helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet));
        service.reset();  // as after kill -9: the fan stays forced
        reply = start().execute(PrivilegedCommand::restoreAll());
        EXPECT_TRUE(reply.success) << reply.message;
        EXPECT_EQ(chipFiles(), own);
        EXPECT_EQ(journal(), RestoreJournal{});
    }
}

// A forced fan whose record of its setting before the force is lost goes back to the
// automatic control its driver documents, and to no guess: pwm-fan has none (its
// pwm1_enable 2 only chooses how a zero duty stops the fan), so the hand-back fails
// saying so and the fan stays forced and journalled.
TEST_F(FanLayoutTest, AFanWhoseRecordIsLostGoesOnlyToItsDriversDocumentedAutomaticControl) {
    const Files pwmFan{{"name", "pwmfan"}, {"fan1_input", "2000"}, {"pwm1", "100"}, {"pwm1_enable", "1"}};
    struct Case {
        Layout layout;
        std::optional<std::string> automatic;  ///< none: refused
    };
    const Case cases[] = {
        {{"thinkpad_acpi", thinkpadDevice, thinkpad}, "2"},
        {{"nct6775", superIo, nct6775}, "5"},
        {{"it87", ite, it87}, "2"},
        {{"amdgpu", graphics, amdgpu}, "2"},
        {{"pwm-fan", "devices/platform/pwm-fan", pwmFan}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        lay(c.layout);
        ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
        service.reset();  // as after kill -9, and the record lost with its file
        fs::remove(state / "fan-automatic-modes.json");
        HelperService& helper = start();
        auto reply = helper.execute(PrivilegedCommand::restoreAll());
        if (c.automatic) {
            EXPECT_TRUE(reply.success) << reply.message;
            EXPECT_EQ(reply.lost, nlohmann::json::array({{{"fan", 0}}}));
            EXPECT_EQ(chipFiles().at("pwm1_enable"), *c.automatic);
            EXPECT_TRUE(helper.state().fanModes.empty());
        } else {
            EXPECT_EQ(reply.failed, nlohmann::json::array(
                                        {{{"code", "fanNotRestored"}, {"fan", 0}, {"error", "noAutomaticMode"}}}));
            EXPECT_EQ(chipFiles().at("pwm1_enable"), "1");
            EXPECT_EQ(helper.state().fanModes, (std::map<std::int64_t, FanMode>{{0, FanMode::cool}}));
        }
    }
}

// A chip whose files allow no control refuses both modes and writes nothing.
TEST_F(FanLayoutTest, AFanWithoutAWritableControlRefusesEveryForce) {
    const Layout layouts[] = {
        {"thinkpad_acpi without fan_control", thinkpadDevice, thinkpad, {"pwm1", "pwm1_enable"}},
        {"a fan with an input alone", ite, {{"name", "it8728"}, {"fan1_input", "1300"}, {"fan1_min", "0"}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        lay(layout);
        HelperService& helper = start();
        const Files own = chipFiles();
        for (FanMode mode : {FanMode::cool, FanMode::quiet}) {
            auto reply = helper.execute(PrivilegedCommand::setFan(0, mode));
            EXPECT_FALSE(reply.success);
            EXPECT_EQ(reply.failed.at(0).at("error"), "noSpeedControl") << reply.failed;
        }
        // It runs as its driver runs it: Automatic is what it has.
        EXPECT_EQ(helper.execute(PrivilegedCommand::setFan(0, FanMode::auto_)),
                  (HelperService::CommandReply{true, "Set fan 0 to Automatic"}));
        EXPECT_EQ(chipFiles(), own);
        EXPECT_EQ(helper.state(), HelperState{});
    }
}

// pwm1 (or pwm1_enable) vanishes while the fan is forced: neither restore-all nor
// Automatic calls it handed back, live or after a restart; the entry and its record stay
// (as an absent fan, which keeps restore-all offered) and the reply names the fan. Once
// the files are back, restore-all hands it back exactly.
TEST_F(FanLayoutTest, AFanWhoseControlVanishesWhileForcedIsNeverReportedHandedBack) {
    struct Case {
        const char* removed;
        bool restart;
    };
    const Case cases[] = {{"pwm1", false}, {"pwm1_enable", false}, {"pwm1", true}, {"pwm1_enable", true}};
    const nlohmann::json unreachable{{"code", "fanControlUnreachable"},
                                     {"fan", 0},
                                     {"driver", "nct6775"},
                                     {"device", superIo},
                                     {"channel", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.removed) + (c.restart ? " then a restart" : ""));
        lay({"nct6775", superIo, nct6775});
        HelperService* helper = &start();
        const Files own = chipFiles();
        ASSERT_TRUE(helper->execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
        const std::string forced = read(c.removed);
        fs::remove(chip / c.removed);
        if (c.restart) helper = &start();

        for (const PrivilegedCommand& command :
             {PrivilegedCommand::restoreAll(), PrivilegedCommand::setFan(0, FanMode::auto_),
              PrivilegedCommand::setFan(0, FanMode::quiet)}) {
            SCOPED_TRACE(command.auditLabel());
            auto reply = helper->execute(command);
            EXPECT_FALSE(reply.success) << reply.message;
            if (command.asSetFan() && command.asSetFan()->mode == FanMode::quiet) {
                EXPECT_EQ(reply.failed.at(0).at("code"), "fanRefused") << reply.failed;
            } else {
                EXPECT_NE(reply.message.find("fan 0 (nct6775 at " + superIo +
                                             ", channel 1: its control cannot be reached)"),
                          std::string::npos)
                    << reply.message;
                EXPECT_EQ(reply.failed, nlohmann::json::array({unreachable}));
            }
            ASSERT_EQ(journal().absentFans.size(), 1u);
            EXPECT_EQ(journal().absentFans[0].identity, (Platform::SmcFanIdentity{superIo, "nct6775", 1}));
            EXPECT_EQ(handleRequest(*helper, {{"method", "readState"}})->value("fansOutOfReach", 0), 1);
            EXPECT_EQ(read("pwm1_enable"), c.removed == std::string("pwm1_enable") ? "<missing>" : "1");
        }
        write(c.removed, forced);  // the driver is back, the fan still forced
        auto reply = helper->execute(PrivilegedCommand::restoreAll());
        EXPECT_EQ(reply, (HelperService::CommandReply{true, "Restore all system control"}));
        EXPECT_EQ(chipFiles(), own);
        EXPECT_EQ(journal(), RestoreJournal{});
        EXPECT_FALSE(handleRequest(*helper, {{"method", "readState"}})->contains("fansOutOfReach"));
    }

    // With the journal unreadable as well, the controller's record is all that names the
    // fan: the reset of everything fails by name too, and stays owed until it is done.
    lay({"nct6775", superIo, nct6775});
    const Files own = chipFiles();
    ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);
    const std::string forced = read("pwm1");
    fs::remove(chip / "pwm1");
    service.reset();
    std::ofstream(state / "restore-journal.json") << "{unreadable";
    HelperService& untrusted = start();
    auto reply = untrusted.execute(PrivilegedCommand::restoreAll());
    EXPECT_FALSE(reply.success) << reply.message;
    EXPECT_EQ(reply.failed, nlohmann::json::array({unreachable}));
    EXPECT_TRUE(untrusted.journalUntrusted());
    write("pwm1", forced);
    reply = untrusted.execute(PrivilegedCommand::restoreAll());
    EXPECT_TRUE(reply.success) << reply.message;
    EXPECT_EQ(chipFiles(), own);
    EXPECT_FALSE(untrusted.journalUntrusted());
}

// The charge commands meet missing threshold files too: a battery without one refuses a
// cap with its reason as data; a battery whose file vanished while capped keeps the cap
// journalled, and the reply to "Off" says what the batteries that are here read now.
TEST_F(FanLayoutTest, ChargeCommandsMeetingAMissingThresholdFileSayWhatTheBatteriesHave) {
    lay({"no fan chip", ite, {{"name", "it8728"}}});
    auto battery = [&](const std::string& name, std::optional<std::string> limit) {
        const fs::path supply = sys / "class/power_supply" / name;
        fs::create_directories(supply);
        std::ofstream(supply / "type") << "Battery\n";
        if (limit) std::ofstream(supply / "charge_control_end_threshold") << *limit << "\n";
        return supply / "charge_control_end_threshold";
    };
    battery("BAT0", std::nullopt);
    HelperService& helper = start();
    auto reply = helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
    EXPECT_EQ(reply.message, "Battery care: Hold at 80%: notFound");
    EXPECT_EQ(reply.failed, nlohmann::json::array(
                                {{{"code", "batteryCareRefused"}, {"level", 80}, {"error", "notFound"}}}));
    EXPECT_EQ(helper.state(), HelperState{});

    fs::remove_all(sys / "class/power_supply");
    const fs::path first = battery("BAT0", "95");
    const fs::path second = battery("BAT1", "90");
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    fs::remove(second);
    reply = helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.failed, nlohmann::json::array({{{"code", "batteriesAbsent"},
                                                    {"batteries", {"BAT1"}},
                                                    {"limits", {{{"battery", "BAT0"}, {"limit", 95}}}}}}));
    EXPECT_EQ(Platform::readFile(first), "95");
    EXPECT_EQ(helper.state().batteryCare, BatteryCareLevel::care80);

    std::ofstream(second) << "80\n";  // back, still at the cap
    EXPECT_EQ(helper.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(Platform::readFile(second), "90");
    EXPECT_EQ(helper.state(), HelperState{});
}
