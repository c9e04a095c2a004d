// The daemon over the sysfs bridge on fake trees laid out as the common fan drivers lay
// out their hwmon chips: what each mode writes follows from what the driver's files say
// the fan can do, every write is believed only as it reads back, and a fan whose control
// files vanish while forced is never reported handed back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
        // The fixture's driver answers at once, as `driver` says; time passes only as
        // `pausing` makes it (a fan follows its duty at once unless it says otherwise).
        options.smc = std::make_unique<Platform::SysfsSmcBridge>(Platform::SysfsSmcBridge::Options{
            sys, state / "fan-automatic-modes.json",
            [this](const fs::path& file, const std::string& value) { return refuse && refuse(file, value); },
            [this](const fs::path& file, const std::string& value) {
                if (driver) driver(file.filename().string(), value);
                if (supplyDriver) supplyDriver(file, value);
            },
            [this](std::chrono::milliseconds step) {
                if (pausing) pausing(step);
            }});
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
    /// How the fixture's driver answers an accepted write of a value to a file of the chip:
    /// by rewriting files (one that reads back another value, a speed that follows a duty).
    std::function<void(const std::string& file, const std::string& value)> driver;
    /// The same for a write to any file, by its path (a battery's, where there are two).
    std::function<void(const fs::path& file, const std::string& value)> supplyDriver;
    /// Refuses a write, as a driver's EINVAL does, when it returns true.
    std::function<bool(const fs::path& file, const std::string& value)> refuse;
    /// What happens while the daemon waits (a write settling, a fan following its duty).
    std::function<void(std::chrono::milliseconds step)> pausing;
};

}  // namespace

