// A fake daemon on a socket pair: the test reads its end of the pipes.
// The helper client against the real daemon on a temporary socket with a simulated SMC,
// and against fake systemctl and pkexec programs for its install state and actions.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <cstring>

#include <fstream>
#include <thread>

#include "AppearanceSettings.hpp"
#include "HelperClient.hpp"
#include "HelperOnboardingModel.hpp"
#include "HelperStatus.hpp"
#include "HelperTestSupport.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/HelperSocketServer.hpp"
#include "PrivilegedHelperKit/ControllerErrors.hpp"
#include "StringCatalogue.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using PrivilegedHelperKit::BatteryCareLevel;
using PrivilegedHelperKit::FanMode;
using PrivilegedHelperKit::HelperInstallState;
using PrivilegedHelperKit::HelperState;
using PrivilegedHelperKit::PrivilegedCommand;

namespace {

class HelperClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sandbox =
            std::make_unique<HelperSandbox>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Starts the daemon, or skips the test saying why it cannot run here; a skip inside a
    // helper does not end the test, so each caller returns when IsSkipped().
    void startDaemonOrSkip() {
        std::string why;
        if (!sandbox->startDaemon(why)) GTEST_SKIP() << why;
    }

    // A client whose first refresh and state read are done.
    std::unique_ptr<HelperClient> enabledClient() {
        auto client = std::make_unique<HelperClient>(sandbox->config());
        EXPECT_TRUE(waitUntil([&] { return !client->daemonVersion().isEmpty(); }))
            << "the first state read did not finish: " << client->lastErrorText().toStdString();
        EXPECT_EQ(client->state(), HelperInstallState::enabled);
        return client;
    }

    std::unique_ptr<HelperSandbox> sandbox;
};

TEST_F(HelperClientTest, FanCommandsShowInTheLiveStateAndRestoreAllClearsThem) {
    startDaemonOrSkip();
    if (IsSkipped()) return;
    auto client = enabledClient();
    EXPECT_EQ(client->daemonVersion(), "1.0");
    EXPECT_EQ(client->liveState(), HelperState{});
    EXPECT_FALSE(client->hasForcedState());

    QSignalSpy changes(client.get(), &HelperClient::liveStateChanged);
    EXPECT_EQ(performAndWait(*client, PrivilegedCommand::setFan(0, FanMode::cool)), true);
    EXPECT_EQ(client->liveState(), (HelperState{{{0, FanMode::cool}}, BatteryCareLevel::off}));
    EXPECT_EQ(client->fanModes().value("0").toString(), "cool");
    EXPECT_TRUE(client->hasForcedState());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(client->hasLastError());

    // Two refreshes read the same state again: nobody is told of a change.
    ASSERT_TRUE(refreshAndWait(*client));
    ASSERT_TRUE(refreshAndWait(*client));
    QTest::qWait(200);
    EXPECT_EQ(changes.count(), 1);

    EXPECT_EQ(performAndWait(*client, PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80)), true);
    EXPECT_EQ(client->batteryCare(), 80);

    EXPECT_EQ(performAndWait(*client, PrivilegedCommand::restoreAll()), true);
    EXPECT_EQ(client->liveState(), HelperState{});
    EXPECT_FALSE(client->hasForcedState());
    EXPECT_NE(sandbox->journalText().find(R"("batteryCare": 100)"), std::string::npos)
        << sandbox->journalText();
}

TEST_F(HelperClientTest, ARefusedCommandKeepsTheLiveStateAndItsMessage) {
    startDaemonOrSkip();
    if (IsSkipped()) return;
    auto client = enabledClient();
    ASSERT_EQ(performAndWait(*client, PrivilegedCommand::setFan(0, FanMode::quiet)), true);
    const HelperState before = client->liveState();

    QSignalSpy changes(client.get(), &HelperClient::liveStateChanged);
    EXPECT_EQ(performAndWait(*client, PrivilegedCommand::setFan(7, FanMode::cool)), false);
    EXPECT_EQ(client->liveState(), before);
    EXPECT_EQ(changes.count(), 0);
    const QString refusal = client->lastErrorText();
    // Worded for the screen (the daemon counts fans from 0, the screen from 1), no case name.
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("无法将风扇 8 设为"))) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("notFound"))) << refusal.toStdString();

    // A later success neither clears nor replaces the first failure's text.
    EXPECT_EQ(performAndWait(*client, PrivilegedCommand::setFan(1, FanMode::cool)), true);
    EXPECT_EQ(client->lastErrorText(), refusal);
    EXPECT_EQ(client->liveState(),
              (HelperState{{{0, FanMode::quiet}, {1, FanMode::cool}}, BatteryCareLevel::off}));
}

