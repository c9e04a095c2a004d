/*
 * Checks, by holding tasks at a gate, that a pool bounded at two threads runs two tasks at once,
 * keeps a third waiting and drops to zero threads when idle. Outcomes reached on other threads are
 * polled for up to hangBound, so a slow machine delays a pass instead of failing it. Opening the
 * gate lets the tasks finish, and only then can the thread count fall.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "CommandThreads.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace CommandKit {
namespace {

bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(CommandKitThreads, GrowsToTheBoundQueuesPastItAndShrinksWhenIdle) {
    CommandThreads threads(2, 0.05);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(threads.post([&, gate] {
            ++started;
            gate.wait();
            ++finished;
        }));
    }
    // Two blocked tasks hold both threads; the third waits for one of them.
    ASSERT_TRUE(eventually([&] { return started == 2; }));
    // The count is already 2, so only a further wait can expose a third task starting too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(threads.threadCount(), 2u);

    release.set_value();
    EXPECT_TRUE(eventually([&] { return finished == 3; }));
    EXPECT_TRUE(eventually([&] { return threads.threadCount() == 0; }));

    // After shrinking to nothing it starts again.
    std::promise<void> ran;
    ASSERT_TRUE(threads.post([&] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(ZelkorTest::hangBound), std::future_status::ready);
    EXPECT_TRUE(eventually([&] { return threads.threadCount() == 0; }));
}

}  // namespace
}  // namespace CommandKit