// Max cooling is the full duty (or the top of a documented target range) on every chip
// with a writable control; Quiet is the lowest speed a driver file vouches for, else one
// measured on the fan (these fixtures' speeds do not follow the duty, so the measurement
// refuses), and a refusal leaves the fan as it was; restore-all hands each fan back to its
// own mode and duty.
TEST_F(FanLayoutTest, EachDriverLayoutIsDrivenOnlyAsItsFilesSay) {
    struct Case {
        Layout layout;
        Files cool;                  ///< what Max cooling leaves in the files it changes
        std::optional<Files> quiet;  ///< what Quiet leaves, or refused
        std::string refusal = {};    ///< the error of a refused mode
    };
    const Case cases[] = {
        // A speed that does not follow the duty (this fixture's) cannot be measured.
        {{"thinkpad_acpi", thinkpadDevice, thinkpad},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         std::nullopt,
         "noTachometer"},
        {{"nct6775 with pwm1_floor", superIo, nct6775},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         Files{{"pwm1_enable", "1"}, {"pwm1", "60"}}},
        {{"nct6775 without pwm1_floor", superIo, with(nct6775, {}, {"pwm1_floor"})},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         Files{{"pwm1_enable", "1"}, {"pwm1", "80"}}},
        {{"nct6775 letting its fan stop", superIo, with(nct6775, {{"pwm1_floor", "0"}, {"pwm1_start", "0"}})},
         {{"pwm1_enable", "1"}, {"pwm1", "255"}},
         std::nullopt,
         "noTachometer"},
        {{"it87", ite, it87}, {{"pwm1_enable", "1"}, {"pwm1", "255"}}, std::nullopt, "noTachometer"},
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
    // The journal keeps the cap for the absent battery; the state says what each one has.
    EXPECT_EQ(handleRequest(helper, {{"method", "readState"}})->at("batteries"),
              nlohmann::json::parse(R"([{"battery": "BAT0", "limit": 95, "present": true},
                                        {"battery": "BAT1", "limit": null, "present": false}])"));

    std::ofstream(second) << "80\n";  // back, still at the cap
    EXPECT_EQ(helper.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(Platform::readFile(second), "90");
    EXPECT_EQ(helper.state(), HelperState{});
}

// A driver can take a write and keep another value: nct6775 reads a mode of 1 back as 0
// (full speed) or 2 (Thermal Cruise) on some boards, a mode may stay as it was, a duty may
// be ignored. The daemon believes only what reads back. A force that did not take puts the
// fan back to what it had and says so; a hand-back that did not take keeps the entry and
// its record, and restore-all fails naming the fan, live and after kill -9, until the
// driver takes it; the mode the daemon's own write left is never taken for another
// program's setting. Never a success with the fan anywhere but at its own setting.
TEST_F(FanLayoutTest, AWriteThatReadsBackAnotherValueDidNotTake) {
    // A fan its owner runs by hand at duty 100: its duty is what a hand-back puts back.
    const Files byHand = with(nct6775, {{"pwm1_enable", "1"}, {"pwm1", "100"}});
    struct Case {
        const char* name;
        Layout layout;
        bool onHandBack;      ///< misbehaves on the way back (else on the force)
        std::string file;     ///< the file that reads back another value
        std::string written;  ///< after a write of this value ("": of any value)
        std::string readsBack;
        /// Reads back as written at first and `readsBack` once the driver's control has run
        /// again (an embedded controller taking the fan back a moment later).
        bool later = false;
    };
    const Case cases[] = {
        {"force: mode ignored", {"nct6775", superIo, nct6775}, false, "pwm1_enable", "1", "5"},
        {"force: mode reads 0", {"nct6775", superIo, nct6775}, false, "pwm1_enable", "1", "0"},
        {"force: mode reads 2", {"nct6775", superIo, nct6775}, false, "pwm1_enable", "1", "2"},
        {"force: duty ignored", {"thinkpad_acpi", thinkpadDevice, thinkpad}, false, "pwm1", "255", "85"},
        {"force and its undo: mode reads 0", {"nct6775", superIo, nct6775}, false, "pwm1_enable", "", "0"},
        {"hand-back: mode ignored", {"nct6775", superIo, nct6775}, true, "pwm1_enable", "5", "1"},
        {"hand-back: mode reads 0", {"thinkpad_acpi", thinkpadDevice, thinkpad}, true, "pwm1_enable", "2", "0"},
        {"hand-back: mode reads 2", {"nct6775", superIo, nct6775}, true, "pwm1_enable", "5", "2"},
        {"hand-back: duty ignored", {"nct6775 by hand", superIo, byHand}, true, "pwm1", "100", "255"},
        {"force: mode taken back a moment later", {"nct6775", superIo, nct6775}, false, "pwm1_enable", "1", "5", true},
        {"hand-back: duty taken back a moment later", {"nct6775 by hand", superIo, byHand}, true, "pwm1", "100", "255",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay(c.layout);
        driver = {};
        HelperService* helper = &start();
        const Files own = chipFiles();
        bool misbehaving = true;
        bool pending = false;
        auto misbehave = [&](const std::string& file, const std::string& value) {
            if (misbehaving && file == c.file && (c.written.empty() || value == c.written)) {
                if (c.later) {
                    pending = true;
                } else {
                    write(file, c.readsBack);
                }
            }
        };
        pausing = [&](std::chrono::milliseconds) {
            if (pending) write(c.file, c.readsBack);
            pending = false;
        };
        // Its undo did not take either when the driver misbehaves on every value.
        const bool stuck = c.onHandBack || c.written.empty();
        if (c.onHandBack) {
            ASSERT_TRUE(helper->execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
            driver = misbehave;
        } else {
            driver = misbehave;
            auto reply = helper->execute(PrivilegedCommand::setFan(0, FanMode::cool));
            EXPECT_FALSE(reply.success);
            EXPECT_EQ(reply.failed.at(0),
                      (nlohmann::json{{"code", "fanRefused"}, {"fan", 0}, {"mode", "cool"}, {"error", "didNotTake"}}));
            if (!stuck) {
                EXPECT_EQ(reply.message, "Set fan 0 to Max cooling: didNotTake");
                EXPECT_EQ(chipFiles(), own);
                EXPECT_EQ(journal(), RestoreJournal{});
                service.reset();  // as after kill -9
                EXPECT_EQ(start().execute(PrivilegedCommand::restoreAll()),
                          (HelperService::CommandReply{true, "Restore all system control"}));
                EXPECT_EQ(chipFiles(), own);
                continue;
            }
            EXPECT_EQ(reply.failed.at(1),
                      (nlohmann::json{{"code", "fanNotRestored"}, {"fan", 0}, {"error", "didNotTake"}}));
        }
        const nlohmann::json notRestored{{"code", "fanNotRestored"}, {"fan", 0}, {"error", "didNotTake"}};
        for (bool killed : {false, true}) {
            SCOPED_TRACE(killed ? "after kill -9" : "live");
            if (killed) helper = &start();  // the daemon gone without a word, and started again
            auto reply = helper->execute(PrivilegedCommand::restoreAll());
            EXPECT_FALSE(reply.success);
            EXPECT_EQ(reply.message, "Restore all system control: could not restore fan 0 (didNotTake)");
            EXPECT_EQ(reply.failed, nlohmann::json::array({notRestored}));
            EXPECT_EQ(journal().state.fanModes.count(0), 1u);
            EXPECT_TRUE(helper->state().hasForcedState());
            // Neither as forced nor back: out of reach, whatever mode the state gives it.
            EXPECT_EQ(handleRequest(*helper, {{"method", "readState"}})->value("unsettledFans", nlohmann::json()),
                      nlohmann::json::array({0}));
        }
        // The mode the failed hand-back left is the daemon's own: forcing the fan again keeps
        // the record of its setting, and once the driver takes the value, that is where it ends.
        EXPECT_EQ(helper->execute(PrivilegedCommand::setFan(0, FanMode::cool)).success, !c.written.empty());
        misbehaving = false;
        EXPECT_EQ(helper->execute(PrivilegedCommand::restoreAll()),
                  (HelperService::CommandReply{true, "Restore all system control"}));
        EXPECT_EQ(chipFiles(), own);
        EXPECT_EQ(journal(), RestoreJournal{});
        EXPECT_FALSE(handleRequest(*helper, {{"method", "readState"}})->contains("unsettledFans"));
    }
}

// Quiet on a fan no driver file vouches a low duty for: the daemon lowers the duty step by
// step while the tachometer is watched, goes back to full duty the moment the fan stalls,
// and keeps a margin above the lowest duty that turned it, recorded for that fan so that
// the next Quiet uses it without measuring again. The fixture fan turns at 8 rpm per duty
// step and stops below duty 70, as a real fan with a stall does; its tachometer follows at
// once, or lags, halving its distance to the new speed at each wait, so that a fan coasting
// to a stop reads a few rpm for a while: still slowing down, or crawling that slowly, it is
// not turning.
TEST_F(FanLayoutTest, QuietMeasuresTheLowestDutyThatKeepsTheFanTurning) {
  for (bool lagging : {false, true}) {
    SCOPED_TRACE(lagging ? "a tachometer that lags" : "a tachometer that follows at once");
    lay({"thinkpad_acpi", thinkpadDevice, thinkpad});
    std::vector<std::pair<int, int>> steps;  // each duty written and the speed it leads to
    int speedAhead = 0;
    driver = [&](const std::string& file, const std::string& value) {
        if (file != "pwm1") return;
        const int duty = std::stoi(value);
        speedAhead = duty >= 70 ? duty * 8 : 0;
        if (!lagging) write("fan1_input", std::to_string(speedAhead));
        steps.emplace_back(duty, speedAhead);
    };
    pausing = [&](std::chrono::milliseconds) {
        if (!lagging) return;
        const int now = std::stoi(read("fan1_input"));
        write("fan1_input", std::to_string(now + (speedAhead - now) / 2));
    };
    HelperService& helper = start();
    const Files own = chipFiles();
    auto reply = helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet));
    ASSERT_TRUE(reply.success) << reply.message;
    // Lowest turning duty 75 (of the steps 245, 235, ..., 75, 65), a tenth of the range above.
    EXPECT_EQ(read("pwm1"), "100");
    EXPECT_EQ(read("pwm1_enable"), "1");
    EXPECT_GT(std::stoi(read("fan1_input")), 0);
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        // A stall is followed at once by full duty, never by another lower step.
        if (steps[i].second == 0) {
            EXPECT_EQ(steps[i + 1].first, 255) << "after duty " << steps[i].first;
        }
    }
    EXPECT_NE(steps.back().second, 0);
    EXPECT_EQ(journal().state.fanModes, (std::map<std::int64_t, FanMode>{{0, FanMode::quiet}}));

    ASSERT_TRUE(helper.execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(with(chipFiles(), {}, {"fan1_input"}), with(own, {}, {"fan1_input"}));
    // Measured once for this fan: the next Quiet, after a restart too, writes its duty alone.
    service.reset();
    steps.clear();
    ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::quiet)).success);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{100, 800}}));
  }
}