TEST_F(HelperClientTest, NotInstalledRefusesCommandsWithoutSendingThem) {
    startDaemonOrSkip();
    if (IsSkipped()) return;
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    HelperClient client(sandbox->config());
    ASSERT_TRUE(refreshAndWait(client));
    ASSERT_EQ(client.state(), HelperInstallState::notRegistered);

    std::optional<bool> result;
    client.perform(PrivilegedCommand::setFan(0, FanMode::cool), [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);  // at once, not after a round trip
    EXPECT_EQ(client.lastErrorText(), "Helper not installed");
    EXPECT_EQ(performAndWait(client, PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)), false);
    EXPECT_EQ(performAndWait(client, PrivilegedCommand::runRootTask("purge-memory")), false);
    EXPECT_EQ(sandbox->journalText(), "") << "a refused command reached the daemon";

    // Restore-all is allowed in every state and does reach the daemon.
    EXPECT_EQ(performAndWait(client, PrivilegedCommand::restoreAll()), true);
    EXPECT_NE(sandbox->journalText(), "");
}

TEST_F(HelperClientTest, CommandsRunInOrderAndTheStateNeverGoesBack) {
    startDaemonOrSkip();
    if (IsSkipped()) return;
    auto client = enabledClient();
    std::vector<HelperState> published;
    QObject::connect(client.get(), &HelperClient::liveStateChanged,
                     [&] { published.push_back(client->liveState()); });

    int finished = 0;
    std::vector<bool> results;
    auto record = [&](bool ok) {
        results.push_back(ok);
        ++finished;
    };
    client->perform(PrivilegedCommand::setFan(0, FanMode::cool), record);
    client->refreshState();
    client->perform(PrivilegedCommand::setFan(1, FanMode::quiet), record);
    client->refreshState();
    client->perform(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90), record);
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }));
    // The refreshes' own reads: a later refresh outdates any still under way, and a
    // command sent after it is answered only once the state reads queued before it are.
    ASSERT_TRUE(refreshAndWait(*client));
    ASSERT_EQ(performAndWait(*client, PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90)), true);

    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    const HelperState final{{{0, FanMode::cool}, {1, FanMode::quiet}}, BatteryCareLevel::care90};
    EXPECT_EQ(client->liveState(), final);
    // Each published state holds everything of the one before: no read from before a
    // command overwrote that command's result.
    for (std::size_t i = 1; i < published.size(); ++i) {
        for (const auto& [fan, mode] : published[i - 1].fanModes) {
            const auto kept = published[i].fanModes.find(fan);
            EXPECT_TRUE(kept != published[i].fanModes.end() && kept->second == mode)
                << "state " << i << ", fan " << fan;
        }
    }
}

// A server on the helper socket path run by "nobody": the client must refuse it before
// sending anything. Reports through a pipe how many request bytes reached it.
class NobodyServer {
  public:
    explicit NobodyServer(const std::filesystem::path& socketPath) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 4) != 0)
                ::_exit(3);
            (void)!::write(ready[1], "r", 1);
            const int connection = ::accept(fd, nullptr, nullptr);
            char buffer[256];
            long total = 0;
            for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;) total += n;
            const char report = total > 0 ? 'y' : 'n';
            (void)!::write(ready[1], &report, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        m_report = ready[0];
        char byte = 0;
        m_ready = ::read(m_report, &byte, 1) == 1 && byte == 'r';
    }
    ~NobodyServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0) ::close(m_report);
    }
    bool ready() const { return m_ready; }
    /// 'y' when request bytes arrived, 'n' when the client hung up without sending.
    char report() {
        char byte = '?';
        if (::read(m_report, &byte, 1) != 1) byte = '?';
        return byte;
    }

  private:
    pid_t m_pid = -1;
    int m_report = -1;
    bool m_ready = false;
};

TEST_F(HelperClientTest, AServerNotRunAsRootIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a server as another user";
    const auto folder = sandbox->dir() / "squatted";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0777));
    NobodyServer squatter(folder / "helper.sock");
    ASSERT_TRUE(squatter.ready());

    HelperClient::Config config = sandbox->config();
    config.socketPath = folder / "helper.sock";
    HelperClient client(config);
    ASSERT_TRUE(waitUntil([&] { return client.hasLastError(); }));  // the first state read is refused
    EXPECT_EQ(client.state(), HelperInstallState::enabled);
    EXPECT_TRUE(client.lastErrorText().contains("not by root")) << client.lastErrorText().toStdString();
    EXPECT_EQ(squatter.report(), 'n');
    EXPECT_EQ(client.liveState(), HelperState{});
    EXPECT_TRUE(client.daemonVersion().isEmpty());
    // Whatever answers there is not the daemon.
    EXPECT_EQ(client.daemonAnswer(), HelperClient::DaemonAnswer::silent);
}

