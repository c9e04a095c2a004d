/*
 * Checks a handle that keeps naming one process even after its pid is free again, and the reading
 * of a process's thread count. The handle is followed through a forked child's life, from running
 * to killed to reaped, and then through a move. Thread counts come from this process and from
 * status files written into a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "Platform/PinnedProcess.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace std::chrono_literals;

TEST(PinnedProcessTest, SignalsReachThePinnedProcessUntilItIsGone) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;) ::pause();
    }
    Platform::PinnedProcess pinned(child);
    ASSERT_TRUE(pinned.valid()) << pinned.openError();
    EXPECT_TRUE(pinned.alive());
    // A zero wait only asks: the child is still paused, so the answer is no at once.
    EXPECT_FALSE(pinned.waitForExit(0ms));
    EXPECT_EQ(pinned.sendSignal(SIGKILL), 0);
    // Not reaped yet: a zombie already counts as exited.
    EXPECT_TRUE(pinned.waitForExit(ZelkorTest::hangBound));
    ::waitpid(child, nullptr, 0);
    // Reaped: the pid may be handed out again, the handle still names the old process.
    EXPECT_FALSE(pinned.alive());
    EXPECT_EQ(pinned.sendSignal(SIGKILL), ESRCH);

    Platform::PinnedProcess moved = std::move(pinned);
    // Moving hands the handle over, leaving the source without one.
    EXPECT_FALSE(pinned.valid());
    EXPECT_TRUE(moved.valid());
}

TEST(PinnedProcessTest, NoProcessNoHandle) {
    // This number, 1073741808, lies above the highest pid Linux hands out (4194304), so no process
    // can have it.
    const Platform::PinnedProcess missing(0x3ffffff0);
    EXPECT_FALSE(missing.valid());
    EXPECT_EQ(missing.openError(), ESRCH);
    EXPECT_FALSE(missing.alive());
    // Without a handle the error is EBADF, not the ESRCH given for a process that has gone.
    EXPECT_EQ(missing.sendSignal(0), EBADF);
    EXPECT_FALSE(Platform::PinnedProcess::adopt(-1).valid());
}

TEST(PinnedProcessTest, ThreadCountIsReadOrAbsent) {
    std::promise<void> counted;
    // The extra thread blocks until the promise is fulfilled, so it surely exists while the
    // threads are counted.
    std::thread extra([done = counted.get_future()] { done.wait(); });
    const auto count = Platform::readThreadCount(::getpid());
    counted.set_value();
    extra.join();
    ASSERT_TRUE(count);
    EXPECT_GE(*count, 2);
    EXPECT_EQ(Platform::readThreadCount(0x3ffffff0), std::nullopt);
    EXPECT_EQ(Platform::readThreadCount(0), std::nullopt);

    PlatformTest::TempDir dir;
    const Platform::SystemRoots roots{dir / "proc", dir / "sys", dir / "etc"};
    const auto status = [&](int pid, const std::string& text) {
        std::filesystem::create_directories(roots.proc / std::to_string(pid));
        std::ofstream(roots.proc / std::to_string(pid) / "status") << text;
    };
    status(10, "Name:\tx\nThreads:\t12\nSigQ:\t0/1\n");
    // A count of 0 is treated as unreadable, since a live process has at least one thread.
    status(11, "Name:\tx\nThreads:\t0\n");
    status(12, "Name:\tThreads: 5\n");
    EXPECT_EQ(Platform::readThreadCount(10, roots), 12);
    EXPECT_EQ(Platform::readThreadCount(11, roots), std::nullopt);
    EXPECT_EQ(Platform::readThreadCount(12, roots), std::nullopt) << "only a line of its own counts";
}
