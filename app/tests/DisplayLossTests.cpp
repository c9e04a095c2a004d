// When the X server goes away, Qt ends the program with exit() from inside its event loop:
// no quit, no aboutToQuit. A session the keyring does not keep must still be logged out.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AccountIdentity.hpp"
#include "AuthAPI.hpp"
#include "LoopbackAccountServer.hpp"
#include "ZelkorTest/HangBound.hpp"

// The parent tests rerun this very test binary as a child process that signs in with a session
// held only in memory, then end that child in a way that skips a normal quit. Parent and child
// share nothing but environment variables and a file: the child creates the file once it is signed
// in, and the parent acts only after seeing it. The parent's own loopback account server records
// the requests, so the proof is exactly one logout carrying the child's token. Run without those
// variables, the child tests skip themselves.
extern char** environ;

namespace {

using namespace ZelkorPro;
using Clock = std::chrono::steady_clock;

// Does two jobs: its presence lets the child test run instead of skipping, and its value is the
// path of the file the child creates once signed in.
constexpr const char* childVariable = "ZELKOR_DISPLAY_LOSS_READY";
constexpr const char* baseVariable = "ZELKOR_DISPLAY_LOSS_ACCOUNT_SERVER";

// Starts a program with this process's environment plus the given NAME=value entries and returns
// its pid, or -1 when fork fails. The caller has to reap it, through ended() or stop().
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        // An inherited entry with the same name is dropped, not left beside the new one. With
        // DISPLAY=:0 inherited and DISPLAY=:7 passed in, the child gets only :7, since a lookup in
        // a list holding both could return the old value.
        bool replaced = false;
        for (const std::string& extra : extraEnvironment)
            replaced |= extra.substr(0, extra.find('=')) == name;
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    // The pointers refer to the strings in arguments and environment, so both vectors must be
    // complete before this point and stay unchanged until the exec.
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    // All allocation is done before the fork. The child then makes only async-signal-safe calls,
    // which matters if another thread held a lock at that moment. When the exec fails, _exit(127)
    // leaves without running the parent's exit handlers a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Polls every 20 ms without running a Qt event loop, so it suits conditions that other processes
// bring about.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check, so a condition that came true during the final sleep still counts.
    return condition();
}

// The child's exit status once it has ended (-1 for a signal), none while it runs.
std::optional<int> ended(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != child) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t child) {
    // A failed start gives -1, and kill(-1) would signal every process this user may signal, so
    // such values are turned away first.
    if (child <= 0 || ended(child)) return;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// An X server of our own and its display number. Xvfb picks the number itself, taking the
// first one whose lock it can create, so a server another test starts at the same moment
// never ends up shared; it writes the number once it accepts clients.
std::pair<pid_t, int> startXServer() {
    int numbers[2];
    if (::pipe(numbers) != 0) return {-1, -1};
    const pid_t server =
        spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(numbers[1]), "-nolisten", "tcp"}, {});
    ::close(numbers[1]);
    std::string written;
    // The parent has closed its copy of the write end by now, so a server that dies early shows up
    // as end of file instead of a wait for the whole limit.
    pollfd wait{numbers[0], POLLIN, 0};
    const auto end = Clock::now() + ZelkorTest::hangBound;
    while (written.find('\n') == std::string::npos && Clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // The timeout is at least 1 ms because poll takes a negative one as "wait forever", which
        // could otherwise come up when the deadline passes between the two clock reads.
        if (::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) continue;
        char buffer[32];
        const ssize_t got = ::read(numbers[0], buffer, sizeof buffer);
        if (got <= 0) break;
        written.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(numbers[0]);
    // The newline marks the number as complete. Without it, a partial read of "10" from "104"
    // would pass for a display number.
    if (written.find('\n') == std::string::npos || ended(server)) {
        stop(server);
        return {-1, -1};
    }
    return {server, std::stoi(written)};
}

