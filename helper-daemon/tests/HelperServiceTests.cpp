/*
 * Runs a helper service against a simulated controller and checks three views of each command: the
 * writes the controller took, the state the service reports, and the restore journal on disk. The
 * fixture builds the controller, hands it to the service in start(), and keeps a raw pointer for
 * injecting faults and reading keys. Faults that must exist from the beginning go on pendingSmc
 * before start(); later ones go through smc. Restarts are played by dropping the service and
 * starting another on the same directory with a new controller. The crash test uses a forked
 * process instead, and the wire tests send JSON through handleRequest.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "HelperDaemon/HelperService.hpp"
#include "HelperDaemon/RequestHandler.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/SimulatedSmc.hpp"
#include "PrivilegedHelperKit/RestoreJournal.hpp"

using namespace HelperDaemon;
using namespace PrivilegedHelperKit;
using Platform::SimulatedSmc;
using Bytes = std::vector<std::uint8_t>;
using Write = SimulatedSmc::Write;
namespace fs = std::filesystem;

namespace {

// Two fans (0: 1200-6000 rpm, 1: 1000-5000 rpm) and one charge-limit key.
void addStandardKeys(SimulatedSmc& smc) {
    smc.setKey("FNum", "ui8 ", {2});
    smc.setKey("F0Md", "ui8 ", {0});
    // An fpe2 value is big-endian with two fraction bits, so rpm is the 16-bit number divided by
    // 4: 0x12C0 is 4800, which gives 1200 rpm, and 0x5DC0 is 24000, which gives 6000.
    smc.setKey("F0Mn", "fpe2", {0x12, 0xC0});
    smc.setKey("F0Mx", "fpe2", {0x5D, 0xC0});
    smc.setKey("F0Tg", "fpe2", {0x00, 0x00});
    smc.setKey("F1Md", "ui8 ", {0});
    smc.setKey("F1Mn", "fpe2", {0x0F, 0xA0});
    smc.setKey("F1Mx", "fpe2", {0x4E, 0x20});
    smc.setKey("F1Tg", "fpe2", {0x00, 0x00});
    // 100 means no cap, so the standard table starts with both fans automatic and charging
    // unlimited. Tests that expect no writes from a restore depend on that.
    smc.setKey("CHWA", "ui8 ", {100});
}

}  // namespace

// Owns one temporary state directory and at most one running service per test. The callbacks given
// to the service capture this fixture, so the service must be gone before the fixture's members
// are.
class HelperServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run in parallel out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("helper-service-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. The directory is not
        // created again here, because the service is expected to do that itself.
        fs::remove_all(dir);
        auto owned = std::make_unique<SimulatedSmc>();
        // Take the raw pointer before ownership moves away; after start() it is the test's way to
        // reach the controller. It dangles once the service is destroyed, so a restart that still
        // uses it must point it at the new controller.
        smc = owned.get();
        addStandardKeys(*smc);
        pendingSmc = std::move(owned);
    }
    void TearDown() override {
        // The service goes first, so nothing is still using the state directory when it is
        // deleted.
        service.reset();
        ::chmod(dir.c_str(), 0700);
        fs::remove_all(dir);
    }
    // Uses up pendingSmc, so each further call needs a new controller put there first. Tests that
    // restart also reset the service beforehand, since the assignment below would otherwise build
    // the new service while the old one was still alive on the same directory.
    HelperService& start() {
        HelperService::Options options;
        options.stateDirectory = dir;
        options.smc = std::move(pendingSmc);
        // Stands in for running a real maintenance task: it notes the id and returns whatever the
        // test put in taskResult. An empty optional means success, which is the default.
        options.taskRunner = [this](const PrivilegedTask& task) {
            tasksRun.push_back(task.id);
            return taskResult;
        };
        options.log = [this](const std::string& line) { logLines.push_back(line); };
        service = std::make_unique<HelperService>(std::move(options));
        return *service;
    }
    // Reads the journal from disk rather than asking the service, so a test can tell a change that
    // was saved from one that is only in memory. Gives nullopt when there is no file.
    std::optional<RestoreJournal> journalFile() {
        auto text = Platform::readFile(dir / "restore-journal.json");
        if (!text) return std::nullopt;
        auto decoded = RestoreJournal::decoded(*text);
        return decoded.value;
    }
    // Call it before start(), because the journal is read when the service is built. The stream is
    // a temporary, so the text is flushed and the file closed by the end of the statement.
    void writeJournal(const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / "restore-journal.json") << text;
    }

    fs::path dir;
    SimulatedSmc* smc = nullptr;
    std::unique_ptr<SimulatedSmc> pendingSmc;
    std::unique_ptr<HelperService> service;
    std::vector<std::string> tasksRun;
    std::vector<std::string> logLines;
    std::optional<CatalogTaskExecutor::Failure> taskResult;
};

TEST_F(HelperServiceTest, VersionAndEmptyStart) {
    auto& s = start();
    EXPECT_EQ(s.getVersion().version, "1.0");
    EXPECT_EQ(s.getVersion().protocolVersion, 1);
    EXPECT_EQ(s.state(), HelperState{});
    EXPECT_TRUE(fs::is_directory(dir));
    // The state directory must come out as 0700, whatever the umask of the process.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(logLines.empty());
}

// Follows one fan from forced to automatic. Cool copies the fan's maximum into its target and
// quiet copies its minimum, in both cases after the mode key is set to 1. Automatic writes just
// the mode key and removes the fan from the state, so a fan missing from fanModes is an automatic
// one.
TEST_F(HelperServiceTest, CoolWritesForcedModeAndMaximum) {
    auto& s = start();
    auto command = PrivilegedCommand::setFan(0, FanMode::cool);
    EXPECT_EQ(s.execute(command), (HelperService::CommandReply{true, "Set fan 0 to Max cooling"}));
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F0Md", {1}}, {"F0Tg", {0x5D, 0xC0}}}));
    HelperState expected{{{0, FanMode::cool}}, BatteryCareLevel::off};
    EXPECT_EQ(s.state(), expected);
    EXPECT_EQ(journalFile()->state, expected);
    EXPECT_EQ(fs::status(dir / "restore-journal.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    smc->clearWrites();
    EXPECT_TRUE(s.execute(PrivilegedCommand::setFan(1, FanMode::quiet)).success);
    // 0x0FA0 is 4000, or 1000 rpm: the minimum of fan 1, not of fan 0.
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F1Md", {1}}, {"F1Tg", {0x0F, 0xA0}}}));

    smc->clearWrites();
    EXPECT_EQ(s.execute(PrivilegedCommand::setFan(0, FanMode::auto_)).message, "Set fan 0 to Automatic");
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F0Md", {0}}}));
    EXPECT_EQ(s.state(), (HelperState{{{1, FanMode::quiet}}, BatteryCareLevel::off}));
}

// A refused fan command must change neither the state, the journal nor the hardware. The cases
// differ in where the refusal arises: fan 0 has no usable range, fan 1 has a minimum of 0 rpm, fan
// 5 has no keys, and 10 and -1 do not fit the single digit in a key name.
TEST_F(HelperServiceTest, FanFailuresLeaveTheJournalAsItWas) {
    pendingSmc->setKey("F0Mx", "fpe2", {0x12, 0xC0});  // minimum equals maximum
    pendingSmc->setKey("F1Mn", "fpe2", {0x00, 0x00});  // a minimum that lets the fan stop
    auto& s = start();
    // Puts a real entry in the journal first. With an empty state, a failure that wiped the
    // journal would look the same as one that left it alone.
    s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
    const HelperState before = s.state();
    smc->clearWrites();

    struct Case {
        PrivilegedCommand command;
        std::string message;
        std::string error;
    };
    const Case cases[] = {
        {PrivilegedCommand::setFan(0, FanMode::quiet), "Set fan 0 to Quiet: outOfRange", "outOfRange"},
        {PrivilegedCommand::setFan(1, FanMode::quiet), "Set fan 1 to Quiet: noSafeLowSpeed",
         "noSafeLowSpeed"},
        {PrivilegedCommand::setFan(5, FanMode::auto_), "Set fan 5 to Automatic: writeRefusedUnreadable",
         "writeRefusedUnreadable"},
        {PrivilegedCommand::setFan(5, FanMode::cool), "Set fan 5 to Max cooling: notFound", "notFound"},
        {PrivilegedCommand::setFan(10, FanMode::cool), "Set fan 10 to Max cooling: notFound", "notFound"},
        {PrivilegedCommand::setFan(-1, FanMode::auto_), "Set fan -1 to Automatic: notFound", "notFound"},
    };
    for (const Case& c : cases) {
        const auto& fan = *c.command.asSetFan();
        // The reason goes as data too, for the interface's own words.
        const nlohmann::json failed{{{"code", "fanRefused"},
                                     {"fan", fan.index},
                                     {"mode", std::string(rawValue(fan.mode))},
                                     {"error", c.error}}};
        EXPECT_EQ(s.execute(c.command),
                  (HelperService::CommandReply{false, c.message, nlohmann::json::array(),
                                               nlohmann::json::array(), nlohmann::json::array(), failed}));
        EXPECT_EQ(s.state(), before) << c.message;
        EXPECT_EQ(journalFile()->state, before) << c.message;
    }
    EXPECT_TRUE(smc->writes().empty());
}

// The mode key takes 1, then the target is refused, which would leave the fan forced without a
// chosen speed. The service therefore writes the mode back to 0 and drops the journal entry it had
// saved beforehand.
TEST_F(HelperServiceTest, TargetFailureHandsTheFanBackToAutomatic) {
    pendingSmc->setFault("F0Tg", SimulatedSmc::Fault::write);
    auto& s = start();
    EXPECT_EQ(s.execute(PrivilegedCommand::setFan(0, FanMode::cool)).message, "Set fan 0 to Max cooling: writeRefused");
    // The refused F0Tg write is missing here: writes() lists what the controller accepted, not
    // what was tried.
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F0Md", {1}}, {"F0Md", {0}}}));
    EXPECT_EQ(s.state(), HelperState{});
    EXPECT_EQ(journalFile()->state, HelperState{});
}

// Same failure as above, but the way back to automatic is refused too. Dropping the entry then
// would leave a forced fan that a later restore-all knows nothing about.
TEST_F(HelperServiceTest, FanThatCannotBeHandedBackStaysJournalled) {
    pendingSmc->setFault("F0Tg", SimulatedSmc::Fault::write);
    pendingSmc->setWriteLimit("F0Md", 1);  // takes "forced", then refuses the way back
    auto& s = start();
    // The reply names the fan that stays forced, as restore-all would.
    EXPECT_EQ(s.execute(PrivilegedCommand::setFan(0, FanMode::quiet)).message,
              "Set fan 0 to Quiet: writeRefused; could not restore fan 0 (writeRefused)");
    // The fan is still forced, so the journal must still say so for restore-all.
    HelperState forced{{{0, FanMode::quiet}}, BatteryCareLevel::off};
    EXPECT_EQ(s.state(), forced);
    EXPECT_EQ(journalFile()->state, forced);
}

TEST_F(HelperServiceTest, BatteryCareWritesItsOwnPercentage) {
    auto& s = start();
    EXPECT_EQ(s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).message, "Battery care: Hold at 90%");
    // The level is written as its plain percentage, and off is written as 100 rather than by
    // clearing the key.
    EXPECT_EQ(smc->bytes("CHWA"), Bytes{90});
    EXPECT_TRUE(s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    EXPECT_EQ(smc->bytes("CHWA"), Bytes{80});
    EXPECT_EQ(s.state().batteryCare, BatteryCareLevel::care80);
    EXPECT_TRUE(s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)).success);
    EXPECT_EQ(smc->bytes("CHWA"), Bytes{100});
    EXPECT_EQ(journalFile()->state, HelperState{});
}

// A charge key that is absent or refuses the value does not end the command; another key is tried.
// The error reported at the end must come from a key that exists.
TEST_F(HelperServiceTest, BatteryCareTriesTheChargeKeysInOrder) {
    pendingSmc->removeKey("CHWA");
    pendingSmc->setKey("CH0C", "ui8 ", {0});
    pendingSmc->setFault("CH0C", SimulatedSmc::Fault::write);  // reads back, refuses the write
    pendingSmc->setKey("CHTE", "ui32", {0, 0, 0, 0});
    auto& s = start();
    EXPECT_TRUE(s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)).success);
    // CHTE is a 32-bit key and the percentage goes in its lowest byte first, so 80 becomes 80, 0,
    // 0, 0.
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"CHTE", {80, 0, 0, 0}}}));

    // CH0C exists and refused the value: that is the reply, not the absence of CHTE.
    smc->removeKey("CHTE");
    EXPECT_EQ(s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)).message,
              "Battery care: Hold at 90%: writeRefused");
    // The refused change to 90 leaves the recorded level at 80, the last one the hardware took.
    EXPECT_EQ(s.state().batteryCare, BatteryCareLevel::care80);
    smc->removeKey("CH0C");
    smc->setKey("CHTE", "ui32", {0, 0, 0, 0});
    smc->setFault("CHTE", SimulatedSmc::Fault::read);
    EXPECT_EQ(s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)).message,
              "Battery care: Off (charge to 100%): readFailed");
}

// Fan 1 is forced before fan 0, yet the restore writes fan 0 first: the order follows the fan
// number and not the history, with the charge limit last.
TEST_F(HelperServiceTest, RestoreAllResetsEverythingAndEmptiesTheJournal) {
    auto& s = start();
    s.execute(PrivilegedCommand::setFan(1, FanMode::quiet));
    s.execute(PrivilegedCommand::setFan(0, FanMode::cool));
    s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80));
    smc->clearWrites();
    EXPECT_EQ(s.execute(PrivilegedCommand::restoreAll()), (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F0Md", {0}}, {"F1Md", {0}}, {"CHWA", {100}}}));
    EXPECT_EQ(s.state(), HelperState{});
    // The file is not deleted after a full restore; it holds the encoding of an empty journal,
    // byte for byte.
    EXPECT_EQ(Platform::readFile(dir / "restore-journal.json"), RestoreJournal{}.encoded());
}

// One failure does not stop the rest. Fan 0 is handed back and leaves the journal, while fan 1 and
// the charge limit each fail, are named in the reply, and stay recorded so that a second
// restore-all can finish the work.
TEST_F(HelperServiceTest, RestoreAllKeepsWhatItCouldNotRestore) {
    auto& s = start();
    s.execute(PrivilegedCommand::setFan(0, FanMode::cool));
    s.execute(PrivilegedCommand::setFan(1, FanMode::quiet));
    s.execute(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90));
    smc->setFault("F1Md", SimulatedSmc::Fault::write);
    smc->setFault("CHWA", SimulatedSmc::Fault::read);
    auto reply = s.execute(PrivilegedCommand::restoreAll());
    EXPECT_EQ(
        reply,
        (HelperService::CommandReply{
            false,
            "Restore all system control: could not restore fan 1 (writeRefused), battery care (readFailed)",
            nlohmann::json::array(),
            nlohmann::json::array(),
            nlohmann::json::array(),
            {{{"code", "fanNotRestored"}, {"fan", 1}, {"error", "writeRefused"}},
             {{"code", "chargeLimitNotRestored"}, {"error", "readFailed"}}}}));
    HelperState left{{{1, FanMode::quiet}}, BatteryCareLevel::care90};
    EXPECT_EQ(s.state(), left);
    EXPECT_EQ(journalFile()->state, left);

    smc->setFault("F1Md", SimulatedSmc::Fault::write, false);
    smc->setFault("CHWA", SimulatedSmc::Fault::read, false);
    EXPECT_TRUE(s.execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(s.state(), HelperState{});
}

// The blocking folder has a child because a file cannot be renamed over a directory. Removing
// permissions would not do, since root ignores them. Both commands force something, so the journal
// has to be saved first, and a failed save must stop them before any hardware write.
TEST_F(HelperServiceTest, JournalPathBlockedRefusesWithoutTouchingHardware) {
    auto& s = start();
    // A folder where the journal file should be makes every save fail, for root too.
    fs::create_directories(dir / "restore-journal.json" / "blocker");
    struct Case { PrivilegedCommand command; std::string prefix; };
    const Case cases[] = {
        {PrivilegedCommand::setFan(0, FanMode::cool), "Set fan 0 to Max cooling: the restore journal could not be saved ("},
        {PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80), "Battery care: Hold at 80%: the restore journal could not be saved ("},
    };
    for (const Case& c : cases) {
        auto reply = s.execute(c.command);
        EXPECT_FALSE(reply.success);
        // A prefix test: rfind with position 0 can match only at the start. The rest of the
        // message depends on the system's own error text, so it is not compared literally.
        EXPECT_EQ(reply.message.rfind(c.prefix, 0), 0u) << reply.message;
        // The reason goes as its template and parts, which the interface translates.
        ASSERT_EQ(reply.failed.size(), 1u) << reply.failed;
        EXPECT_EQ(reply.failed[0]["code"], "journalNotSaved");
        // Rebuilds the sentence from the data in the reply. Its English form must equal the text
        // in the message's parentheses, so the two cannot drift apart.
        BaseKit::Sentence why;
        why.source = reply.failed[0]["sentence"]["source"].get<std::string>();
        why.args = reply.failed[0]["sentence"]["args"].get<std::vector<std::string>>();
        EXPECT_NE(reply.message.find("(" + why.english() + ")"), std::string::npos) << reply.message;
        // The template must still hold its placeholder; a source with the details already filled
        // in could not be looked up for translation.
        EXPECT_NE(why.source.find("%1"), std::string::npos) << why.source;
        // The same command is refused again through the request path, to show that the failure
        // data reaches the client unchanged.
        const auto wire = handleRequest(s, {{"method", "perform"}, {"command", c.command.toJson()}});
        ASSERT_TRUE(wire);
        EXPECT_EQ(wire->value("failed", nlohmann::json()), reply.failed);
    }
    EXPECT_TRUE(smc->writes().empty());
    EXPECT_EQ(s.state(), HelperState{});
}

TEST_F(HelperServiceTest, JournalSurvivesARestart) {
    start().execute(PrivilegedCommand::setFan(1, FanMode::cool));
    service.reset();
    // The new controller has fan 1 automatic, so the cool mode reported after the restart can come
    // only from the journal.
    pendingSmc = std::make_unique<SimulatedSmc>();
    addStandardKeys(*pendingSmc);
    smc = pendingSmc.get();
    EXPECT_EQ(start().state(), (HelperState{{{1, FanMode::cool}}, BatteryCareLevel::off}));
}

// Returns the contents of the set-aside journals, not their file names. They are sorted because
// directory order is unspecified; in the test below, the text with fan "0" sorts before the one
// with "18446744073709551617".
std::vector<std::string> corruptCopies(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(HelperService::corruptJournalPrefix, 0) == 0) names.push_back(Platform::readFile(entry.path()).value_or(""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(HelperServiceTest, InvalidJournalIsKeptAsideAndRestoreAllTouchesNothingUnrecorded) {
    // Valid JSON, but 85 is not a battery care level. The whole journal is rejected, including the
    // fan entry that is fine by itself.
    const std::string first = R"({"state":{"fanModes":{"0":"cool"},"batteryCare":85}})";
    writeJournal(first);
    auto& s = start();
    EXPECT_EQ(s.state(), HelperState{});
    EXPECT_FALSE(fs::exists(dir / "restore-journal.json"));
    EXPECT_EQ(corruptCopies(dir), std::vector<std::string>{first});
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find(HelperService::corruptJournalPrefix), std::string::npos) << logLines[0];
    EXPECT_TRUE(s.journalUntrusted());
    EXPECT_EQ(handleRequest(s, {{"method", "readState"}})->at("journalUntrusted"), true);

    // Untrusted survives a restart, and a second corrupt journal gets a name of its own.
    service.reset();
    pendingSmc = std::make_unique<SimulatedSmc>();
    addStandardKeys(*pendingSmc);
    smc = pendingSmc.get();
    // This fan number is 2^64 + 1. Wrapped to 64 bits it would become fan 1, so it must be
    // rejected as out of range instead of naming a real fan.
    const std::string second = R"({"state":{"fanModes":{"18446744073709551617":"cool"},"batteryCare":100}})";
    writeJournal(second);
    auto& restarted = start();
    EXPECT_TRUE(restarted.journalUntrusted());
    EXPECT_EQ(corruptCopies(dir), (std::vector<std::string>{first, second}));

    // Nothing says what was forced before the journal was lost, and this controller
    // keeps no record of its own: every fan under manual control and every charge
    // limit would be reset; here none is, so nothing is touched, and the reply says
    // what restore-all did.
    auto reply = restarted.execute(PrivilegedCommand::restoreAll());
    EXPECT_EQ(reply, (HelperService::CommandReply{
                         true, "Restore all system control (the restore journal was unreadable, so every fan under manual "
                               "control and every charge limit was reset)"}));
    EXPECT_TRUE(smc->writes().empty());
    EXPECT_FALSE(restarted.journalUntrusted());
    EXPECT_EQ(handleRequest(restarted, {{"method", "readState"}})->at("journalUntrusted"), false);
    EXPECT_EQ(journalFile()->state, HelperState{});
    EXPECT_EQ(corruptCopies(dir).size(), 2u);  // the evidence stays
}

// A fan can still be forced while the journal is untrusted. The untrusted mark goes away only with
// a restore-all that succeeds, so the refused write to F1Md must leave it in place.
TEST_F(HelperServiceTest, UntrustedRestoreThatFailsStaysUntrusted) {
    writeJournal("{not json");
    auto& s = start();
    ASSERT_TRUE(s.execute(PrivilegedCommand::setFan(1, FanMode::cool)).success);
    smc->setFault("F1Md", SimulatedSmc::Fault::write);
    auto reply = s.execute(PrivilegedCommand::restoreAll());
    EXPECT_EQ(reply.message, "Restore all system control: could not restore fan 1 (writeRefused)");
    EXPECT_TRUE(s.journalUntrusted());
}

// A forced fan the controller does not have now was not handed back: its entry is kept
// (as an absent fan), restore-all fails naming it, and once the fan is there again the
// next restore-all hands it back. Only a number no key can name (outside 0-9) is void.
TEST_F(HelperServiceTest, AJournalEntryForAMissingFanIsKeptUntilTheFanIsBack) {
    writeJournal(R"({"state":{"fanModes":{"1":"cool","7":"quiet","12":"cool"},"batteryCare":80}})");
    auto& s = start();
    // All three entries load, even for fans without keys. They are sorted out later, by
    // restore-all: 1 is handed back, 7 is kept and 12 is dropped.
    EXPECT_EQ(s.state().fanModes.size(), 3u);
    EXPECT_EQ(s.execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{
                  false,
                  "Restore all system control: could not restore fan 7 (its control cannot be "
                  "reached)",
                  nlohmann::json::array(),
                  nlohmann::json::array(),
                  nlohmann::json::array(),
                  {{{"code", "fanControlUnreachable"}, {"fan", 7}}}}));
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F1Md", {0}}, {"CHWA", {100}}}));
    // The state is empty although fan 7 is still outstanding. Absent fans are held apart from it,
    // so an empty state alone does not mean that everything was handed back.
    EXPECT_EQ(s.state(), HelperState{});
    EXPECT_EQ(journalFile()->absentFans,
              (std::vector<RestoreJournal::AbsentFan>{{7, FanMode::quiet, std::nullopt}}));
    EXPECT_EQ(s.absentFanCount(), 1u);
    EXPECT_EQ(
        logLines.front(),
        "ZelkorProHelper: fan 12 of the restore journal cannot exist on this controller; entry dropped");
    // Still out of reach after a restart.
    service.reset();
    pendingSmc = std::make_unique<SimulatedSmc>();
    addStandardKeys(*pendingSmc);
    smc = pendingSmc.get();
    EXPECT_FALSE(start().execute(PrivilegedCommand::restoreAll()).success);

    // The fan comes back still in forced mode. Its mode key is then the one write needed, since
    // fan 1 and the charge limit were settled in the first round.
    smc->setKey("F7Md", "ui8 ", {1});
    smc->clearWrites();
    EXPECT_EQ(service->execute(PrivilegedCommand::restoreAll()),
              (HelperService::CommandReply{true, "Restore all system control"}));
    EXPECT_EQ(smc->writes(), (std::vector<Write>{{"F7Md", {0}}}));
    EXPECT_EQ(*journalFile(), RestoreJournal{});
}

// With a controller that cannot be opened, restore-all must fail and keep its records. Finding no
// keys in that case says nothing about whether the fans exist.
TEST_F(HelperServiceTest, ClosedControllerDropsNothing) {
    writeJournal(R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100}})");
    pendingSmc->setOpenFails(true);
    auto& s = start();
    EXPECT_FALSE(s.execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_EQ(journalFile()->state, (HelperState{{{0, FanMode::cool}}, BatteryCareLevel::off}));

    // Nor does an untrusted journal count as reset when nothing could be probed.
    service.reset();
    writeJournal("{broken");
    auto closed = std::make_unique<SimulatedSmc>();
    closed->setOpenFails(true);
    pendingSmc = std::move(closed);
    auto& untrusted = start();
    EXPECT_FALSE(untrusted.execute(PrivilegedCommand::restoreAll()).success);
    EXPECT_TRUE(untrusted.journalUntrusted());
}

TEST_F(HelperServiceTest, StaleTemporaryFilesAreRemovedAtStart) {
    fs::create_directories(dir);
    // A temporary name is a dot, the target's file name, ".tmp-" and a suffix. Leftovers of both
    // the journal and the untrusted marker must go.
    for (const char* name : {".restore-journal.json.tmp-AbC123", ".restore-journal.untrusted.tmp-x1y2z3"}) {
        std::ofstream(dir / name) << "half written";
    }
    std::ofstream(dir / "keep.txt") << "not ours to judge";
    start();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
    // Also shows that a plain start writes no journal: the unrelated file is all that remains.
    EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
}

// The journal never misses a forced setting, whichever side of the hardware write
// the daemon dies on: a forcing change is saved first, a hand-back written first.
TEST_F(HelperServiceTest, CrashBetweenJournalAndHardwareNeverLosesForcedState) {
    struct Case { std::vector<PrivilegedCommand> before; PrivilegedCommand crashing; };
    const Case cases[] = {
        {{}, PrivilegedCommand::setFan(0, FanMode::cool)},
        {{PrivilegedCommand::setFan(0, FanMode::cool)}, PrivilegedCommand::setFan(0, FanMode::auto_)},
        {{PrivilegedCommand::setFan(0, FanMode::quiet)}, PrivilegedCommand::setFan(0, FanMode::cool)},
        {{}, PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)},
        {{PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)}, PrivilegedCommand::setBatteryCare(BatteryCareLevel::off)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crashing.auditLabel());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The controller's table lives in a file because memory is not shared after fork. What the
        // child writes there is what the parent later reads as the hardware.
        const fs::path table = dir / "smc.json";
        {
            SimulatedSmc fresh;
            addStandardKeys(fresh);
            // writeFileAtomically returns an error value, so false means the write succeeded.
            ASSERT_FALSE(Platform::writeFileAtomically(table, fresh.toJson().dump(), 0600));
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child plays the daemon; the hook ends it between the two steps.
            bool armed = false;
            HelperService::Options options;
            options.stateDirectory = dir;
            options.smc = SimulatedSmc::fromFile(table, /*persist=*/true);
            // _exit runs no destructors or exit handlers, so the daemon gets no chance to tidy up,
            // as in a real crash. Code 42 tells this end apart from the 0 of a child that ran
            // through.
            options.betweenJournalAndHardware = [&armed] {
                if (armed) ::_exit(42);
            };
            HelperService daemon(std::move(options));
            for (const auto& command : c.before) daemon.execute(command);
            // The hook also runs during the preparing commands, so it is armed only once they are
            // done.
            armed = true;
            daemon.execute(c.crashing);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 42) << "the hook was not reached";

        auto hardware = SimulatedSmc::fromFile(table, false);
        ASSERT_TRUE(hardware);
        const HelperState journal = journalFile().value_or(RestoreJournal{}).state;
        hardware->open();
        // The check goes one way: forced hardware must be journalled, but a journal entry without
        // forced hardware is allowed and merely causes a needless restore. If forcing wrote the
        // hardware first, the first case would leave F0Md at 1 with no journal and fail here.
        // Going from quiet to cool, the key is already 1 and the entry must be present at the
        // crash.
        if (hardware->bytes("F0Md") == Bytes{1}) {
            EXPECT_TRUE(journal.fanModes.count(0)) << "fan 0 forced but not journalled";
        }
        if (hardware->bytes("CHWA") != Bytes{100}) {
            EXPECT_TRUE(capsCharge(journal.batteryCare)) << "cap set but not journalled";
        }
    }
}

