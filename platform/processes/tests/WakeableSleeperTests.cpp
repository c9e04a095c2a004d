#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "Platform/WakeableSleeper.hpp"

namespace {

std::chrono::nanoseconds bootTime() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// Every sleep of a loop lasts its whole duration: the expiration that ended one sleep
// must not end the next one early.
TEST(WakeableSleeperTest, SleepsInARowEachLastTheirDuration) {
    using namespace std::chrono_literals;
    Platform::WakeableSleeper sleeper;
    for (auto pause : {20ms, 20ms, 1ms, 20ms}) {
        const auto began = bootTime();
        EXPECT_TRUE(sleeper.sleepFor(pause));
        EXPECT_GE(bootTime() - began, pause);
    }
    EXPECT_TRUE(sleeper.sleepFor(0ns)) << "nothing to sleep is no wake";
}

TEST(WakeableSleeperTest, AWakeEndsTheSleepAndEveryLaterOne) {
    using namespace std::chrono_literals;
    Platform::WakeableSleeper sleeper;
    EXPECT_TRUE(sleeper.sleepFor(1ms));
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        sleeper.wake();
    });
    EXPECT_FALSE(sleeper.sleepFor(10min));
    waker.join();
    EXPECT_FALSE(sleeper.sleepFor(10min));
    EXPECT_TRUE(sleeper.isWoken());
}
