/*
 * Checks both sides of the exit watch. The first test writes length-prefixed frames into a socket,
 * lets a forked child run the reading side, and compares the payload it ends up holding with the
 * expected one. The second starts real programs as watchers, and checks what handing over and
 * finishing report when the watcher is killed, has ended by itself, or could not be started.
 */
#include "Platform/ExitWatch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Puts a four-byte length, lowest byte first, before the payload: size 10 becomes 0a 00 00 00. The
// size is given apart from the payload so that a case can announce more bytes than follow.
std::string frame(const std::string& payload, std::uint32_t size) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((size >> (8 * i)) & 0xff);
    return bytes + payload;
}
std::string frame(const std::string& payload) { return frame(payload, static_cast<std::uint32_t>(payload.size())); }

// What the watcher side makes of `bytes` written in the given pieces, then the writer's
// end closed. Read in a child process: the reading takes SIGTERM for itself.
std::string heldAfter(const std::vector<std::string>& pieces) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return "no socket";
    int results[2];
    if (::pipe(results) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::close(results[0]);
        // The brackets tell an empty payload, "<>", from a child that died without reporting,
        // which leaves an empty string.
        const std::string held = "<" + Platform::awaitWatchedEnd(ends[1]) + ">";
        [[maybe_unused]] const auto written = ::write(results[1], held.data(), held.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    ::close(results[1]);
    for (const std::string& piece : pieces) {
        // MSG_NOSIGNAL keeps a reader that has already stopped from ending the test with SIGPIPE.
        [[maybe_unused]] const auto sent = ::send(ends[0], piece.data(), piece.size(), MSG_NOSIGNAL);
        ::usleep(2000);
    }
    ::close(ends[0]);
    std::string held;
    char buffer[256];
    // This loop ends only when no write end of the pipe is left open, so the parent closed its own
    // copy above.
    ssize_t got;
    while ((got = ::read(results[0], buffer, sizeof buffer)) > 0) held.append(buffer, static_cast<std::size_t>(got));
    ::close(results[0]);
    ::waitpid(child, nullptr, 0);
    return held;
}

TEST(ExitWatch, TheWatcherActsOnTheLastCompletePayload) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string held;
    };
    // Only a whole frame replaces the held payload: "lost" announces 10 bytes but brings 4, so
    // "kept" stays. An empty frame clears it, and after a length of 1 << 30 even the well-formed
    // "after" is ignored.
    const Case cases[] = {
        {"nothing handed", {}, "<>"},
        {"the last of several", {frame("first"), frame("second\nline")}, "<second\nline>"},
        {"split across writes", {frame("whole").substr(0, 2), frame("whole").substr(2)}, "<whole>"},
        {"released", {frame("held"), frame("")}, "<>"},
        {"cut off by the end", {frame("kept"), frame("lost", 10)}, "<kept>"},
        {"a length no sender writes", {frame("kept"), frame("", 1u << 30), frame("after")}, "<kept>"},
        {"binary bytes", {frame(std::string("a\0b", 3))}, std::string("<a\0b>", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldAfter(c.pieces), c.held);
    }
}

TEST(ExitWatch, ATooLargePayloadIsRefusedAndAKilledWatcherActedForNobody) {
    // cat reads its standard input (the socket) until the end, like a watcher.
    auto watch = Platform::ExitWatch::start("/bin/cat");
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->hand(std::string(Platform::ExitWatch::maximumPayload + 1, 'x')));
    EXPECT_TRUE(watch->hand("held"));
    ASSERT_EQ(::kill(watch->pid(), SIGKILL), 0);
    ::usleep(200000);
    // One hand after the kill may succeed; the test fails only if both do.
    EXPECT_FALSE(watch->hand("late") && watch->hand("later")) << "a watcher that is gone takes nothing";
    EXPECT_FALSE(watch->finish(std::chrono::milliseconds(100))) << "killed: it acted for nobody";

    // One that ends on its own ran to its end.
    auto done = Platform::ExitWatch::start("/bin/true");
    ASSERT_TRUE(done);
    ::usleep(200000);
    EXPECT_TRUE(done->finish(std::chrono::milliseconds(100)));
    EXPECT_FALSE(Platform::ExitWatch::start("/nonexistent/watcher"));
}

}  // namespace