// The unknown id and run-periodic are refused before the task runner is called, so tasksRun holds
// just the other two. Tasks leave nothing to undo, so they write neither the journal nor the
// controller.
TEST_F(HelperServiceTest, RootTasks) {
    auto& s = start();
    EXPECT_EQ(s.execute(PrivilegedCommand::runRootTask("flush-dns")),
              (HelperService::CommandReply{true, "Run maintenance task 'flush-dns'"}));
    EXPECT_EQ(tasksRun, std::vector<std::string>{"flush-dns"});

    EXPECT_EQ(s.execute(PrivilegedCommand::runRootTask("no-such")).message,
              "Run maintenance task 'no-such': Error Domain=helper Code=404 \"Unknown task id\" "
              "UserInfo={NSLocalizedDescription=Unknown task id}");
    EXPECT_EQ(s.execute(PrivilegedCommand::runRootTask("run-periodic")).message,
              "Run maintenance task 'run-periodic': Error Domain=helper Code=1 \"task run-periodic failed: not available "
              "on Linux: periodic maintenance runs from systemd timers\" UserInfo={NSLocalizedDescription=task "
              "run-periodic failed: not available on Linux: periodic maintenance runs from systemd timers}");
    // From here the runner reports a failure, and its text must appear in both the error and its
    // description.
    taskResult = CatalogTaskExecutor::Failure{"purge-memory", "Exit code 3"};
    EXPECT_EQ(s.execute(PrivilegedCommand::runRootTask("purge-memory")).message,
              "Run maintenance task 'purge-memory': Error Domain=helper Code=1 \"task purge-memory failed: Exit code 3\" "
              "UserInfo={NSLocalizedDescription=task purge-memory failed: Exit code 3}");
    EXPECT_EQ(tasksRun, (std::vector<std::string>{"flush-dns", "purge-memory"}));
    EXPECT_FALSE(fs::exists(dir / "restore-journal.json"));
    EXPECT_TRUE(smc->writes().empty());
}