// The child: a memory-only session signed in on the X display, then the event loop until
// the display goes.
TEST(DisplayLossChild, SignedInUntilTheDisplayGoes) {
    const char* ready = std::getenv(childVariable);
    if (ready == nullptr) GTEST_SKIP() << "started by DisplayLoss below";
    AuthAPI::setBaseURL(QString::fromUtf8(std::getenv(baseVariable)));
    AccountIdentity& identity = AccountIdentity::shared();
    // Signing in waits until the restore at startup is over. qWaitFor runs the event loop
    // meanwhile, so callbacks can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !identity.isRestoring(); }, ZelkorTest::hangBoundMs));
    bool signedIn = false;
    identity.completeSignIn(
        {QStringLiteral("T-DISPLAY"), {QStringLiteral("u1"), std::nullopt, std::nullopt}, false},
        [&](std::optional<AuthAPI::AuthError> error) { signedIn = !error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedIn; }, ZelkorTest::hangBoundMs));
    // The precondition of the whole test: only a session that is not remembered has to be logged
    // out at the end.
    ASSERT_FALSE(identity.sessionIsRemembered());
    QWindow window;
    window.resize(200, 100);
    window.show();
    // Written last, since the parent takes the file's mere existence as the signal to kill the X
    // server.
    std::ofstream(ready) << "signed in\n";
    QCoreApplication::exec();
}

TEST(DisplayLoss, AMemoryOnlySessionIsLoggedOutOnceWhenTheXServerDies) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/Xvfb";
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 204);
    const auto [xServer, display] = startXServer();
    ASSERT_GT(xServer, 0) << "no X server could be started";
    QTemporaryDir dir;
    const std::string ready = dir.filePath(QStringLiteral("ready")).toStdString();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const pid_t child = spawn(
        {self, "--gtest_filter=DisplayLossChild.*"},
        {"DISPLAY=:" + std::to_string(display), "QT_QPA_PLATFORM=xcb",
         // No keyring to keep the session: it is held in memory.
         "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", std::string(childVariable) + "=" + ready,
         std::string(baseVariable) + "=" + server.base().toStdString()});
    // A child that ends early also stops the wait, so the file is checked once more to tell that
    // case from a real sign-in.
    const bool signedIn =
        waitFor([&] { return std::filesystem::exists(ready) || ended(child); }, std::chrono::seconds(60)) &&
        std::filesystem::exists(ready);
    ::kill(xServer, SIGTERM);
    ::waitpid(xServer, nullptr, 0);
    std::optional<int> status;
    const bool childEnded =
        waitFor([&] { return (status = ended(child)).has_value(); }, std::chrono::seconds(30));
    stop(child);
    // The assertions come after both processes have been dealt with, so a failure leaves none
    // running. This one goes first because a child that ended before signing in was already reaped
    // above, which would make childEnded false too.
    ASSERT_TRUE(signedIn) << "the child never signed in";
    ASSERT_TRUE(childEnded) << "the program outlived its display";
    std::vector<Testing::LoopbackAccountServer::Seen> logouts;
    for (const auto& seen : server.seen())
        if (seen.method == "POST" && seen.target == "/api/auth/logout") logouts.push_back(seen);
    ASSERT_EQ(logouts.size(), 1u) << "exit status " << status.value_or(-2);
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer T-DISPLAY");
}

// Separate from childVariable, so each parent test wakes only its own child test.
constexpr const char* endVariable = "ZELKOR_PROCESS_END_READY";
constexpr const char* endModeVariable = "ZELKOR_PROCESS_END_MODE";

// The child: a memory-only session, then the end its parent asks for, none of which runs
// an exit hook.
TEST(ProcessEndChild, SignedInUntilItEnds) {
    const char* ready = std::getenv(endVariable);
    if (ready == nullptr) GTEST_SKIP() << "started by ProcessEnd below";
    const std::string mode = std::getenv(endModeVariable);
    AuthAPI::setBaseURL(QString::fromUtf8(std::getenv(baseVariable)));
    AccountIdentity& identity = AccountIdentity::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !identity.isRestoring(); }, ZelkorTest::hangBoundMs));
    bool signedIn = false;
    identity.completeSignIn(
        {QStringLiteral("T-END"), {QStringLiteral("u1"), std::nullopt, std::nullopt}, false},
        [&](std::optional<AuthAPI::AuthError> error) { signedIn = !error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedIn; }, ZelkorTest::hangBoundMs));
    ASSERT_FALSE(identity.sessionIsRemembered());
    std::ofstream(ready) << "signed in\n";
    if (mode == "_exit") ::_exit(0);
    if (mode == "abort") {
        // A core size limit of zero keeps the deliberate abort from writing a core file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    // The "kill -9" mode ends up here and waits for the parent's signal. The loop is needed
    // because pause() returns after any handled signal.
    for (;;) ::pause();
}

