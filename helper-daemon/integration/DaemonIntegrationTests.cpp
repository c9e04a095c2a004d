// Starts the daemon with its standard streams in a log file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/AtomicFile.hpp"
#include "PrivilegedHelperKit/HelperState.hpp"
#include "PrivilegedHelperKit/RestoreJournal.hpp"
#include "ZelkorTest/HangBound.hpp"

extern char** environ;

using namespace PrivilegedHelperKit;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const simulatedTable = R"({"keys":{
  "FNum":{"type":"ui8 ","bytes":"02"},
  "F0Md":{"type":"ui8 ","bytes":"00"},"F0Mn":{"type":"fpe2","bytes":"12c0"},
  "F0Mx":{"type":"fpe2","bytes":"5dc0"},"F0Tg":{"type":"fpe2","bytes":"0000"},
  "F1Md":{"type":"ui8 ","bytes":"00"},"F1Mn":{"type":"fpe2","bytes":"0fa0"},
  "F1Mx":{"type":"fpe2","bytes":"4e20"},"F1Tg":{"type":"fpe2","bytes":"0000"},
  "CHWA":{"type":"ui8 ","bytes":"64"}}})";

std::string fileText(const fs::path& file) { return Platform::readFile(file).value_or(""); }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A started program whose standard output and error go to a log file.
class Process {
public:
    Process(const std::vector<std::string>& argv, const fs::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { stop(SIGKILL); }
    pid_t pid() const { return m_pid; }
    /// Sends `signal` and reaps the process; its wait status, or -1.
    int stop(int signal) {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
};

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the caller check needs a root-owned client executable; run as root";
        dir = fs::path("/tmp") / ("zelkor-helper-it-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "allowed");
        ::chmod(dir.c_str(), 0755);
        // The daemon only trusts a root-owned executable that nobody else can
        // change: install a copy of the probe the way a package would.
        allowedProbe = dir / "allowed/zelkor-helper-probe";
        fs::copy_file(ZELKOR_HELPER_PROBE, allowedProbe);
        ::chown(allowedProbe.c_str(), 0, 0);
        ::chmod(allowedProbe.c_str(), 0755);
        std::ofstream(dir / "smc.json") << simulatedTable;
        socket = dir / "helper.sock";
        log = dir / "daemon.log";
    }
    void TearDown() override {
        daemon.reset();
        if (!dir.empty()) fs::remove_all(dir);
    }

    std::vector<std::string> daemonArguments(bool listen) const {
        std::vector<std::string> args{ZELKOR_HELPER_DAEMON};
        if (listen) args.insert(args.end(), {"--listen", socket.string()});
        args.insert(args.end(), {"--state-dir", (dir / "state").string(), "--smc",
                                 smc.empty() ? "sim:" + (dir / "smc.json").string() : smc, "--allow-exe",
                                 allowedProbe.string()});
        return args;
    }

    void startDaemon() {
        // A restarted daemon appends to the same log: wait for one more start line.
        const std::string started = "ZelkorProHelper: listening on com.ostrival.zelkor.pro.helper";
        auto starts = [&] {
            std::size_t count = 0;
            const std::string text = fileText(log);
            for (auto at = text.find(started); at != std::string::npos; at = text.find(started, at + 1)) ++count;
            return count;
        };
        const std::size_t before = starts();
        daemon = std::make_unique<Process>(daemonArguments(true), log);
        ASSERT_GT(daemon->pid(), 0);
        waitFor([&] { return starts() > before; });
    }

    void waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (!condition()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "daemon log:\n" << fileText(log);
            std::this_thread::sleep_for(20ms);
        }
    }

    /// Waits until something listens on the socket. Its file appears at bind(), before
    /// the activator listens on it, and a probe in between is refused. Read from the
    /// kernel's table rather than by connecting: a connection of the test's own would be
    /// one more caller in the daemon's log.
    void waitUntilListening() {
        waitFor([&] {
            std::ifstream table("/proc/net/unix");
            std::string line;
            std::getline(table, line);  // the heading
            while (std::getline(table, line)) {
                std::istringstream fields(line);
                std::string number, references, protocol, flags, type, state, inode, path;
                fields >> number >> references >> protocol >> flags >> type >> state >> inode >> path;
                // __SO_ACCEPTCON: the socket listens.
                constexpr unsigned long listening = 0x10000;
                if (path == socket.string() && (std::stoul(flags, nullptr, 16) & listening) != 0) return true;
            }
            return false;
        });
    }