// A fan the measurement cannot watch, or that gets too warm while slowed, is refused with
// its reason and left as it was.
TEST_F(FanLayoutTest, QuietIsRefusedWhereTheMeasurementCannotTell) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file, const std::string& value)> driver;
        std::string error;
    };
    const Case cases[] = {
        // Headers without a tachometer wire read 0 whatever the duty.
        {"no tachometer",
         [this](const std::string& file, const std::string&) {
             if (file == "pwm1") write("fan1_input", "0");
         },
         "noTachometer"},
        // The chip's temperature climbs as the fan slows.
        {"a temperature rising",
         [this](const std::string& file, const std::string& value) {
             if (file != "pwm1") return;
             const int duty = std::stoi(value);
             write("fan1_input", std::to_string(duty * 8));
             write("temp1_input", std::to_string(45000 + (255 - duty) * 100));
         },
         "temperatureRose"},
        // A sensor that goes away (its driver unloaded) can no longer say the fan is too slow.
        {"a temperature that vanishes",
         [this](const std::string& file, const std::string& value) {
             if (file != "pwm1") return;
             const int duty = std::stoi(value);
             write("fan1_input", std::to_string(duty * 8));
             if (duty < 200) fs::remove(chip / "temp1_input");
         },
         "temperatureLost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lay({"it87", ite, with(it87, {{"temp1_input", "45000"}})});
        driver = c.driver;
        HelperService& helper = start();
        const Files own = chipFiles();
        auto reply = helper.execute(PrivilegedCommand::setFan(0, FanMode::quiet));
        EXPECT_EQ(reply.failed, nlohmann::json::array(
                                    {{{"code", "fanRefused"}, {"fan", 0}, {"mode", "quiet"}, {"error", c.error}}}));
        EXPECT_EQ(with(chipFiles(), {}, {"fan1_input", "temp1_input"}), with(own, {}, {"fan1_input", "temp1_input"}));
        EXPECT_EQ(journal(), RestoreJournal{});
        EXPECT_TRUE(helper.state().fanModes.empty());
    }
}