TEST_F(HelperServiceTest, RequestsOverTheWireShapes) {
    auto& s = start();
    using nlohmann::json;
    EXPECT_EQ(handleRequest(s, {{"method", "getVersion"}}), (json{{"version", "1.0"}, {"protocolVersion", 1}}));
    EXPECT_EQ(handleRequest(s, {{"method", "perform"}, {"command", {{"setFan", {{"index", 0}, {"mode", "cool"}}}}}}),
              (json{{"success", true}, {"message", "Set fan 0 to Max cooling"}}));
    EXPECT_EQ(handleRequest(s, {{"method", "readState"}}),
              json::parse(R"({"state":{"fanModes":{"0":"cool"},"batteryCare":100},"journalUntrusted":false})"));
    // A known method with a bad command still gets an answer: no command, a fan command without a
    // mode, and a string where an object is expected all give this reply.
    const json malformed{{"success", false}, {"message", "Malformed command"}};
    EXPECT_EQ(handleRequest(s, {{"method", "perform"}}), malformed);
    EXPECT_EQ(handleRequest(s, {{"method", "perform"}, {"command", {{"setFan", {{"index", 0}}}}}}), malformed);
    EXPECT_EQ(handleRequest(s, {{"method", "perform"}, {"command", "restoreAll"}}), malformed);
    // An unusable method gives no reply object at all, unlike a malformed command. That covers an
    // unknown name, a number, a missing key and a key in the wrong case.
    for (const json& unknown : {json{{"method", "shutdown"}}, json{{"method", 1}}, json::object(), json{{"Method", "getVersion"}}}) {
        EXPECT_FALSE(handleRequest(s, unknown)) << unknown.dump();
    }
}