    /// Runs a probe; its output lines after the "pid N" line. `pid` receives N.
    std::vector<std::string> probe(const std::vector<std::string>& actions, const fs::path& executable = {},
                                   pid_t* pid = nullptr) {
        std::vector<std::string> args{socket.string()};
        args.insert(args.end(), actions.begin(), actions.end());
        auto result = CommandKit::CommandRunner::run((executable.empty() ? allowedProbe : executable).string(), args, 60);
        EXPECT_TRUE(result.succeeded()) << result.combinedOutput();
        auto out = lines(result.stdoutText);
        if (out.empty() || out[0].rfind("pid ", 0) != 0) return out;
        if (pid) *pid = std::stoi(out[0].substr(4));
        out.erase(out.begin());
        return out;
    }

    json reply(const std::string& line) {
        auto parsed = json::parse(line, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << line;
        return parsed;
    }

    HelperState journalState() {
        auto journal = RestoreJournal::decoded(fileText(dir / "state/restore-journal.json"));
        EXPECT_TRUE(journal.ok()) << journal.error;
        return journal.ok() ? journal.value->state : HelperState{};
    }

    // A fan chip (nct6775 at hwmon2, pwm1 at 80, pwm1_enable `enable`) and a battery BAT0
    // (limit 95) in a sysfs tree, which the daemon is started on; the chip's folder.
    fs::path sysfsMachine(const std::string& enable) {
        const fs::path chip = dir / "sys/devices/platform/nct6775.656/hwmon/hwmon2";
        auto put = [](const fs::path& file, const std::string& text) {
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::trunc) << text << "\n";
        };
        for (const auto& [name, value] : std::map<std::string, std::string>{{"name", "nct6775"},
                                                                            {"fan1_input", "900"},
                                                                            {"fan1_min", "600"},
                                                                            {"fan1_max", "2400"},
                                                                            {"pwm1", "80"},
                                                                            {"pwm1_enable", enable}}) {
            put(chip / name, value);
        }
        fs::create_directories(dir / "sys/class/hwmon");
        fs::create_directory_symlink("../../devices/platform/nct6775.656/hwmon/hwmon2",
                                     dir / "sys/class/hwmon/hwmon2");
        put(dir / "sys/class/power_supply/BAT0/type", "Battery");
        put(dir / "sys/class/power_supply/BAT0/charge_control_end_threshold", "95");
        smc = "sysfs:" + (dir / "sys").string();
        return chip;
    }
    static std::string sysfsValue(const fs::path& file) {
        std::string text = fileText(file);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::string smcByte(const std::string& key) { return json::parse(fileText(dir / "smc.json"))["keys"][key]["bytes"]; }

    fs::path dir, allowedProbe, socket, log;
    /// The daemon's --smc value; empty: the simulated table in smc.json.
    std::string smc;
    std::unique_ptr<Process> daemon;
};

const std::string coolFan0 = R"({"setFan":{"index":0,"mode":"cool"}})";

}  // namespace