// Charging starts again below charge_control_start_threshold: TLP and some firmware leave
// 85 % with an end of 90 %. A cap at 80 % lowers the start first (thinkpad_acpi refuses any
// write that would leave the start above the end) and lifting it gives both back, the end
// first, also after a restart. A start that cannot be lowered refuses the cap by its name.
TEST_F(FanLayoutTest, TheStartThresholdStaysBelowTheEndAndComesBack) {
    lay({"no fan chip", ite, {{"name", "it8728"}}});
    const fs::path supply = sys / "class/power_supply/BAT0";
    auto threshold = [&](const char* which) {
        std::string text = Platform::readFile(supply / (std::string("charge_control_") + which + "_threshold"))
                               .value_or("<missing>");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    auto thinkpadRule = [&](const fs::path& file, const std::string& value) {
        if (file.filename() == "charge_control_end_threshold") return std::stoi(value) < std::stoi(threshold("start"));
        if (file.filename() == "charge_control_start_threshold") return std::stoi(value) > std::stoi(threshold("end"));
        return false;
    };
    for (bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "thinkpad_acpi's rule" : "plain files");
        fs::remove_all(sys / "class/power_supply");
        fs::remove_all(state);
        fs::create_directories(supply);
        std::ofstream(supply / "type") << "Battery\n";
        std::ofstream(supply / "charge_control_start_threshold") << "85\n";
        std::ofstream(supply / "charge_control_end_threshold") << "90\n";
        refuse = refusing ? std::function<bool(const fs::path&, const std::string&)>(thinkpadRule) : nullptr;
        HelperService* helper = &start();

        auto reply = helper->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
        EXPECT_EQ(reply, (HelperService::CommandReply{true, "Battery care: Hold at 80%"}));
        EXPECT_EQ(threshold("start"), "75");
        EXPECT_EQ(threshold("end"), "80");
        // Hold at 90 % needs no lower start than the one the battery had.
        ASSERT_TRUE(helper->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).success);
        EXPECT_EQ(threshold("start"), "75");
        EXPECT_EQ(threshold("end"), "90");
        ASSERT_TRUE(helper->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
        helper = &start();  // as after kill -9
        reply = helper->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
        EXPECT_EQ(reply, (HelperService::CommandReply{true, "Battery care: Off (charge to 100%)"}));
        EXPECT_EQ(threshold("start"), "85");
        EXPECT_EQ(threshold("end"), "90");
        EXPECT_EQ(helper->state(), HelperState{});
    }

    // A start threshold that refuses every write stays above the cap: the cap is refused,
    // naming it, and nothing is left changed.
    refuse = [](const fs::path& file, const std::string&) {
        return file.filename() == "charge_control_start_threshold";
    };
    HelperService& helper = start();
    auto reply = helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
    EXPECT_EQ(reply.message, "Battery care: Hold at 80%: startThresholdRefused");
    EXPECT_EQ(reply.failed, nlohmann::json::array({{{"code", "batteryCareRefused"},
                                                    {"level", 80},
                                                    {"error", "startThresholdRefused"}}}));
    EXPECT_EQ(threshold("start"), "85");
    EXPECT_EQ(threshold("end"), "90");
    EXPECT_EQ(helper.state(), HelperState{});
}

