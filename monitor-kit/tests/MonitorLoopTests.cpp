#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <thread>

#include "BaseKit/ManualExecutor.hpp"
#include "MonitorKit/MonitorLoop.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/SystemMonitor.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
namespace {
bool leakCheckAtExit = true;
}
// The leak checker stops the world from a thread of its own at exit, which the child of
// the thread-refusing test cannot create.
extern "C" int __lsan_is_turned_off() { return leakCheckAtExit ? 0 : 1; }
#endif

namespace {

// From here on every clone() and clone3() of this process fails with EAGAIN, the
// answer of a process that has reached its thread limit.
bool refuseNewThreads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Both monitors and the loop under them, in a process that cannot create threads:
// no exception, and nothing claims to run. Exit code 0 when all held.
int startWithoutThreads() {
#if defined(__SANITIZE_ADDRESS__)
    leakCheckAtExit = false;
#endif
    if (!refuseNewThreads()) return 2;
    try {
        BaseKit::ManualExecutor owner;
        MonitorLoop loop;
        if (loop.start([] { return std::optional<MonitorLoop::Duration>(1s); }) || loop.isRunning()) return 3;
        SensorMonitor sensors(1s, 15, owner);
        sensors.start();
        if (sensors.isRunning()) return 4;
        SystemMonitor system(1s, owner);
        system.start();
        if (system.isRunning()) return 5;
        system.setSnapshotInterval(2s);  // a restart while stopped stays stopped
        if (system.isRunning()) return 6;
        // Driven by another loop a monitor runs without a thread, until handed back its own.
        SensorMonitor driven(1s, 15, owner);
        driven.setDriven(true);
        driven.start();
        if (!driven.isRunning()) return 8;
        driven.setDriven(false);
        if (driven.isRunning()) return 9;
    } catch (...) {
        return 7;
    }
    return 0;
}

}  // namespace

TEST(MonitorLoopTest, TicksAtOnceThenAfterEachPauseAndEndsWhenTheTickSaysSo) {
    std::atomic<int> ticks{0};
    // When each tick began and ended, on the loop's own thread: what lies between the end
    // of one tick and the start of the next is the loop's pause alone, however slow the
    // machine, so it can only come out longer than asked, never shorter.
    std::array<std::chrono::steady_clock::time_point, 3> began{};
    std::array<std::chrono::steady_clock::time_point, 3> ended{};
    MonitorLoop loop;
    ASSERT_TRUE(loop.start([&]() -> std::optional<MonitorLoop::Duration> {
        const int tick = ticks.load();
        if (tick < 3) began[static_cast<std::size_t>(tick)] = std::chrono::steady_clock::now();
        // A zero pause is stretched to the minimum.
        std::optional<MonitorLoop::Duration> pause = tick + 1 < 3 ? std::optional<MonitorLoop::Duration>(0ns) : std::nullopt;
        if (tick < 3) ended[static_cast<std::size_t>(tick)] = std::chrono::steady_clock::now();
        ++ticks;
        return pause;
    }));
    EXPECT_FALSE(loop.start([] { return std::optional<MonitorLoop::Duration>(); }));  // already running
    const auto begin = std::chrono::steady_clock::now();
    while (ticks.load() < 3 && std::chrono::steady_clock::now() - begin < 60s) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(ticks.load(), 3);
    for (std::size_t i = 1; i < 3; ++i) EXPECT_GE(began[i] - ended[i - 1], MonitorLoop::minimumPause) << "pause " << i;
    loop.stop();
    EXPECT_FALSE(loop.isRunning());
    std::this_thread::sleep_for(2 * MonitorLoop::minimumPause);
    EXPECT_EQ(ticks.load(), 3);  // the tick ended the loop
}

TEST(MonitorLoopTest, MonitorsStayStoppedWhenNoThreadCanBeCreated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(startWithoutThreads()), ::testing::ExitedWithCode(0), "");
}
