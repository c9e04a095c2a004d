// Children of its own report through pipes; /proc/sys/kernel/pid_max bounds pid reuse.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "Platform/ProcessRecord.hpp"
#include "MonitorKit/ProcessAncestrySampler.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace MonitorKit;

namespace {

std::int32_t recordedParent(pid_t pid) {
    const auto record = Platform::readProcessRecord(pid);
    return record ? record->stat.ppid : -1;
}

bool waitForParentChange(pid_t pid, pid_t oldParent) {
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto parent = recordedParent(pid);
        if (parent > 0 && parent != oldParent) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

/// In a forked child only async-signal-safe calls are allowed.
[[noreturn]] void idle() {
    for (;;) ::pause();
}

/// Starts middle (which leads a new session) and its child, the grandchild; both
/// idle. Returns {middle, grandchild} as written by the middle process.
std::array<pid_t, 2> startMiddleAndGrandchild() {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, -1};
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(fds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) idle();
        const std::array<pid_t, 2> both{::getpid(), grandchild};
        [[maybe_unused]] auto written = ::write(fds[1], both.data(), sizeof both);
        idle();
    }
    ::close(fds[1]);
    std::array<pid_t, 2> both{-1, -1};
    if (middle < 0 || ::read(fds[0], both.data(), sizeof both) != static_cast<ssize_t>(sizeof both))
        both = {-1, -1};
    ::close(fds[0]);
    return both;
}

std::vector<std::int32_t> pids(const ProcessChain& chain) {
    std::vector<std::int32_t> result;
    for (const auto& node : chain.chain) result.push_back(node.pid);
    return result;
}

}  // namespace

TEST(ProcessAncestryLiveTest, KnownProcesses) {
    ProcessAncestrySampler sampler;
    ASSERT_TRUE(ProcessAncestrySampler::isAvailable());
    const auto self = sampler.chain(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->target()->pid, ::getpid());
    EXPECT_EQ(self->target()->uid, ::getuid());
    EXPECT_EQ(self->chain.front().ppid, 0);  // ends at init or at the edge of the pid namespace

    const auto init = sampler.chain(1);
    ASSERT_TRUE(init);
    ASSERT_EQ(init->chain.size(), 1u);
    EXPECT_EQ(init->chain[0].ppid, 0);
    EXPECT_FALSE(init->chain[0].parentExited);

    int pidMax = 4'194'304;
    std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
    EXPECT_FALSE(sampler.chain(pidMax));  // pids stay below pid_max
    EXPECT_FALSE(ProcessAncestry::exists(pidMax));
    EXPECT_TRUE(ProcessAncestry::exists(1));
}

// The grandchild of a killed middle process is adopted by init or by the nearest
// child subreaper among its ancestors; either way it is outside the session it
// was started in, so the chain runs through the adopter and marks the grandchild.
TEST(ProcessAncestryLiveTest, GrandchildOfAKilledMiddleIsMarked) {
    const auto [middle, grandchild] = startMiddleAndGrandchild();
    ASSERT_GT(middle, 0);
    ASSERT_GT(grandchild, 0);
    ProcessAncestrySampler sampler;

    const auto before = sampler.chain(grandchild);
    ASSERT_TRUE(before);
    const auto beforePids = pids(*before);
    ASSERT_GE(beforePids.size(), 3u);
    EXPECT_EQ((std::vector<std::int32_t>(beforePids.end() - 3, beforePids.end())),
              (std::vector<std::int32_t>{::getpid(), middle, grandchild}));
    for (auto it = before->chain.end() - 3; it != before->chain.end(); ++it) EXPECT_FALSE(it->parentExited);
    std::vector<std::int32_t> children;
    for (const auto& f : sampler.children(middle)) children.push_back(f.pid);
    EXPECT_EQ(children, std::vector<std::int32_t>{grandchild});

    ::kill(middle, SIGKILL);
    ::waitpid(middle, nullptr, 0);
    ASSERT_TRUE(waitForParentChange(grandchild, middle));
    const auto adopter = recordedParent(grandchild);
    std::cout << "grandchild " << grandchild << " adopted by pid " << adopter << "\n";

    const auto after = sampler.chain(grandchild);
    ::kill(grandchild, SIGKILL);
    ASSERT_TRUE(after);
    ASSERT_GE(after->chain.size(), 2u);
    EXPECT_EQ(after->chain[after->chain.size() - 2].pid, adopter);
    EXPECT_TRUE(after->target()->parentExited);
    EXPECT_TRUE(after->hasExitedParent());
    for (auto pid : pids(*after)) EXPECT_NE(pid, middle);
}

// With this test's own helper as child subreaper the adopter is known in advance.
TEST(ProcessAncestryLiveTest, GrandchildAdoptedBySubreaper) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t reaper = ::fork();
    ASSERT_GE(reaper, 0);
    if (reaper == 0) {
        ::close(fds[0]);
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ::_exit(3);
        // The reaper forwards the two pids, then reaps whatever it adopts.
        const auto both = startMiddleAndGrandchild();
        [[maybe_unused]] auto written = ::write(fds[1], both.data(), sizeof both);
        ::close(fds[1]);
        for (;;) {
            if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) ::pause();
        }
    }
    ::close(fds[1]);
    std::array<pid_t, 2> both{-1, -1};
    const auto got = ::read(fds[0], both.data(), sizeof both);
    ::close(fds[0]);
    const auto cleanup = [&] {
        if (both[1] > 0) ::kill(both[1], SIGKILL);
        ::kill(reaper, SIGKILL);
        ::waitpid(reaper, nullptr, 0);
    };
    if (got != static_cast<ssize_t>(sizeof both) || both[0] <= 0) {
        cleanup();
        GTEST_SKIP() << "the kernel refused PR_SET_CHILD_SUBREAPER";
    }
    const auto [middle, grandchild] = both;

    ::kill(middle, SIGKILL);
    const bool adopted = waitForParentChange(grandchild, middle);
    const auto chain = ProcessAncestrySampler().chain(grandchild);
    cleanup();
    ASSERT_TRUE(adopted);
    ASSERT_TRUE(chain);
    const auto chainPids = pids(*chain);
    ASSERT_GE(chainPids.size(), 3u);
    EXPECT_EQ((std::vector<std::int32_t>(chainPids.end() - 3, chainPids.end())),
              (std::vector<std::int32_t>{::getpid(), reaper, grandchild}));
    EXPECT_TRUE(chain->target()->parentExited);
    EXPECT_FALSE(chain->chain[chain->chain.size() - 2].parentExited);
}