TEST_F(DaemonTest, VersionFanStateJournalAndRestoreAll) {
    startDaemon();
    auto out = probe({"version", "perform", coolFan0, "state"});
    ASSERT_EQ(out.size(), 3u);
    // The digest is the program the daemon was started from, as sha256sum sees that file.
    auto sum = CommandKit::CommandRunner::run("/usr/bin/sha256sum", {ZELKOR_HELPER_DAEMON}, 30);
    ASSERT_TRUE(sum.succeeded()) << sum.combinedOutput();
    EXPECT_EQ(reply(out[0]),
              (json{{"version", "1.0"}, {"protocolVersion", 1}, {"executableDigest", sum.stdoutText.substr(0, 64)}}));
    EXPECT_EQ(reply(out[1]), (json{{"success", true}, {"message", "Set fan 0 to Max cooling"}}));
    HelperState cool{{{0, FanMode::cool}}, BatteryCareLevel::off};
    EXPECT_EQ(HelperState::decode(reply(out[2])).value, cool);
    EXPECT_EQ(journalState(), cool);
    EXPECT_EQ(smcByte("F0Md"), "01");
    EXPECT_EQ(smcByte("F0Tg"), "5dc0");
    EXPECT_EQ(fs::status(dir / "state").permissions() & fs::perms::all, fs::perms::owner_all);

    out = probe({"perform", R"({"restoreAll":{}})", "state"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(reply(out[0]), (json{{"success", true}, {"message", "Restore all system control"}}));
    EXPECT_EQ(HelperState::decode(reply(out[1])).value, HelperState{});
    EXPECT_EQ(journalState(), HelperState{});
    EXPECT_EQ(smcByte("F0Md"), "00");
}

TEST_F(DaemonTest, MalformedCommandsAndHostileFrames) {
    startDaemon();
    auto out = probe({"perform", R"({"setFan":{"index":0}})", "perform", R"({})", "version", "raw-huge-number",
                      "raw-oversize", "raw-zero-length", "raw-bad-utf8", "raw-not-object", "raw-unknown-method",
                      "raw-nul-suffix", "raw-silent", "version"});
    ASSERT_EQ(out.size(), 12u);
    const json malformed{{"success", false}, {"message", "Malformed command"}};
    EXPECT_EQ(reply(out[0]), malformed);
    EXPECT_EQ(reply(out[1]), malformed);
    EXPECT_EQ(reply(out[2])["version"], "1.0");  // the connection survived the malformed commands
    EXPECT_EQ(reply(out[3]), malformed);         // a number beyond a double is answered, not dropped
    for (std::size_t i = 4; i < 11; ++i) EXPECT_EQ(out[i], "closed") << i;
    EXPECT_EQ(reply(out[11])["protocolVersion"], 1);  // the daemon itself survived
    EXPECT_EQ(smcByte("F0Md"), "00");
}

TEST_F(DaemonTest, RefusesAnyOtherExecutableAndLogsIt) {
    startDaemon();
    // The very same program, but from the build tree instead of the trusted copy.
    pid_t refusedPid = 0;
    auto out = probe({"version", "perform", coolFan0}, ZELKOR_HELPER_PROBE, &refusedPid);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("error: ", 0), 0u) << out[1];
    const std::string line =
        "ZelkorProHelper: refused connection pid=" + std::to_string(refusedPid) + " \u2014 code requirement not met";
    EXPECT_NE(fileText(log).find(line), std::string::npos) << fileText(log);
    EXPECT_EQ(smcByte("F0Md"), "00");
    EXPECT_FALSE(fs::exists(dir / "state/restore-journal.json"));

    // A trusted path that others could rewrite is not trusted either.
    ::chmod(allowedProbe.c_str(), 0775);
    out = probe({"version"});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << out[0];
}

TEST_F(DaemonTest, ParallelClientsLeaveAConsistentJournal) {
    startDaemon();
    auto client = [this](int fan) {
        std::vector<std::string> actions;
        for (int i = 0; i < 15; ++i) {
            for (const char* mode : {"cool", "quiet", "auto"}) {
                actions.insert(actions.end(), {"perform", R"({"setFan":{"index":)" + std::to_string(fan) +
                                                              R"(,"mode":")" + mode + "\"}}"});
            }
            actions.insert(actions.end(), {"perform", fan ? R"({"setBatteryCare":{"_0":80}})" : R"({"setBatteryCare":{"_0":90}})"});
        }
        actions.insert(actions.end(), {"perform", R"({"setFan":{"index":)" + std::to_string(fan) + R"(,"mode":"quiet"}})"});
        return probe(actions);
    };
    auto first = std::async(std::launch::async, client, 0);
    auto second = std::async(std::launch::async, client, 1);
    for (auto* results : {&first, &second}) {
        auto out = results->get();
        ASSERT_EQ(out.size(), 61u);
        for (const auto& line : out) EXPECT_EQ(reply(line)["success"], true) << line;
    }
    auto state = HelperState::decode(reply(probe({"state"}).at(0)));
    ASSERT_TRUE(state.ok());
    EXPECT_EQ((state.value->fanModes), (std::map<std::int64_t, FanMode>{{0, FanMode::quiet}, {1, FanMode::quiet}}));
    EXPECT_EQ(journalState(), *state.value);
    EXPECT_EQ(smcByte("F0Md"), "01");
    EXPECT_EQ(smcByte("F1Md"), "01");
    EXPECT_EQ(smcByte("CHWA"), state.value->batteryCare == BatteryCareLevel::care80 ? "50" : "5a");
}