struct InstallCase {
    const char* name;
    int pkexecCode;
    const char* pkexecStderr;
    bool enablesUnit;
    bool sessionHasGroup;
    HelperInstallState expectedState;
    const char* expectedError;  // null: no error
};

class HelperInstallTest : public HelperClientTest, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(HelperInstallTest, InstallRunsTheInstallerThroughPkexecAndRefreshes) {
    const InstallCase& c = GetParam();
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    std::string then = std::string("echo '") + c.pkexecStderr + "' >&2\n";
    if (c.enablesUnit)
        then +=
            "echo enabled > \"$here/systemd/is-enabled.out\"; echo 0 > \"$here/systemd/is-enabled.code\"\n";
    sandbox->setPkexec(c.pkexecCode, then);
    HelperGroupAccess access{true, c.sessionHasGroup, true, "tester"};
    HelperClient client(sandbox->config(access));
    ASSERT_TRUE(refreshAndWait(client));
    client.setFanMode(0, "cool");  // leaves "Helper not installed" behind, which install clears
    ASSERT_TRUE(client.hasLastError());

    QSignalSpy busy(&client, &HelperClient::busyChanged);
    client.install();
    EXPECT_TRUE(client.busy());
    EXPECT_FALSE(client.hasLastError());
    ASSERT_TRUE(waitUntil([&] { return !client.busy(); }));
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(sandbox->pkexecLog(), sandbox->installerPath().string() + "\ninstall\n");
    EXPECT_EQ(client.state(), c.expectedState);
    if (c.expectedError) {
        EXPECT_EQ(client.lastErrorText().toStdString(), c.expectedError);
    } else {
        QTest::qWait(100);
        // An enabled daemon is read at once; none runs here, so only a connection error may show.
        if (client.hasLastError()) {
            EXPECT_TRUE(client.lastErrorText().contains("cannot connect"))
                << client.lastErrorText().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelperInstallTest,
    ::testing::Values(
        InstallCase{"Succeeds", 0, "", true, true, HelperInstallState::enabled, nullptr},
        InstallCase{"PasswordDismissed", 126, "", false, true, HelperInstallState::notRegistered,
                    "管理员授权被取消或未通过，没有做任何更改。"},
        InstallCase{"NoPolkitAgent", 127, "", false, true, HelperInstallState::notRegistered,
                    "无法请求管理员授权：没有可用的 polkit 身份验证代理。"},
        InstallCase{"InstallerFails", 1, "zelkor-pro-helper-install: unit zelkor-pro-helper.socket missing",
                    false, true, HelperInstallState::notRegistered,
                    "zelkor-pro-helper-install: unit zelkor-pro-helper.socket missing"},
        // The installer complained, yet the unit is enabled and only this session lacks the group.
        InstallCase{"FailsButApprovalPending", 1, "systemctl: restart failed", true, false,
                    HelperInstallState::requiresApproval, nullptr}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// Root needs nobody's approval: the installer runs by itself, and a missing pkexec
// does not matter.
TEST_F(HelperClientTest, AsRootTheInstallerRunsWithoutPkexec) {
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    const auto log = sandbox->dir() / "installer.log";
    std::ofstream(sandbox->installerPath())
        << "#!/bin/sh\necho \"$*\" >> " << log.string() << "\necho enabled > " << (sandbox->dir() / "systemd/is-enabled.out").string()
        << "\necho 0 > " << (sandbox->dir() / "systemd/is-enabled.code").string() << "\n";
    std::filesystem::permissions(sandbox->installerPath(), std::filesystem::perms(0755));
    HelperClient::Config config = sandbox->config();
    config.runInstallerDirectly = true;
    config.pkexecPath = (sandbox->dir() / "no-such-pkexec").string();
    HelperClient client(config);
    ASSERT_TRUE(refreshAndWait(client));

    client.install();
    ASSERT_TRUE(waitUntil([&] { return !client.busy(); }));
    EXPECT_EQ(client.state(), HelperInstallState::enabled);
    EXPECT_EQ(Platform::readFile(log).value_or(""), "install\n");
    EXPECT_EQ(sandbox->pkexecLog(), "");
    if (client.hasLastError()) {
        EXPECT_TRUE(client.lastErrorText().contains("cannot connect")) << client.lastErrorText().toStdString();
    }
}

// A daemon that answers getVersion the way daemons did before they reported their
// program's digest: still running after the package was upgraded.
FakeDaemon::Answer olderDaemon() {
    return [](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        const std::string method = request.value("method", "");
        if (method == "getVersion") return nlohmann::json{{"version", "1.0"}, {"protocolVersion", 1}};
        if (method == "readState") return nlohmann::json{{"state", HelperState{}.toJson()}, {"journalUntrusted", false}};
        return std::nullopt;
    };
}

// A current daemon: it reports its program's digest, and the build ships no other.
FakeDaemon::Answer currentDaemon() {
    return [](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        const std::string method = request.value("method", "");
        if (method == "getVersion")
            return nlohmann::json{{"version", "1.0"}, {"protocolVersion", 1}, {"executableDigest", "0123abcd"}};
        if (method == "readState") return nlohmann::json{{"state", HelperState{}.toJson()}, {"journalUntrusted", false}};
        if (method == "perform") return nlohmann::json{{"success", true}, {"message", "done"}};
        return std::nullopt;
    };
}

// A socket that takes connections and never says a word: the kernel completes each
// connection in the listen queue, and nobody reads what is sent.
class MuteSocket {
  public:
    explicit MuteSocket(const std::filesystem::path& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_ready = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_fd, 8) == 0;
    }
    ~MuteSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ready() const { return m_ready; }

  private:
    int m_fd = -1;
    bool m_ready = false;
};

// Systemd's enablement says only that the daemon would be started; the card, the sidebar
// and the settings row say "running" only of a daemon that replied over its socket, and
// "enabled, not running" of one that is enabled and gave no reply, whatever the reason.
TEST_F(HelperClientTest, RunningIsSaidOnlyOfADaemonThatAnswers) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    enum class Socket { answers, refusesEveryCall, hangsUp, nothingListens, neverReplies };
    struct Case {
        const char* name;
        Socket socket;
        HelperClient::DaemonAnswer answer;
    };
    using Answer = HelperClient::DaemonAnswer;
    const Case cases[] = {
        {"a daemon that answers", Socket::answers, Answer::answering},
        // An error reply is still the daemon speaking: it runs.
        {"a daemon that answers every call with an error", Socket::refusesEveryCall, Answer::answering},
        {"a server that hangs up on every call", Socket::hangsUp, Answer::silent},
        {"no socket at all", Socket::nothingListens, Answer::silent},
        {"a socket that never replies", Socket::neverReplies, Answer::silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sandbox->socketPath());
        std::optional<FakeDaemon> daemon;
        std::optional<MuteSocket> mute;
        switch (c.socket) {
            case Socket::answers: daemon.emplace(sandbox->socketPath(), currentDaemon()); break;
            case Socket::refusesEveryCall:
                daemon.emplace(sandbox->socketPath(), [](const nlohmann::json&) -> std::optional<nlohmann::json> {
                    return nlohmann::json{{std::string(Platform::HelperWire::errorMember), "busy"}};
                });
                break;
            case Socket::hangsUp:
                daemon.emplace(sandbox->socketPath(),
                               [](const nlohmann::json&) -> std::optional<nlohmann::json> { return std::nullopt; });
                break;
            case Socket::nothingListens: break;
            case Socket::neverReplies: mute.emplace(sandbox->socketPath()); break;
        }
        if (daemon) {
            ASSERT_TRUE(daemon->listening());
        }
        if (mute) {
            ASSERT_TRUE(mute->ready());
        }

        HelperClient client(sandbox->config());
        HelperStatus status;
        client.mirrorInto(status);
        HelperOnboardingModel card;
        card.setHelper(&client);
        ASSERT_TRUE(waitUntil([&] { return client.state() == HelperInstallState::enabled; }));
        // Until the first call comes back nothing is said of running.
        if (client.daemonAnswer() == Answer::checking) {
            EXPECT_EQ(card.runningNote(), QStringLiteral("守护进程已启用，正在确认它是否应答…"));
            EXPECT_FALSE(status.running());
        }
        ASSERT_TRUE(waitUntil([&] { return client.daemonAnswer() != Answer::checking; }));
        EXPECT_EQ(client.daemonAnswer(), c.answer) << client.daemonAnswerName().toStdString();
        EXPECT_EQ(card.body(), QStringLiteral("running"));
        if (c.answer == Answer::answering) {
            EXPECT_EQ(card.badgeText(), QStringLiteral("已启用"));
            EXPECT_EQ(card.runningNote(), QStringLiteral("守护进程已启用并运行，下方的风扇与电池控制现在可用。"));
            EXPECT_TRUE(status.running());
            EXPECT_EQ(status.footText(), QStringLiteral("特权守护已就绪 · Pro"));
        } else {
            EXPECT_EQ(card.badgeText(), QStringLiteral("已启用，未运行"));
            EXPECT_EQ(card.runningNote(),
                      QStringLiteral("守护进程已启用，但没有应答（未在运行或无法连接）：下方的风扇与电池控制暂时无法使用。"));
            EXPECT_FALSE(status.running());
            EXPECT_EQ(status.footText(), QStringLiteral("特权守护已启用，未运行 · Pro"));
            // Why it gave no answer is the problem box's text.
            EXPECT_TRUE(card.showsProblem());
        }
        EXPECT_TRUE(status.installed());
    }

    // The answer follows the daemon: it stops, a refresh finds it silent, it comes back.
    std::filesystem::remove(sandbox->socketPath());
    auto daemon = std::make_unique<FakeDaemon>(sandbox->socketPath(), currentDaemon());
    HelperClient client(sandbox->config());
    ASSERT_TRUE(waitUntil([&] { return client.daemonAnswer() == Answer::answering; }));
    daemon.reset();
    std::filesystem::remove(sandbox->socketPath());
    client.refreshState();
    ASSERT_TRUE(waitUntil([&] { return client.daemonAnswer() == Answer::silent; }));
    // A command that reaches nobody says the same.
    daemon = std::make_unique<FakeDaemon>(sandbox->socketPath(), currentDaemon());
    client.refreshState();
    ASSERT_TRUE(waitUntil([&] { return client.daemonAnswer() == Answer::answering; }));
    daemon.reset();
    std::filesystem::remove(sandbox->socketPath());
    EXPECT_EQ(performAndWait(client, PrivilegedCommand::setFan(0, FanMode::cool)), false);
    EXPECT_EQ(client.daemonAnswer(), Answer::silent);
    // A daemon that is not enabled is not asked about at all.
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    ASSERT_TRUE(refreshAndWait(client));
    EXPECT_EQ(client.daemonAnswer(), Answer::none);
}

// The journal keeps one charge level for every battery; after a change that reached only
// some of them the picker chooses none and each battery says what it reads.
TEST_F(HelperClientTest, BatteriesThatReadAnotherLimitThanTheLevelAreShownOneByOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    struct Case {
        const char* name;
        nlohmann::json batteries;
        bool mixed;
        QStringList lines;
    };
    const Case cases[] = {
        {"every battery at the cap", nlohmann::json::parse(R"([{"battery": "BAT0", "limit": 80, "present": true}])"), false, {}},
        {"one handed back, one absent",
         nlohmann::json::parse(R"([{"battery": "BAT0", "limit": 95, "present": true}, {"battery": "BAT1", "limit": null, "present": false}])"),
         true,
         {QStringLiteral("BAT0 现在的充电上限为 95%。"),
          QStringLiteral("BAT1 不在：它仍受设置的充电上限限制，装回后恢复之前的限制。")}},
        {"one unreadable",
         nlohmann::json::parse(R"([{"battery": "BAT0", "limit": 80, "present": true}, {"battery": "BAT1", "limit": null, "present": true}])"),
         true,
         {QStringLiteral("BAT0 现在的充电上限为 80%。"), QStringLiteral("BAT1 现在的充电上限无法读取。")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sandbox->socketPath());
        FakeDaemon daemon(sandbox->socketPath(), [&c](const nlohmann::json& request) -> std::optional<nlohmann::json> {
            const std::string method = request.value("method", "");
            if (method == "getVersion") return nlohmann::json{{"version", "1.0"}, {"protocolVersion", 1}};
            if (method == "readState") {
                return nlohmann::json{{"state", HelperState{{}, BatteryCareLevel::care80}.toJson()},
                                      {"journalUntrusted", false},
                                      {"batteries", c.batteries}};
            }
            return std::nullopt;
        });
        ASSERT_TRUE(daemon.listening());
        HelperClient client(sandbox->config());
        ASSERT_TRUE(waitUntil([&] { return client.batteryCare() == 80; }));
        EXPECT_EQ(client.batteryCareMixed(), c.mixed);
        EXPECT_EQ(client.batteryStates(), c.lines);
    }
}

// Fans a command left neither forced nor back come as a list of fan numbers; an entry that
// is no fan number (text, negative, fractional, null) is left out, and a daemon from before
// the list names none.
TEST_F(HelperClientTest, FansLeftNeitherForcedNorBackAreTheDaemonsFanNumbersOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    struct Case {
        const char* name;
        std::optional<nlohmann::json> unsettled;
        QVariantList fans;
    };
    const Case cases[] = {
        {"two fans", nlohmann::json::array({0, 3}), {0, 3}},
        {"entries of no fan number", nlohmann::json::parse(R"([0, "1", -2, 1.5, null, {"fan": 2}])"), {0}},
        {"not a list", nlohmann::json("0"), {}},
        {"a daemon from before the list", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sandbox->socketPath());
        FakeDaemon daemon(sandbox->socketPath(), [&c](const nlohmann::json& request) -> std::optional<nlohmann::json> {
            const std::string method = request.value("method", "");
            if (method == "getVersion") return nlohmann::json{{"version", "1.0"}, {"protocolVersion", 1}};
            if (method != "readState") return std::nullopt;
            nlohmann::json reply{{"state", HelperState{{{0, FanMode::cool}, {3, FanMode::quiet}}, BatteryCareLevel::off}.toJson()},
                                 {"journalUntrusted", false}};
            if (c.unsettled) reply["unsettledFans"] = *c.unsettled;
            return reply;
        });
        ASSERT_TRUE(daemon.listening());
        HelperClient client(sandbox->config());
        ASSERT_TRUE(waitUntil([&] { return client.liveState().fanModes.size() == 2; }));
        EXPECT_EQ(client.unsettledFans(), c.fans);
    }
}

// After an upgrade the daemon that answers must be the program the application ships;
// an older one is offered as an update on the tuning card and in the sidebar alike, and
// the daemon the update starts is current again.
TEST_F(HelperClientTest, ADaemonOtherThanTheShippedOneIsOfferedAsAnUpdate) {
#ifndef ZELKOR_HELPER_DAEMON
    GTEST_SKIP() << "the daemon is not part of this build";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "the client trusts only a daemon run by root";
    HelperClient::Config config = sandbox->config();
    config.shippedDaemonPath = ZELKOR_HELPER_DAEMON;
    {
        FakeDaemon older(sandbox->socketPath(), olderDaemon());
        ASSERT_TRUE(older.listening());
        HelperClient client(config);
        HelperStatus status;
        client.mirrorInto(status);
        HelperOnboardingModel card;
        card.setHelper(&client);
        ASSERT_TRUE(waitUntil([&] { return client.state() == HelperInstallState::requiresUpdate; }))
            << client.installStateName().toStdString();
        EXPECT_EQ(card.badgeText(), "需更新");
        EXPECT_EQ(card.body(), "reinstall");
        EXPECT_EQ(status.footText(), "特权守护需更新 · Pro");
        EXPECT_FALSE(status.installed());
        // Fans wait for the update; restore-all still reaches the daemon.
        client.setFanMode(0, "cool");
        EXPECT_EQ(client.lastErrorText(), "Helper not installed");
    }
    std::filesystem::remove(sandbox->socketPath());

    startDaemonOrSkip();  // the shipped daemon, as the update's restart leaves it
    if (IsSkipped()) return;
    HelperClient updated(config);
    ASSERT_TRUE(waitUntil([&] { return !updated.daemonVersion().isEmpty(); }));
    EXPECT_EQ(updated.state(), HelperInstallState::enabled);

    // The same daemon, but the package beside the application now ships another program.
    config.shippedDaemonPath = sandbox->installerPath();
    HelperClient upgraded(config);
    ASSERT_TRUE(waitUntil([&] { return upgraded.state() == HelperInstallState::requiresUpdate; }))
        << upgraded.installStateName().toStdString();
#endif
}

TEST_F(HelperClientTest, AMissingInstallerIsReportedWithoutRunningPkexec) {
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    std::filesystem::remove(sandbox->installerPath());
    HelperClient client(sandbox->config());
    client.install();
    ASSERT_TRUE(waitUntil([&] { return !client.busy(); }));
    EXPECT_TRUE(client.lastErrorText().contains(QString::fromStdString(sandbox->installerPath().string())));
    EXPECT_EQ(sandbox->pkexecLog(), "");
}

TEST_F(HelperClientTest, UninstallStopsWhenRestoreAllFails) {
    // Enabled according to systemd, but nothing answers on the socket.
    HelperClient client(sandbox->config());
    ASSERT_TRUE(refreshAndWait(client));
    ASSERT_EQ(client.state(), HelperInstallState::enabled);
    client.uninstall();
    ASSERT_TRUE(waitUntil([&] { return !client.busy(); }));
    EXPECT_TRUE(client.lastErrorText().contains("已停止移除特权助手"))
        << client.lastErrorText().toStdString();
    EXPECT_TRUE(client.lastErrorText().contains("cannot connect")) << client.lastErrorText().toStdString();
    EXPECT_EQ(sandbox->pkexecLog(), "") << "the daemon was removed although fans may still be forced";
    EXPECT_EQ(client.state(), HelperInstallState::enabled);
}

TEST_F(HelperClientTest, UninstallRestoresEverythingThenRemovesTheDaemon) {
    startDaemonOrSkip();
    if (IsSkipped()) return;
    auto client = enabledClient();
    ASSERT_EQ(performAndWait(*client, PrivilegedCommand::setFan(1, FanMode::cool)), true);
    sandbox->setPkexec(
        0, "echo disabled > \"$here/systemd/is-enabled.out\"; echo 1 > \"$here/systemd/is-enabled.code\"\n");

    client->uninstall();
    ASSERT_TRUE(waitUntil([&] { return !client->busy(); }));
    EXPECT_EQ(sandbox->pkexecLog(), sandbox->installerPath().string() + "\nuninstall\n");
    EXPECT_EQ(client->state(), HelperInstallState::notRegistered);
    EXPECT_FALSE(client->hasLastError()) << client->lastErrorText().toStdString();
    EXPECT_TRUE(client->daemonVersion().isEmpty());
    EXPECT_NE(sandbox->journalText().find(R"("fanModes": {})"), std::string::npos) << sandbox->journalText();
}

TEST_F(HelperClientTest, ApprovalNoteSaysWhatThisAccountLacks) {
    sandbox->setSystemctl("is-enabled", "enabled\n", 0);
    HelperClient newLogin(sandbox->config(HelperGroupAccess{true, false, true, "alice"}));
    HelperClient stranger(sandbox->config(HelperGroupAccess{true, false, false, "bob"}));
    ASSERT_TRUE(refreshAndWait(newLogin));
    ASSERT_TRUE(refreshAndWait(stranger));
    ASSERT_EQ(newLogin.state(), HelperInstallState::requiresApproval);
    ASSERT_EQ(stranger.state(), HelperInstallState::requiresApproval);
    EXPECT_TRUE(newLogin.approvalNote().isEmpty());

    newLogin.openLoginItemsSettings();
    stranger.openLoginItemsSettings();
    EXPECT_TRUE(newLogin.approvalNote().contains("alice"));
    EXPECT_TRUE(newLogin.approvalNote().contains("注销并重新登录"));
    EXPECT_TRUE(stranger.approvalNote().contains("usermod -a -G zelkor-pro bob"))
        << stranger.approvalNote().toStdString();
    EXPECT_FALSE(newLogin.hasLastError());
}

}  // namespace

namespace {

TEST(HelperClientSingletonTest, QmlSeesTheSharedClient) {
    const bool wasInstalled = HelperStatus::shared().installed();
    const QString version = HelperStatus::shared().version();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport ZelkorPro\nQtObject { property QtObject client: HelperClient }\n",
        QUrl(QStringLiteral("qrc:/qt/qml/ZelkorPro/HelperClientProbe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    ASSERT_NE(probe, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(probe->property("client").value<QObject*>(), &HelperClient::shared());
    // The shared client reads this machine's real install state and mirrors it into the
    // shared status every screen test reads: let that land, then put the status back.
    EXPECT_TRUE(refreshAndWait(HelperClient::shared()));
    HelperStatus::shared().setInstalled(wasInstalled);
    HelperStatus::shared().setVersion(version);
}

TEST_F(HelperClientTest, TheSidebarStatusFollowsTheClientAndAsksItToRefresh) {
    startDaemonOrSkip();
    if (IsSkipped()) return;
    sandbox->setSystemctl("is-enabled", "disabled\n", 1);
    HelperClient client(sandbox->config());
    ASSERT_TRUE(refreshAndWait(client));
    HelperStatus status;
    client.mirrorInto(status);
    EXPECT_FALSE(status.installed());

    sandbox->setSystemctl("is-enabled", "enabled\n", 0);
    status.requestRefresh();  // the settings row's "test and reload"
    ASSERT_TRUE(waitUntil([&] { return status.installed() && status.version() == "1.0"; }));

    sandbox->setSystemctl("is-enabled", "masked\n", 1);
    status.requestRefresh();
    ASSERT_TRUE(waitUntil([&] { return !status.installed(); }));
    EXPECT_EQ(client.state(), HelperInstallState::failed);
    EXPECT_EQ(status.version(), "");
}

}  // namespace

// A write the hardware refused has words of its own in the interface's language; the
// rest of the daemon's reply, other case names included, is shown as it came.
TEST(HelperClientReplyTest, ARefusedWriteIsWordedInTheInterfaceLanguage) {
    StringCatalogue english;
    ASSERT_TRUE(english.loadCatalogue(AppearanceSettings::translationFile(AppearanceSettings::Language::English)));
    struct Case {
        bool english;
        std::string reply;
        QString shown;
    };
    const Case cases[] = {
        {false, "Battery care: Hold at 80%: writeRefused",
         QStringLiteral("Battery care: Hold at 80%: 写入被拒绝（文件只读、被锁定或位于只读挂载上）")},
        {true, "Restore all system control: could not restore fan 1 (writeRefused), battery care (notFound)",
         QStringLiteral("Restore all system control: could not restore fan 1 (the write was refused: the file is "
                        "read-only, locked or on a read-only mount), battery care (notFound)")},
        {true, "Set fan 5 to Automatic: writeRefusedUnreadable",
         QStringLiteral("Set fan 5 to Automatic: writeRefusedUnreadable")},
    };
    for (const Case& c : cases) {
        if (c.english) QCoreApplication::installTranslator(&english);
        EXPECT_EQ(HelperClient::shownReply(c.reply), c.shown);
        QCoreApplication::removeTranslator(&english);
    }
}

// Every controller error the daemon can name, in every reason that carries one, is worded
// in the interface's language: neither the Chinese nor the English screen shows the name.
TEST(HelperClientReplyTest, NoControllerErrorReachesTheScreenByItsName) {
    StringCatalogue english;
    StringCatalogue chinese;
    ASSERT_TRUE(english.loadCatalogue(AppearanceSettings::translationFile(AppearanceSettings::Language::English)));
    ASSERT_TRUE(
        chinese.loadCatalogue(AppearanceSettings::translationFile(AppearanceSettings::Language::SimplifiedChinese)));
    using Failure = Platform::HelperSocketClient::Failure;
    auto reason = [](const char* code, std::optional<std::int64_t> fan, std::string error, std::string mode = {},
                     std::optional<int> level = {}) {
        Failure failure;
        failure.code = code;
        failure.fan = fan;
        failure.error = std::move(error);
        failure.mode = std::move(mode);
        failure.level = level;
        return failure;
    };
    for (StringCatalogue* catalogue : {&chinese, &english}) {
        QCoreApplication::installTranslator(catalogue);
        for (std::string_view name : PrivilegedHelperKit::controllerErrorNames) {
            const std::string error(name);
            for (const Failure& failure :
                 {reason("fanRefused", 0, error, "quiet"), reason("batteryCareRefused", {}, error, {}, 80),
                  reason("fanNotRestored", 1, error), reason("chargeLimitNotRestored", {}, error)}) {
                const QString shown = HelperClient::shownReply("Set fan 0 to Quiet: " + error, {}, {failure});
                EXPECT_FALSE(shown.isEmpty()) << failure.code << " " << error;
                EXPECT_FALSE(shown.contains(QString::fromStdString(error))) << shown.toStdString();
                EXPECT_FALSE(shown.contains(QStringLiteral("控制器错误"))) << shown.toStdString();
            }
        }
        QCoreApplication::removeTranslator(catalogue);
    }

    // The new reasons, as each screen says them.
    const Failure quiet = reason("fanRefused", 0, "noSafeLowSpeed", "quiet");
    const Failure noLimit = reason("batteryCareRefused", {}, "notFound", {}, 80);
    Failure away = reason("fanControlUnreachable", 0, {});
    away.driver = "nct6775";
    away.device = "devices/platform/nct6775.656";
    away.channel = 1;
    Failure partial = reason("batteriesAbsent", {}, {});
    partial.batteries = {"BAT1"};
    partial.limits = {{"BAT0", 95}, {"BAT2", std::nullopt}};
    struct Case {
        StringCatalogue* catalogue;
        Failure reason;
        const char* shown;
    };
    const Case cases[] = {
        {&chinese, quiet, "无法将风扇 1 设为“安静”：此风扇的驱动程序没有给出安全的低转速。"},
        {&english, quiet, "Could not set fan 1 to “Quiet”: this fan's driver gives no safe low speed."},
        {&english, noLimit, "Could not set “Hold at 80%”: this machine’s batteries have no charge limit that can be set."},
        {&english, away,
         "Could not restore fan 1: its control files cannot be reached (nct6775 at devices/platform/nct6775.656, "
         "channel 1). Once they are back, “Return all fans and the battery to system control” hands it back to the "
         "system."},
        {&chinese, partial,
         "BAT1 不在：设置充电上限前的限制会在电池装回时恢复。\nBAT0 现在的充电上限为 95%。\nBAT2 现在的充电上限无法读取。"},
        {&english, partial,
         "BAT1 is not present: the limit it had before the cap goes back when it returns.\nBAT0 is now at a charge "
         "limit of 95%.\nThe charge limit of BAT2 cannot be read now."},
    };
    for (const Case& c : cases) {
        QCoreApplication::installTranslator(c.catalogue);
        EXPECT_EQ(HelperClient::shownReply("in the daemon's words", {}, {c.reason}), QString::fromUtf8(c.shown));
        QCoreApplication::removeTranslator(c.catalogue);
    }
}
