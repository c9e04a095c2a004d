#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "Platform/RunQueueWait.hpp"

using Platform::runQueueTimesBetween;
using Platform::ThreadRunTimes;
using Platform::threadRunTimesOfSchedstatLine;

TEST(RunQueueWait, ReadsTheFirstTwoFieldsAndRefusesAnythingElse) {
    const auto good = threadRunTimesOfSchedstatLine("161330 91868 2\n");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->ranNs, 161330u);
    EXPECT_EQ(good->waitedNs, 91868u);
    for (const char* bad : {"", "161330", "161330 \n", "a 1 2", "12 -3 4", "12 3x 4"})
        EXPECT_FALSE(threadRunTimesOfSchedstatLine(bad)) << bad;
}

// Over the threads alive at the end: one that ended is left out, one new since the
// first reading counts from zero, and so does one whose id the kernel gave again.
TEST(RunQueueWait, TheTimesCountTheThreadsOfTheSecondReading) {
    const std::map<int, ThreadRunTimes> before{{1, {100, 0}}, {2, {50, 50}}, {4, {900, 900}}};
    const std::map<int, ThreadRunTimes> after{{1, {300, 100}}, {3, {100, 100}}, {4, {100, 0}}};
    const auto times = runQueueTimesBetween(before, after);
    EXPECT_DOUBLE_EQ(times.ranSeconds, (200 + 100 + 100) / 1e9);
    EXPECT_DOUBLE_EQ(times.waitedSeconds, (100 + 100 + 0) / 1e9);
    EXPECT_EQ(runQueueTimesBetween(after, after).ranSeconds, 0);
    EXPECT_EQ(runQueueTimesBetween(after, after).waitedSeconds, 0);
}

// Two busy threads held to one processor each wait while the other runs: about half of
// their runnable time (more on a busy machine, never much less).
TEST(RunQueueWait, TwoBusyThreadsOnOneProcessorWaitForEachOther) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed)) ++processor;
    std::atomic<int> pinned{0}, done{0};
    std::atomic<bool> go{false}, release{false};
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const auto spin = [&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        ++pinned;
        go.wait(false);
        // 300 ms of processor time each, however long the machine makes that take.
        const double end = threadSeconds() + 0.3;
        while (threadSeconds() < end) {
        }
        ++done;
        release.wait(false);
    };
    std::thread first(spin), second(spin);
    while (pinned.load() < 2) std::this_thread::yield();
    const auto before = Platform::readOwnThreadRunTimes();
    go = true;
    go.notify_all();
    while (done.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto after = Platform::readOwnThreadRunTimes();
    release = true;
    release.notify_all();
    first.join();
    second.join();
    ASSERT_TRUE(before && after) << "no scheduler statistics for this process's threads";
    const auto times = runQueueTimesBetween(*before, *after);
    EXPECT_GE(times.ranSeconds, 0.6);
    EXPECT_GT(times.waitedSeconds / (times.ranSeconds + times.waitedSeconds), 0.3);
}