// The children of `parent`, from the process table.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // last one is the safe mark. From "42 (a) b) S 17 ..." the rest is "S 17 ...", giving
        // state S and parent 17. A process that vanished during the scan yields an empty line and
        // is skipped.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) children.push_back(std::stoi(name));
    }
    return children;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// However the process ends without its exit hooks (the display lost under Wayland ends it
// with _exit(), a kill -9, a crash), the session the keyring does not keep is logged out
// once, by the watcher that holds it, within the logout's bound.
TEST(ProcessEnd, AMemoryOnlySessionIsLoggedOutOnceHoweverTheProcessEnds) {
    // Each way of ending gets its own server, directory and child, so requests from one round
    // can't count in the next.
    for (const std::string mode : {"kill -9", "_exit", "abort"}) {
        SCOPED_TRACE(mode);
        Testing::LoopbackAccountServer server;
        server.answer("POST /api/auth/logout", 204);
        QTemporaryDir dir;
        const std::string ready = dir.filePath(QStringLiteral("ready")).toStdString();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        const pid_t child =
            spawn({self, "--gtest_filter=ProcessEndChild.*"},
                  {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                   std::string(endVariable) + "=" + ready, std::string(endModeVariable) + "=" + mode,
                   std::string(baseVariable) + "=" + server.base().toStdString()});
        const bool signedIn = waitFor([&] { return std::filesystem::exists(ready) || ended(child); },
                                      std::chrono::seconds(60)) &&
                              std::filesystem::exists(ready);
        // The look at the children must come before the kill, because orphans are given a new
        // parent and childrenOf(child) would no longer find them.
        if (mode == "kill -9" && signedIn) {
            // The watcher holds the token over its socket only: not in its arguments, not in
            // its environment.
            const std::vector<pid_t> watchers = childrenOf(child);
            EXPECT_EQ(watchers.size(), 1u);
            for (const pid_t watcher : watchers) {
                const std::filesystem::path proc = "/proc/" + std::to_string(watcher);
                EXPECT_NE(fileText(proc / "cmdline").find("zelkor-pro-session-watch"), std::string::npos);
                EXPECT_EQ(fileText(proc / "cmdline").find("T-END"), std::string::npos);
                EXPECT_EQ(fileText(proc / "environ").find("T-END"), std::string::npos);
            }
            ::kill(child, SIGKILL);
        }
        std::optional<int> status;
        const bool childEnded =
            waitFor([&] { return (status = ended(child)).has_value(); }, std::chrono::seconds(30));
        stop(child);
        ASSERT_TRUE(signedIn) << "the child never signed in";
        ASSERT_TRUE(childEnded);
        // Reads the server's record afresh on each call, so it can serve both the polling and the
        // final comparison.
        const auto logouts = [&] {
            std::vector<std::string> bearers;
            for (const auto& seen : server.seen())
                if (seen.method == "POST" && seen.target == "/api/auth/logout")
                    bearers.push_back(seen.header("Authorization"));
            return bearers;
        };
        // The clock starts once the child's end has been noticed. The wait allows 10 seconds but
        // the check only 4, so a late logout is reported as late and not as missing.
        const auto since = Clock::now();
        EXPECT_TRUE(waitFor([&] { return !logouts().empty(); }, std::chrono::seconds(10)));
        EXPECT_LT(Clock::now() - since, std::chrono::seconds(4)) << "within the logout's bound";
        // Leaves time for a wrong second logout to arrive. Comparing the whole list then checks
        // the count and the token together.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(logouts(), std::vector<std::string>{"Bearer T-END"});
    }
}

}  // namespace