// dell-laptop keeps the start threshold at least five points below the end and refuses a
// write that would narrow the gap, or clamps it (an end of 80 over a start of 78 stored as
// 83). A cap with the start just below it lowers the start first, on every battery, and
// lifting it gives both back; a start already far enough below stays as it is.
TEST_F(FanLayoutTest, ACapOnADriverThatKeepsAGapLowersTheStartFirst) {
    lay({"no fan chip", ite, {{"name", "it8728"}}});
    auto threshold = [&](const std::string& battery, const char* which) {
        std::string text = Platform::readFile(sys / "class/power_supply" / battery /
                                              (std::string("charge_control_") + which + "_threshold"))
                               .value_or("<missing>");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    auto sibling = [&](const fs::path& file, const char* which) {
        return std::stoi(threshold(file.parent_path().filename().string(), which));
    };
    auto isEnd = [](const fs::path& file) { return file.filename() == "charge_control_end_threshold"; };
    auto isStart = [](const fs::path& file) { return file.filename() == "charge_control_start_threshold"; };
    auto refusing = [&](const fs::path& file, const std::string& value) {
        if (isEnd(file)) return std::stoi(value) < sibling(file, "start") + 5;
        if (isStart(file)) return std::stoi(value) > sibling(file, "end") - 5;
        return false;
    };
    auto clamping = [&](const fs::path& file, const std::string& value) {
        if (isEnd(file) && std::stoi(value) < sibling(file, "start") + 5)
            std::ofstream(file) << sibling(file, "start") + 5 << "\n";
        if (isStart(file) && std::stoi(value) > sibling(file, "end") - 5)
            std::ofstream(file) << sibling(file, "end") - 5 << "\n";
    };
    struct Level {
        BatteryCareLevel level;
        int cap;
        const char* message;
    };
    const Level levels[] = {{BatteryCareLevel::care80, 80, "Battery care: Hold at 80%"},
                            {BatteryCareLevel::care90, 90, "Battery care: Hold at 90%"}};
    for (bool clamps : {false, true}) {
        for (const Level& level : levels) {
            // The starts a few points below the cap, and one far enough below to stay.
            for (int startBefore : {level.cap - 4, level.cap - 3, level.cap - 2, level.cap - 1, level.cap - 6}) {
                SCOPED_TRACE(std::string(clamps ? "clamping" : "refusing") + " driver, start " +
                             std::to_string(startBefore) + ", cap " + std::to_string(level.cap));
                fs::remove_all(sys / "class/power_supply");
                fs::remove_all(state);
                // BAT1 has the start TLP leaves above either cap.
                const std::map<std::string, int> starts{{"BAT0", startBefore}, {"BAT1", 95}};
                for (const auto& [name, start] : starts) {
                    const fs::path supply = sys / "class/power_supply" / name;
                    fs::create_directories(supply);
                    std::ofstream(supply / "type") << "Battery\n";
                    std::ofstream(supply / "charge_control_start_threshold") << start << "\n";
                    std::ofstream(supply / "charge_control_end_threshold") << "100\n";
                }
                refuse = clamps ? nullptr : std::function<bool(const fs::path&, const std::string&)>(refusing);
                supplyDriver = clamps ? std::function<void(const fs::path&, const std::string&)>(clamping) : nullptr;
                HelperService* helper = &start();

                EXPECT_EQ(helper->execute(PrivilegedCommand::setBatteryCare(level.level)),
                          (HelperService::CommandReply{true, level.message}));
                const std::string lowered = std::to_string(level.cap - 5);
                EXPECT_EQ(threshold("BAT0", "start"), startBefore < level.cap - 5 ? std::to_string(startBefore) : lowered);
                EXPECT_EQ(threshold("BAT0", "end"), std::to_string(level.cap));
                EXPECT_EQ(threshold("BAT1", "start"), lowered);
                EXPECT_EQ(threshold("BAT1", "end"), std::to_string(level.cap));

                helper = &start();  // as after kill -9
                EXPECT_EQ(helper->execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)),
                          (HelperService::CommandReply{true, "Battery care: Off (charge to 100%)"}));
                for (const auto& [name, start] : starts) {
                    EXPECT_EQ(threshold(name, "start"), std::to_string(start)) << name;
                    EXPECT_EQ(threshold(name, "end"), "100") << name;
                }
                EXPECT_EQ(helper->state(), HelperState{});
            }
        }
    }
    refuse = nullptr;
    supplyDriver = nullptr;
}

