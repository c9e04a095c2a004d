// The worker-to-owner hand-off: results reach the owner only while its engine lives,
// no work of the engine outlives it, and once the gate is closed nothing touches the
// owner executor again, even from a worker that was busy or posting at that moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <thread>

#include "BaseKit/OwnerHandoff.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"
#include "ZelkorTest/QueueExecutor.hpp"

namespace {

using BaseKit::OwnerHandoff;
using ZelkorTest::QueueExecutor;

TEST(OwnerHandoff, WorkRunsOnTheWorkersAndItsResultOnTheOwner) {
    QueueExecutor owner, workers;
    OwnerHandoff handoff(owner, workers);
    std::optional<int> got;
    bool voidDone = false;
    handoff.offload([] { return 42; }, [&](int value) { got = value; });
    handoff.offload([] {}, [&] { voidDone = true; });
    EXPECT_EQ(owner.pending(), 0u);

    ASSERT_TRUE(workers.runOne());
    ASSERT_TRUE(workers.runOne());
    EXPECT_FALSE(got);
    EXPECT_EQ(owner.pending(), 2u);

    ZelkorTest::drain(owner, workers);
    EXPECT_EQ(got, 42);
    EXPECT_TRUE(voidDone);
}

TEST(OwnerHandoff, AClosedGateDropsLateResults) {
    // Closed (or destroyed) before a worker took the work: it never runs, nothing is
    // posted and what `done` held is let go.
    {
        QueueExecutor owner, workers;
        auto handoff = std::make_unique<OwnerHandoff>(owner, workers);
        auto held = std::make_shared<int>(0);
        bool worked = false, done = false;
        handoff->offload([&] { worked = true; }, [&, held] { done = true; });
        handoff.reset();
        ASSERT_TRUE(workers.runOne());
        EXPECT_FALSE(worked);
        EXPECT_EQ(owner.pending(), 0u);
        EXPECT_EQ(held.use_count(), 1);
        EXPECT_FALSE(done);
    }
    // Closed after the result was posted but before the owner ran it.
    {
        QueueExecutor owner, workers;
        OwnerHandoff handoff(owner, workers);
        bool done = false;
        handoff.offload([] { return 1; }, [&](int) { done = true; });
        ASSERT_TRUE(workers.runOne());
        handoff.close();
        EXPECT_FALSE(handoff.isOpen());
        ASSERT_TRUE(owner.runOne());
        EXPECT_FALSE(done);
    }
}

TEST(OwnerHandoff, DestructionWaitsForTheWorkRunningAndNoneRunsAfter) {
    // The work reaches what the engine was given (here the test's own counters): the
    // engine's destruction returns only once that work ended, the result goes nowhere,
    // and work still queued never starts.
    ZelkorTest::DisposableOwner owner;
    QueueExecutor workers;
    ZelkorTest::BusyWorker busy;
    auto handoff = std::make_unique<OwnerHandoff>(*owner, workers);
    std::atomic<int> started{0}, ended{0};
    bool done = false;
    for (int i = 0; i < 2; ++i)
        handoff->offload(
            [&] {
                ++started;
                busy.block();
                ++ended;
                return 7;
            },
            [&](int) { done = true; });
    std::thread worker([&] { workers.runOne(); });
    int endedAtReturn = -1;
    EXPECT_TRUE(ZelkorTest::destructionWaitsFor(busy, [&] {
        handoff.reset();
        endedAtReturn = ended.load();
    }));
    EXPECT_EQ(endedAtReturn, 1);
    owner.destroy();
    worker.join();
    ASSERT_TRUE(workers.runOne());
    EXPECT_EQ(started.load(), 1);
    EXPECT_FALSE(done);
}

/// An owner that is going: it refuses every task and lets it go on the posting thread,
/// as the application's gate does once its model is being destroyed.
class RefusingOwner final : public BaseKit::Executor {
  public:
    void post(Task) override {}
};

TEST(OwnerHandoff, WorkThatLetsItsEngineGoDoesNotWaitForItself) {
    // The engine's last owner is let go on a worker, inside the engine's own work: by
    // the work itself, or with the `done` an owner refused. The engine is destroyed
    // there, and closing it must not wait for the very work it runs in.
    for (const bool byDone : {false, true}) {
        RefusingOwner owner;
        BaseKit::WorkerPool workers(2);
        auto handoff = std::make_shared<OwnerHandoff>(owner, workers);
        const std::weak_ptr<OwnerHandoff> watch = handoff;
        std::latch dropped{1};
        if (byDone) {
            handoff->offload([&dropped] { dropped.wait(); }, [last = handoff] {});
        } else {
            handoff->offload(
                [last = handoff, &dropped]() mutable {
                    dropped.wait();
                    last.reset();
                },
                [] {});
        }
        handoff.reset();
        dropped.count_down();
        for (int i = 0; i < 3000 && !watch.expired(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(watch.expired()) << (byDone ? "by done" : "by the work");
    }
}

/// Counts the posts that arrive after the test saw close() return.
class WatchedOwner final : public BaseKit::Executor {
  public:
    void post(Task) override {
        if (closed.load()) late.fetch_add(1);
    }
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
};

TEST(OwnerHandoff, NoPostSlipsPastClose) {
    // Workers finish while the owner closes: a post that checked the gate before the
    // close but posted after it would reach an owner that may already be gone.
    for (int round = 0; round < 200; ++round) {
        WatchedOwner owner;
        {
            BaseKit::WorkerPool workers(4);
            OwnerHandoff handoff(owner, workers);
            for (int i = 0; i < 16; ++i) handoff.offload([] { return 0; }, [](int) {});
            std::this_thread::yield();
            handoff.close();
            owner.closed = true;
        }
        ASSERT_EQ(owner.late.load(), 0) << "round " << round;
    }
}

}  // namespace
