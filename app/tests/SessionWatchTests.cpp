// The watcher program that logs out a memory-only session once the application has ended:
// what it is handed decides what it sends, and what it must not send it does not.
#include <Platform/ExitWatch.hpp>

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackAccountServer.hpp"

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

TEST(SessionWatch, LogsOutWhatItHoldsLastAndNothingItMustNotSend) {
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 204);
    const std::string base = server.base().toStdString();
    const std::string port = base.substr(base.rfind(':') + 1);
    struct Case {
        const char* name;
        std::vector<std::string> handed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one session", {base + "\nT-OK"}, {"POST /api/auth/logout Bearer T-OK"}},
        {"replaced", {base + "\nT-1", base + "\nT-2"}, {"POST /api/auth/logout Bearer T-2"}},
        {"a session kept and one being saved",
         {base + "\nT-SAVING\nT-KEPT"},
         {"POST /api/auth/logout Bearer T-SAVING", "POST /api/auth/logout Bearer T-KEPT"}},
        {"released", {base + "\nT-1", ""}, {}},
        {"never handed anything", {}, {}},
        {"a token that would add a header", {base + "\nT-1\r\nX-Injected: 1"}, {}},
        {"an empty token", {base + "\n"}, {}},
        {"an address with a query", {base + "/?next=\nT-1"}, {}},
        {"an address with credentials", {"http://user:pw@127.0.0.1:" + port + "\nT-1"}, {}},
        {"plain http off the loopback interface", {"http://192.0.2.1:" + port + "\nT-1"}, {}},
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
    }
}

// The session ending (SIGTERM to everything of the user's) makes the watcher act at once,
// even while the application still runs; the application's own quit then finds it done and
// sends nothing more.
TEST(SessionWatch, SigtermMakesItActAtOnce) {
    Testing::LoopbackAccountServer server;
    server.answer("POST /api/auth/logout", 204);
    auto watch = Platform::ExitWatch::start(watchProgram());
    ASSERT_TRUE(watch);
    ASSERT_TRUE(watch->hand(server.base().toStdString() + "\nT-TERM"));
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
