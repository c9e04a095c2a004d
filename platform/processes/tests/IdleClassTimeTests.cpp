#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <string>
#include <thread>

#include "Platform/IdleClassTime.hpp"

using Platform::idleClassTicksOfStatLine;

namespace {

// A task's stat line with the given nice (field 19), policy (41), user and system ticks.
std::string statLine(int nice, int policy, int user = 30, int system = 12, std::string comm = "stress-ng") {
    std::string line = "4242 (" + comm + ")";
    for (int field = 3; field <= 52; ++field) {
        if (field == 3)
            line += " R";
        else if (field == 14)
            line += " " + std::to_string(user);
        else if (field == 15)
            line += " " + std::to_string(system);
        else if (field == 19)
            line += " " + std::to_string(nice);
        else if (field == 41)
            line += " " + std::to_string(policy);
        else
            line += " 0";
    }
    return line + "\n";
}

}  // namespace

TEST(IdleClassTime, OnlyIdleClassTasksTheUserCounterHoldsAreCounted) {
    struct Case {
        std::string line;
        std::optional<std::uint64_t> ticks;
        const char* what;
    };
    const Case cases[] = {
        {statLine(0, 5), 42, "idle class at nice 0: booked as user time"},
        {statLine(-5, 5, 1, 2), 3, "idle class below nice 0"},
        {statLine(0, 5, 7, 0, "a) 5 (b"), 7, "a name with a parenthesis and blanks"},
        {statLine(19, 5), std::nullopt, "niced: already under the nice counter"},
        {statLine(0, 0), std::nullopt, "normal class"},
        {statLine(0, 3), std::nullopt, "batch class competes as normal"},
        {statLine(0, 1), std::nullopt, "real-time"},
        {"4242 (x) R 1 2 3", std::nullopt, "truncated before the policy"},
        {"no parentheses 1 2 3", std::nullopt, "malformed"},
    };
    for (const Case& c : cases) EXPECT_EQ(idleClassTicksOfStatLine(c.line), c.ticks) << c.what;
}

// A busy idle-class child shows in the machine's idle-class time about as much as it ran.
TEST(IdleClassTime, ABusyIdleClassProcessShowsInTheLiveSum) {
    const auto before = Platform::readIdleClassSeconds();
    ASSERT_TRUE(before);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The time is spent at the normal policy first and the task then joins the idle
        // class: an idle-class task gets no processor at all while every one is busy with
        // other work, and the sum counts a task's whole time by the class it is in now.
        timespec used{};
        do {
            [[maybe_unused]] volatile unsigned long sink = 0;
            for (unsigned long spin = 0; spin < 1'000'000; ++spin) sink = spin;
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        } while (used.tv_sec == 0 && used.tv_nsec < 300'000'000);
        // The kernel counts a niced task's time as nice time, which the sum leaves out; a
        // suite run under nice hands its nice value down to this child.
        if (::getpriority(PRIO_PROCESS, 0) > 0 && ::setpriority(PRIO_PROCESS, 0, 0) != 0) {
            const char niced = 2;
            ::_exit(::write(ready[1], &niced, 1) == 1 ? 0 : 5);
        }
        sched_param none{};
        if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0) ::_exit(3);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool joined = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (joined && byte == 2) {
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "this test runs niced and may not lower a child's nice value, so the child's time "
                        "counts as nice time, not in the idle-class sum";
    }
    const auto during = Platform::readIdleClassSeconds();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(joined) << "the child could not join the idle class";
    ASSERT_TRUE(during);
    // The child's 0.3 s, in clock ticks; other idle-class tasks may come and go meanwhile.
    EXPECT_GT(*during - *before, 0.2);
    EXPECT_FALSE(Platform::readIdleClassSeconds(Platform::SystemRoots{"/nonexistent-zelkor-proc"}));
}
