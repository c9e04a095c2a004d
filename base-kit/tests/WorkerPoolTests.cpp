// Named pools: blocking work gets threads of its own that show up by name, a one-thread
// pool keeps the order work was posted in, destroying a pool runs what was queued, and
// a program can wait for every pool to fall quiet before its statics go.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BaseKit/WorkerPool.hpp"

namespace {

std::string currentThreadName() {
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

TEST(WorkerPool, ThreadsCarryThePoolsNameCutToTheKernelsLimit) {
    struct Case {
        const char* given;
        const char* shown;
    };
    for (const Case& c : {Case{"zp-helper", "zp-helper"}, Case{"a-name-longer-than-15", "a-name-longer-t"}}) {
        BaseKit::WorkerPool pool(2, c.given);
        EXPECT_EQ(pool.name(), c.shown);
        std::promise<std::string> seen;
        pool.post([&] { seen.set_value(currentThreadName()); });
        EXPECT_EQ(seen.get_future().get(), c.shown) << c.given;
    }
}

TEST(WorkerPool, OneThreadRunsTasksInPostingOrderAndFinishesTheQueueWhenDestroyed) {
    std::vector<int> order;
    {
        BaseKit::WorkerPool serial(1, "zp-test");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The first task holds the thread so every later one is still queued at destruction.
        serial.post([released] { released.wait(); });
        for (int i = 0; i < 50; ++i) serial.post([&order, i] { order.push_back(i); });
        release.set_value();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(WorkerPool, SettlingWaitsForWorkOnEveryPoolAndWhatItPostsOrSaysItDidNot) {
    BaseKit::WorkerPool first(1, "zp-first");
    BaseKit::WorkerPool second(1, "zp-second");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> chainEnded{false};
    // The first pool's task hands on to the second only once released, and the second's
    // to the first again: at no moment between is the whole chain idle.
    first.post([&, released] {
        released.wait();
        second.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            first.post([&] { chainEnded = true; });
        });
    });
    EXPECT_FALSE(BaseKit::WorkerPool::settleAll(std::chrono::milliseconds(50)));
    EXPECT_FALSE(chainEnded);
    release.set_value();
    ASSERT_TRUE(BaseKit::WorkerPool::settleAll(std::chrono::seconds(60)));
    EXPECT_TRUE(chainEnded);
    EXPECT_TRUE(BaseKit::WorkerPool::settleAll(std::chrono::milliseconds(0)));
}

TEST(WorkerPool, TheSharedPoolIsNamed) {
    std::promise<std::string> seen;
    BaseKit::WorkerPool::shared().post([&] { seen.set_value(currentThreadName()); });
    EXPECT_EQ(seen.get_future().get(), "zp-shared");
}

}  // namespace