// Threads 0 and 2 compete for fan 0, threads 1 and 3 for fan 1, and all four for the charge limit.
// Each also runs restore-all twice, at i = 0 and i = 17. The final state depends on scheduling, so
// the test does not predict it; it checks that state, journal and hardware agree.
TEST_F(HelperServiceTest, ConcurrentCommandsKeepJournalAndHardwareInStep) {
    auto& s = start();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&s, t] {
            for (int i = 0; i < 25; ++i) {
                const FanMode mode = allFanModes[static_cast<std::size_t>((i + t) % 3)];
                s.execute(PrivilegedCommand::setFan(t % 2, mode));
                s.execute(PrivilegedCommand::setBatteryCare(allBatteryCareLevels[static_cast<std::size_t>(i % 3)]));
                if (i % 17 == 0) s.execute(PrivilegedCommand::restoreAll());
            }
        });
    }
    for (auto& t : threads) t.join();
    const HelperState state = s.state();
    EXPECT_EQ(journalFile()->state, state);
    for (std::int64_t fan : {0, 1}) {
        const auto mode = smc->bytes("F" + std::to_string(fan) + "Md");
        // Cool and quiet both count as forced, so being present in fanModes means a mode key of 1
        // and being absent means 0.
        EXPECT_EQ(mode, Bytes{static_cast<std::uint8_t>(state.fanModes.count(fan) ? 1 : 0)}) << fan;
    }
    EXPECT_EQ(smc->bytes("CHWA"), Bytes{static_cast<std::uint8_t>(rawValue(state.batteryCare))});
}
