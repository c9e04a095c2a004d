#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "OrphanReaper.hpp"
#include "ZelkorTest/HangBound.hpp"

extern char** environ;

namespace CommandKit {
namespace {

pid_t spawnShortSleep() {
    char program[] = "/bin/sleep";
    char duration[] = "0.2";
    char* argv[] = {program, duration, nullptr};
    pid_t pid = -1;
    return ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

bool reapedWithin(pid_t pid, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT: only look, so the test never reaps in the reaper's place.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD) {
            return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A run that gives up hands over a child that is still running; it must not stay a
// zombie once it ends, whether the kernel offered a pidfd for it or not.
TEST(CommandKitOrphanReaper, ReapsAbandonedChildrenOnceTheyEnd) {
    const pid_t withPidfd = spawnShortSleep();
    const pid_t withoutPidfd = spawnShortSleep();
    ASSERT_GT(withPidfd, 0);
    ASSERT_GT(withoutPidfd, 0);
    const long pidfd = ::syscall(SYS_pidfd_open, withPidfd, 0);
    OrphanReaper::shared().adopt(withPidfd, UniqueFd(static_cast<int>(pidfd)));
    OrphanReaper::shared().adopt(withoutPidfd, UniqueFd());

    // Generous bounds: only a reaper that never reaps reaches them.
    EXPECT_TRUE(reapedWithin(withPidfd, std::chrono::seconds(60)));
    EXPECT_TRUE(reapedWithin(withoutPidfd, std::chrono::seconds(60)));
    const auto until = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (OrphanReaper::shared().pending() != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(OrphanReaper::shared().pending(), 0u);
}

}  // namespace
}  // namespace CommandKit
