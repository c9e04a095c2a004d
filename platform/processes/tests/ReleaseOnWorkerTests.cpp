// Whoever lets go last, a value handed to the worker pool is destroyed there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Platform/ReleaseOnWorker.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

// Records the thread each destruction runs on.
struct Counted {
    std::shared_ptr<std::atomic<int>> onCaller, elsewhere;
    std::thread::id caller;
    Counted(std::shared_ptr<std::atomic<int>> a, std::shared_ptr<std::atomic<int>> b)
        : onCaller(std::move(a)), elsewhere(std::move(b)), caller(std::this_thread::get_id()) {}
    Counted(Counted&& other) noexcept = default;
    ~Counted() {
        if (!onCaller) return;  // moved from
        (std::this_thread::get_id() == caller ? *onCaller : *elsewhere)++;
    }
};

// Whoever lets go last, the value is destroyed on a worker: the shared value when its
// last reference drops here, the given value at once.
TEST(ReleaseOnWorker, TheCallerNeverRunsTheDestructor) {
    auto onCaller = std::make_shared<std::atomic<int>>(0), elsewhere = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 20; ++i) {
        auto shared = Platform::shareReleasedOnWorker(Counted(onCaller, elsewhere), i % 2 == 0);
        auto copy = shared;
        shared.reset();
        copy.reset();
        Platform::releaseOnWorker(Counted(onCaller, elsewhere));
    }
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (*elsewhere < 40 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(*elsewhere, 40);
    EXPECT_EQ(*onCaller, 0);
}

}  // namespace