// msi-ec keeps the end ten points above the start and moves it on the start's write. A lift
// whose last write, the start's, moves the end off 100 % did not take: it is not reported
// as done, and the battery keeps its record until a lift holds.
TEST_F(FanLayoutTest, ALiftWhoseStartWriteMovesTheEndDidNotTake) {
    lay({"no fan chip", ite, {{"name", "it8728"}}});
    const fs::path supply = sys / "class/power_supply/BAT0";
    fs::create_directories(supply);
    std::ofstream(supply / "type") << "Battery\n";
    std::ofstream(supply / "charge_control_start_threshold") << "78\n";
    std::ofstream(supply / "charge_control_end_threshold") << "100\n";
    auto end = [&] {
        std::string text = Platform::readFile(supply / "charge_control_end_threshold").value_or("<missing>");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    HelperService& helper = start();
    ASSERT_TRUE(helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    ASSERT_EQ(end(), "80");
    supplyDriver = [&](const fs::path& file, const std::string& value) {
        if (file.filename() == "charge_control_start_threshold")
            std::ofstream(supply / "charge_control_end_threshold") << std::stoi(value) + 10 << "\n";
    };
    const auto reply = helper.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off));
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.failed, nlohmann::json::array({{{"code", "chargeLimitNotRestored"}, {"error", "didNotTake"}}}));
    EXPECT_NE(journal(), RestoreJournal{});
    supplyDriver = nullptr;
    EXPECT_TRUE(start().execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(end(), "100");
    EXPECT_EQ(journal(), RestoreJournal{});
}

// thinkpad_acpi keeps eight fan levels and reads a duty back as its own level (72 written
// reads 36). A hand-back cut short by kill -9 right after it wrote the fan's duty back
// leaves the fan manual at the driver's reading of that duty: the daemon's own doing, so
// the next restore-all finishes the hand-back rather than leaving the fan forced as if
// another program had set it.
TEST_F(FanLayoutTest, AHandBackCutShortOnARoundingDriverIsStillTheDaemonsOwn) {
    lay({"thinkpad_acpi", thinkpadDevice, with(thinkpad, {{"pwm1", "72"}})});
    struct Crash {};
    bool crash = false;
    driver = [&](const std::string& file, const std::string& value) {
        if (file != "pwm1") return;
        write("pwm1", std::to_string(std::stoi(value) * 7 / 255 * 255 / 7));
        if (crash && value == "72") throw Crash{};
    };
    ASSERT_TRUE(start().execute(PrivilegedCommand::setFan(0, FanMode::cool)).success);
    ASSERT_EQ(read("pwm1"), "255");
    crash = true;
    EXPECT_THROW(service->execute(PrivilegedCommand::restoreAll()), Crash);
    ASSERT_EQ(read("pwm1"), "36");
    ASSERT_EQ(read("pwm1_enable"), "1");
    crash = false;
    EXPECT_EQ(start().execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(read("pwm1_enable"), "2");
    EXPECT_EQ(journal(), RestoreJournal{});
}