TEST_F(DaemonTest, JournalSurvivesKillNineAndRestart) {
    startDaemon();
    auto out = probe({"perform", R"({"setFan":{"index":1,"mode":"quiet"}})", "perform", R"({"setBatteryCare":{"_0":80}})"});
    ASSERT_EQ(out.size(), 2u);
    daemon->stop(SIGKILL);
    HelperState forced{{{1, FanMode::quiet}}, BatteryCareLevel::care80};
    EXPECT_EQ(journalState(), forced);
    EXPECT_TRUE(fs::exists(socket));  // a stale socket file: the restart must replace it

    startDaemon();
    out = probe({"state", "perform", R"({"restoreAll":{}})"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(HelperState::decode(reply(out[0])).value, forced);
    EXPECT_EQ(reply(out[1])["success"], true);
    EXPECT_EQ(smcByte("F1Md"), "00");
    EXPECT_EQ(smcByte("CHWA"), "64");
}

// Random kill -9 while commands run: whatever the hardware was left forced in must
// be in the journal, and a restart leaves no temporary file behind.
TEST_F(DaemonTest, RandomKillNineNeverLeavesForcedStateOutOfTheJournal) {
    const std::vector<std::string> commands = {
        R"({"setFan":{"index":0,"mode":"cool"}})",  R"({"setFan":{"index":0,"mode":"auto"}})",
        R"({"setFan":{"index":1,"mode":"quiet"}})", R"({"setFan":{"index":1,"mode":"auto"}})",
        R"({"setBatteryCare":{"_0":80}})",          R"({"setBatteryCare":{"_0":100}})",
        R"({"setBatteryCare":{"_0":90}})",          R"({"restoreAll":{}})",
    };
    std::srand(20261217u);
    const int rounds = 150;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        startDaemon();
        for (const auto& entry : fs::directory_iterator(dir / "state")) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
        std::vector<std::string> args{allowedProbe.string(), socket.string()};
        for (int i = 0; i < 200; ++i) {
            args.insert(args.end(), {"perform", commands[static_cast<std::size_t>(std::rand()) % commands.size()]});
        }
        Process client(args, dir / "client.log");
        std::this_thread::sleep_for(std::chrono::microseconds(2'000 + std::rand() % 25'000));
        daemon->stop(SIGKILL);
        client.stop(SIGKILL);

        const HelperState journal = fs::exists(dir / "state/restore-journal.json") ? journalState() : HelperState{};
        for (int fan : {0, 1}) {
            if (smcByte("F" + std::to_string(fan) + "Md") == "01") {
                EXPECT_TRUE(journal.fanModes.count(fan)) << "fan " << fan << " forced but not journalled";
            }
        }
        if (smcByte("CHWA") != "64") {
            EXPECT_TRUE(capsCharge(journal.batteryCare)) << "charge capped but not journalled";
        }
        if (HasFailure()) break;
    }
    startDaemon();
    for (const auto& entry : fs::directory_iterator(dir / "state")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// The daemon over a sysfs tree: its record of what the fan and the battery had before
// the force is damaged while it is down (kill -9). The journal still names both, so
// restore-all hands the fan to its driver's automatic control and lifts the cap, and
// says that the remembered settings were lost.
TEST_F(DaemonTest, ARecordDamagedAfterKillNineStillHandsEverythingBack) {
    const fs::path chip = sysfsMachine("5");
    const fs::path supply = dir / "sys/class/power_supply/BAT0";

    startDaemon();
    auto out = probe({"perform", coolFan0, "perform", R"({"setBatteryCare":{"_0":80}})"});
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(reply(out[0])["success"], true) << out[0];
    ASSERT_EQ(reply(out[1])["success"], true) << out[1];
    ASSERT_EQ(sysfsValue(chip / "pwm1_enable"), "1");
    ASSERT_EQ(sysfsValue(chip / "pwm1"), "255");
    ASSERT_EQ(sysfsValue(supply / "charge_control_end_threshold"), "80");
    daemon->stop(SIGKILL);
    std::ofstream(dir / "state/fan-automatic-modes.json", std::ios::trunc) << "{garbage";

    startDaemon();
    out = probe({"perform", R"({"restoreAll":{}})", "state"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(reply(out[0]),
              (json{{"success", true},
                    {"message", "Restore all system control (the setting fan 0 had before it was forced was lost, so "
                                "it was handed to its driver's automatic control; the limit BAT0 had before the cap "
                                "was lost, so the cap was lifted to no limit)"},
                    {"lost", {{{"fan", 0}}, {{"batteries", {"BAT0"}}}}}}));
    EXPECT_EQ(HelperState::decode(reply(out[1])).value, HelperState{});
    // The nct6775 family's own automatic control is its Smart Fan mode, 5.
    EXPECT_EQ(sysfsValue(chip / "pwm1_enable"), "5");
    EXPECT_EQ(sysfsValue(supply / "charge_control_end_threshold"), "100");
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(dir / "state")) {
        if (entry.path().filename().string().rfind("fan-automatic-modes.json.corrupt-", 0) == 0) {
            setAside = fileText(entry.path()) == "{garbage";
        }
    }
    EXPECT_TRUE(setAside);
    EXPECT_NE(fileText(log).find("fan-automatic-modes.json was damaged (it is not JSON)"), std::string::npos)
        << fileText(log);
}

// The daemon over a sysfs tree: a fan its owner runs by hand (pwm1_enable 1) is forced
// to full and the battery capped; the daemon is killed, and another program (fancontrol,
// tlp) sets its own duty, leaving the mode at manual, and its own limit. The restarted
// daemon tells from what the force wrote that both are that program's: restore-all
// leaves them and names them in its reply.
TEST_F(DaemonTest, ADutyOrLimitAnotherProgramSetAfterKillNineIsLeftAndNamed) {
    const fs::path chip = sysfsMachine("1");
    const fs::path supply = dir / "sys/class/power_supply/BAT0";

    startDaemon();
    auto out = probe({"perform", coolFan0, "perform", R"({"setBatteryCare":{"_0":80}})"});
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(reply(out[0])["success"], true) << out[0];
    ASSERT_EQ(sysfsValue(chip / "pwm1"), "255");
    ASSERT_EQ(sysfsValue(supply / "charge_control_end_threshold"), "80");
    daemon->stop(SIGKILL);
    std::ofstream(chip / "pwm1", std::ios::trunc) << "100\n";
    std::ofstream(supply / "charge_control_end_threshold", std::ios::trunc) << "70\n";

    startDaemon();
    out = probe({"perform", R"({"restoreAll":{}})", "state"});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(reply(out[0]),
              (json{{"success", true},
                    {"message",
                     "Restore all system control (fan 0 was set by another program since it was forced, so "
                     "it was left as it is; BAT0 was given another limit by another program since the cap, "
                     "so it was left as it is)"},
                    {"takenOver", {{{"fan", 0}}, {{"batteries", {"BAT0"}}}}}}));
    EXPECT_EQ(HelperState::decode(reply(out[1])).value, HelperState{});
    EXPECT_EQ(sysfsValue(chip / "pwm1_enable"), "1");
    EXPECT_EQ(sysfsValue(chip / "pwm1"), "100");
    EXPECT_EQ(sysfsValue(supply / "charge_control_end_threshold"), "70");
}

TEST_F(DaemonTest, ServesASocketPassedBySystemd) {
    const fs::path activator = "/usr/bin/systemd-socket-activate";
    if (!fs::exists(activator)) GTEST_SKIP() << "systemd-socket-activate is not installed";
    std::vector<std::string> args{activator.string(), "--listen=" + socket.string()};
    auto daemonArgs = daemonArguments(false);
    args.insert(args.end(), daemonArgs.begin(), daemonArgs.end());
    daemon = std::make_unique<Process>(args, log);
    waitUntilListening();
    auto out = probe({"version", "perform", coolFan0});
    ASSERT_EQ(out.size(), 2u) << fileText(log);
    EXPECT_EQ(reply(out[0])["version"], "1.0");
    EXPECT_EQ(reply(out[1])["success"], true);
    EXPECT_EQ(journalState(), (HelperState{{{0, FanMode::cool}}, BatteryCareLevel::off}));
    int status = daemon->stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << fileText(log);
}

// The daemon as systemd starts it, on a fake nct6775 chip: its pwm1 (then its pwm1_enable)
// vanishes while the fan is forced. Restore-all fails naming the fan, live and after
// kill -9, and once the file is back hands the fan back to its own mode and duty.
TEST_F(DaemonTest, AFanWhoseControlVanishesIsNeverReportedHandedBack) {
    const fs::path activator = "/usr/bin/systemd-socket-activate";
    if (!fs::exists(activator)) GTEST_SKIP() << "systemd-socket-activate is not installed";
    auto activated = [&] {
        fs::remove(socket);
        std::vector<std::string> args{activator.string(), "--listen=" + socket.string()};
        auto daemonArgs = daemonArguments(false);
        args.insert(args.end(), daemonArgs.begin(), daemonArgs.end());
        daemon = std::make_unique<Process>(args, log);
        waitUntilListening();
    };
    const json unreachable{
        {"success", false},
        {"message",
         "Restore all system control: could not restore fan 0 (nct6775 at "
         "devices/platform/nct6775.656/hwmon/hwmon2, channel 1: its control cannot be reached)"},
        {"failed",
         {{{"code", "fanControlUnreachable"},
           {"fan", 0},
           {"device", "devices/platform/nct6775.656/hwmon/hwmon2"}}}}};
    for (const char* vanishing : {"pwm1", "pwm1_enable"}) {
        SCOPED_TRACE(vanishing);
        daemon.reset();
        fs::remove_all(dir / "sys");
        fs::remove_all(dir / "state");
        const fs::path chip = sysfsMachine("5");
        activated();
        auto out = probe({"perform", coolFan0});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(reply(out[0])["success"], true) << out[0];
        const std::string forced = sysfsValue(chip / vanishing);
        fs::remove(chip / vanishing);

        out = probe({"perform", R"({"restoreAll":{}})"});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(reply(out[0]), unreachable);
        daemon->stop(SIGKILL);
        activated();
        out = probe({"perform", R"({"restoreAll":{}})"});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(reply(out[0]), unreachable);
        EXPECT_EQ(
            RestoreJournal::decoded(fileText(dir / "state/restore-journal.json")).value->absentFans.size(),
            1u);

        std::ofstream(chip / vanishing, std::ios::trunc) << forced << "\n";
        out = probe({"perform", R"({"restoreAll":{}})", "state"});
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(reply(out[0]), (json{{"success", true}, {"message", "Restore all system control"}}));
        EXPECT_EQ(HelperState::decode(reply(out[1])).value, HelperState{});
        EXPECT_EQ(sysfsValue(chip / "pwm1_enable"), "5");
        EXPECT_EQ(sysfsValue(chip / "pwm1"), "80");
        EXPECT_EQ(RestoreJournal::decoded(fileText(dir / "state/restore-journal.json")).value,
                  RestoreJournal{});
    }
}

// The daemon as systemd starts it, with its own defaults (only the state folder
// moved out of /var/lib): it trusts the application at the path its build installs
// it to. A program installed there is served; the same program elsewhere, and a
// Python client (run as root, so only its executable is wrong), are refused.
TEST_F(DaemonTest, DefaultOptionsTrustOnlyTheInstalledApplication) {
    const fs::path activator = "/usr/bin/systemd-socket-activate";
    if (!fs::exists(activator)) GTEST_SKIP() << "systemd-socket-activate is not installed";
    auto trusted = CommandKit::CommandRunner::run(ZELKOR_HELPER_STAGED_DAEMON, {"--trusted-paths"}, 30);
    ASSERT_TRUE(trusted.succeeded()) << trusted.combinedOutput();
    const fs::path application = lines(trusted.stdoutText).at(0);
    ASSERT_TRUE(application.is_absolute()) << application;
    fs::remove_all(application.parent_path().parent_path());
    fs::create_directories(application.parent_path());
    fs::copy_file(ZELKOR_HELPER_PROBE, application);
    ::chown(application.c_str(), 0, 0);
    ::chmod(application.c_str(), 0755);

    daemon = std::make_unique<Process>(
        std::vector<std::string>{activator.string(), "--listen=" + socket.string(), ZELKOR_HELPER_STAGED_DAEMON,
                                 "--state-dir", (dir / "state").string()},
        log);
    waitUntilListening();
    auto out = probe({"state"}, application);
    ASSERT_EQ(out.size(), 1u) << fileText(log);
    EXPECT_TRUE(HelperState::decode(reply(out[0])).ok()) << out[0];

    out = probe({"state"}, allowedProbe);  // the very same program at another (root-owned) path
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rfind("error: ", 0), 0u) << out[0];

    const fs::path python = "/usr/bin/python3";
    if (fs::exists(python)) {
        const std::string script =
            "import socket,struct,sys\n"
            "s=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
            "p=b'{\"method\":\"readState\"}'\n"
            "try:\n  s.sendall(struct.pack('>I',len(p))+p)\n  print('reply' if s.recv(4) else 'closed')\n"
            "except (BrokenPipeError, ConnectionResetError):\n  print('closed')\n";
        auto result = CommandKit::CommandRunner::run(python.string(), {"-c", script, socket.string()}, 30);
        EXPECT_EQ(result.stdoutText, "closed\n") << result.combinedOutput();
    }
    EXPECT_NE(fileText(log).find("refused connection pid="), std::string::npos) << fileText(log);
    daemon->stop(SIGTERM);
    fs::remove_all(application.parent_path().parent_path());
}

// The install rules put the application exactly where the daemon's default trust
// points, with its menu entry and icon, and the daemon, installer and units beside.
TEST(InstallRulesTest, TheDaemonTrustsTheInstalledApplication) {
    if (!ZELKOR_APP_BUILT) GTEST_SKIP() << "the application is not part of this build";
    const fs::path stage = fs::temp_directory_path() / ("zelkor-install-" + std::to_string(::getpid()));
    fs::remove_all(stage);
    CommandKit::Environment env{{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"DESTDIR", stage.string()}};
    auto install = CommandKit::CommandRunner::run(ZELKOR_CMAKE_COMMAND, {"--install", ZELKOR_BUILD_ROOT}, 300,
                                                  8 << 20, env);
    ASSERT_TRUE(install.succeeded()) << install.combinedOutput();

    // The installed daemon says what it trusts; staged below DESTDIR, that must be the installed app.
    fs::path daemonPath;
    for (const auto& entry : fs::recursive_directory_iterator(stage)) {
        if (entry.path().filename() == "zelkor-pro-helper" && entry.is_regular_file()) daemonPath = entry.path();
    }
    ASSERT_FALSE(daemonPath.empty());
    auto trusted = CommandKit::CommandRunner::run(daemonPath.string(), {"--trusted-paths"}, 30);
    ASSERT_TRUE(trusted.succeeded()) << trusted.combinedOutput();
    const std::string application = lines(trusted.stdoutText).at(0);
    const fs::path installedApp = stage.string() + application;
    ASSERT_TRUE(fs::is_regular_file(installedApp)) << installedApp;
    EXPECT_NE(fs::status(installedApp).permissions() & fs::perms::owner_exec, fs::perms::none);
    const fs::path prefix = fs::path(application).parent_path().parent_path();

    // The menu entry starts that same program; the icon it names is installed.
    const std::string desktop = fileText(stage.string() + (prefix / "share/applications/zelkor-pro.desktop").string());
    // "%u": sign-in redirects of the browser reach the program as its one argument.
    EXPECT_NE(desktop.find("\nExec=" + application + " %u\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("x-scheme-handler/com.ostrival.zelkor.pro;"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=zelkor-pro\n"), std::string::npos) << desktop;
    EXPECT_TRUE(fs::is_regular_file(stage.string() + (prefix / "share/icons/hicolor/scalable/apps/zelkor-pro.svg").string()));
    for (const char* file : {"zelkor-pro-helper-install", "systemd/zelkor-pro-helper.service", "systemd/zelkor-pro-helper.socket"}) {
        EXPECT_TRUE(fs::is_regular_file(daemonPath.parent_path() / file)) << file;
    }
    fs::remove_all(stage);
}

TEST(HelperUnitsTest, SystemdAnalyzeVerifies) {
    const fs::path analyze = "/usr/bin/systemd-analyze";
    if (!fs::exists(analyze)) GTEST_SKIP() << "systemd-analyze is not installed";
    const fs::path dir = fs::temp_directory_path() / ("zelkor-helper-units-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The shipped service starts the installed path; verify the same text pointing at the built daemon.
    std::string service = fileText(fs::path(ZELKOR_HELPER_BUILD_DIR) / "systemd/zelkor-pro-helper.service");
    ASSERT_FALSE(service.empty());
    const std::string execStart = "ExecStart=";
    auto at = service.find(execStart);
    ASSERT_NE(at, std::string::npos);
    service.replace(at, service.find('\n', at) - at, execStart + ZELKOR_HELPER_DAEMON);
    std::ofstream(dir / "zelkor-pro-helper.service") << service;
    fs::copy_file(fs::path(ZELKOR_HELPER_BUILD_DIR) / "systemd/zelkor-pro-helper.socket", dir / "zelkor-pro-helper.socket");

    auto result = CommandKit::CommandRunner::run(
        analyze.string(), {"verify", "--man=no", (dir / "zelkor-pro-helper.socket").string(), (dir / "zelkor-pro-helper.service").string()},
        60);
    fs::remove_all(dir);
    if (result.launchError) GTEST_SKIP() << *result.launchError;
    EXPECT_EQ(result.exitCode, 0) << result.combinedOutput();
    EXPECT_EQ(result.combinedOutput(), "");
}

TEST(HelperInstallerTest, StagesBinaryAndUnitsAndRemovesThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "the installer runs as root";
    const fs::path root = fs::temp_directory_path() / ("zelkor-helper-install-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string installer = std::string(ZELKOR_HELPER_BUILD_DIR) + "/zelkor-pro-helper-install";
    CommandKit::Environment env{{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"ZELKOR_INSTALL_ROOT", root.string()}};

    // The installer takes the daemon from its own folder, as in the installed layout.
    ASSERT_EQ(fs::path(ZELKOR_HELPER_DAEMON), fs::path(ZELKOR_HELPER_BUILD_DIR) / "zelkor-pro-helper");
    auto result = CommandKit::CommandRunner::run(installer, {"install"}, 60, 1 << 20, env);
    ASSERT_TRUE(result.succeeded()) << result.combinedOutput();
    struct Expect { std::string path; fs::perms perms; };
    const Expect files[] = {
        {ZELKOR_HELPER_SYSTEM_PATH, fs::perms(0755)},
        {"/etc/systemd/system/zelkor-pro-helper.socket", fs::perms(0644)},
        {"/etc/systemd/system/zelkor-pro-helper.service", fs::perms(0644)},
    };
    for (const auto& f : files) {
        const fs::path staged = root.string() + f.path;
        ASSERT_TRUE(fs::exists(staged)) << staged;
        EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all, f.perms) << staged;
        struct stat st{};
        ::stat(staged.c_str(), &st);
        EXPECT_EQ(st.st_uid, 0u);
    }
    result = CommandKit::CommandRunner::run(installer, {"uninstall"}, 60, 1 << 20, env);
    EXPECT_TRUE(result.succeeded()) << result.combinedOutput();
    for (const auto& f : files) EXPECT_FALSE(fs::exists(root.string() + f.path)) << f.path;
    result = CommandKit::CommandRunner::run(installer, {"frobnicate"}, 60, 1 << 20, env);
    EXPECT_FALSE(result.succeeded());
    fs::remove_all(root);
}
