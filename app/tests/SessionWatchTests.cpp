// The watcher program that logs out a memory-only session once the application has ended:
// what it is handed decides what it sends, and what it must not send it does not.
#include <Platform/ExitWatch.hpp>
#include <Platform/RunName.hpp>
#include <QTemporaryDir>
#include <QTest>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackAccountServer.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

using namespace ZelkorPro;

std::string watchProgram() {
    return (std::filesystem::path(ZELKOR_APP_BINARY).parent_path() / "zelkor-pro-session-watch").string();
}

std::vector<std::string> logouts(Testing::LoopbackAccountServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.seen())
        seen.push_back(request.method + " " + request.target + " " + request.header("Authorization"));
    return seen;
}

// What the application hands the watcher: the server's address, the folder of its notes,
// then each session as its token, a tab and its mark.
std::string payload(const std::string& base, const std::filesystem::path& notes,
                    const std::vector<std::string>& tokens) {
    std::string text = base + '\n' + notes.string();
    for (const std::string& token : tokens) text += '\n' + token + "\tmark-" + token;
    return text;
}

// The notes the watchers left in `folder`: what each one names.
std::vector<std::string> notesIn(const std::filesystem::path& folder) {
    std::vector<std::string> notes;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A note still being written has a dot name until it holds its marks, and the
        // application's start reads none of those.
        if (it->path().filename().string().starts_with('.')) continue;
        std::ifstream in(it->path());
        notes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return notes;
}

TEST(SessionWatch, LogsOutWhatItHoldsLastAndNothingItMustNotSend) {
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 204);
    const QTemporaryDir dir;
    const std::filesystem::path notes = dir.filePath(QStringLiteral("notes")).toStdString();
    const std::string base = server.base().toStdString();
    const std::string port = base.substr(base.rfind(':') + 1);
    const auto held = [&](const std::string& address, const std::vector<std::string>& tokens) {
        return payload(address, notes, tokens);
    };
    struct Case {
        const char* name;
        std::vector<std::string> handed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one session", {held(base, {"T-OK"})}, {"POST /api/auth/logout Bearer T-OK"}},
        {"replaced", {held(base, {"T-1"}), held(base, {"T-2"})}, {"POST /api/auth/logout Bearer T-2"}},
        {"a session kept and one being saved",
         {held(base, {"T-SAVING", "T-KEPT"})},
         {"POST /api/auth/logout Bearer T-SAVING", "POST /api/auth/logout Bearer T-KEPT"}},
        {"released", {held(base, {"T-1"}), ""}, {}},
        {"never handed anything", {}, {}},
        {"a token that would add a header", {held(base, {"T-1\r\nX-Injected: 1"})}, {}},
        {"a token with a tab in it", {base + '\n' + notes.string() + "\nT-1\tX\tmark"}, {}},
        {"an empty token", {held(base, {""})}, {}},
        {"a session without its mark", {base + '\n' + notes.string() + "\nT-1"}, {}},
        {"an address with a query", {held(base + "/?next=", {"T-1"})}, {}},
        {"an address with credentials", {held("http://user:pw@127.0.0.1:" + port, {"T-1"})}, {}},
        {"plain http off the loopback interface", {held("http://192.0.2.1:" + port, {"T-1"})}, {}},
        {"no address at all", {"T-1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.forget();
        auto watch = Platform::ExitWatch::start(watchProgram());
        ASSERT_TRUE(watch);
        for (const std::string& payload : c.handed) ASSERT_TRUE(watch->hand(payload));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(watch->finish(std::chrono::seconds(5)));
        // Refused without trying: not even a connection is attempted.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  c.expected.empty() ? std::chrono::seconds(1) : std::chrono::seconds(4));
        EXPECT_EQ(logouts(server), c.expected);
        EXPECT_TRUE(notesIn(notes).empty()) << "a note outlived a confirmed or refused ending";
    }
}

// A logout is confirmed only by an answer that says the session is over: done, or a token
// the server no longer knows. A server error, an overloaded server or a rate limit leaves
// the session valid there: it is noted (by mark) and sent again until one does.
TEST(SessionWatch, ALogoutIsSentAgainUntilTheServerSaysTheSessionIsOver) {
    struct Case {
        int first;
        bool sentAgain;
    };
    for (const Case c : {Case{503, true}, Case{502, true}, Case{429, true}, Case{500, true}, Case{204, false},
                         Case{200, false}, Case{401, false}}) {
        SCOPED_TRACE(c.first);
        Testing::LoopbackAccountServer server;
        const QTemporaryDir dir;
        const std::filesystem::path notes = dir.filePath(QStringLiteral("notes")).toStdString();
        server.answer("POST /api/auth/logout", c.first);
        auto watch = Platform::ExitWatch::start(watchProgram());
        ASSERT_TRUE(watch);
        ASSERT_TRUE(watch->hand(payload(server.base().toStdString(), notes, {"T-1"})));
        const pid_t pid = watch->pid();
        watch.reset();  // the application ends
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.seen().empty(); }, ZelkorTest::hangBoundMs));
        if (c.sentAgain) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return notesIn(notes) == std::vector<std::string>{"mark-T-1\n"}; },
                                        ZelkorTest::hangBoundMs))
                << "an unconfirmed ending is not noted";
            server.answer("POST /api/auth/logout", 204);
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.seen().size() >= 2; }, ZelkorTest::hangBoundMs));
        }
        int status = -1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(server.seen().size(), c.sentAgain ? 2u : 1u);
        EXPECT_TRUE(notesIn(notes).empty()) << "the note stayed after the server confirmed";
    }
}

// A watcher killed while the server still refuses leaves its note, unheld, for the next
// start: the session's mark, never its token.
TEST(SessionWatch, AWatcherKilledBeforeTheServerConfirmedLeavesItsNote) {
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 503);
    const QTemporaryDir dir;
    const std::filesystem::path notes = dir.filePath(QStringLiteral("notes")).toStdString();
    auto watch = Platform::ExitWatch::start(watchProgram());
    ASSERT_TRUE(watch);
    ASSERT_TRUE(watch->hand(payload(server.base().toStdString(), notes, {"T-SECRET"})));
    const pid_t pid = watch->pid();
    watch.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.seen().empty() && !notesIn(notes).empty(); },
                                ZelkorTest::hangBoundMs));
    std::error_code error;
    const auto note = std::filesystem::directory_iterator(notes, error)->path();
    EXPECT_EQ(Platform::holderState(note), Platform::RunState::running) << "held while it still tries";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(notesIn(notes), std::vector<std::string>{"mark-T-SECRET\n"});
    EXPECT_EQ(Platform::holderState(note), Platform::RunState::ended);
}

// The session ending (SIGTERM to everything of the user's) makes the watcher act at once,
// even while the application still runs; the application's own quit then finds it done and
// sends nothing more.
TEST(SessionWatch, SigtermMakesItActAtOnce) {
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 204);
    auto watch = Platform::ExitWatch::start(watchProgram());
    ASSERT_TRUE(watch);
    const QTemporaryDir dir;
    ASSERT_TRUE(watch->hand(payload(server.base().toStdString(), dir.filePath(QStringLiteral("notes")).toStdString(),
                                    {"T-TERM"})));
    // The watcher takes SIGTERM once it has started up; what was handed before is read even
    // when the signal comes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(watch->pid(), SIGTERM), 0);
    for (int i = 0; i < 400 && server.seen().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(logouts(server), std::vector<std::string>{"POST /api/auth/logout Bearer T-TERM"});
    EXPECT_TRUE(watch->finish(std::chrono::seconds(1))) << "it ended on its own, having acted";
}

}  // namespace
