// The one way work on other threads reaches a GUI object: a task runs on the owner's
// thread while the owner lives, and never once the owner is gone, whether the worker
// posts after the destruction or its post was still queued when the owner went.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

#include "GuiGate.hpp"

namespace {

using ZelkorPro::GuiGate;

class Owner : public QObject {
  public:
    int calls = 0;
};

// Closes its gate first thing in its destructor, as every owner does.
struct ClosingOwner : Owner {
    std::shared_ptr<GuiGate> gate = GuiGate::make(this);
    ~ClosingOwner() override { gate->close(); }
};

void drainEvents() {
    // Twice: a deleteLater or queued call may queue another event behind it.
    for (int i = 0; i < 2; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(GuiGate, DeliversOnTheOwnersThreadWithTheOwner) {
    Owner owner;
    auto gate = GuiGate::make(&owner);
    QThread* ranOn[2] = {};
    Owner* given = nullptr;
    std::thread worker([gate, &ranOn, &given] {
        gate->post([&ranOn] { ranOn[0] = QThread::currentThread(); });
        gate->post([&ranOn, &given](Owner& self) {
            ranOn[1] = QThread::currentThread();
            given = &self;
            ++self.calls;
        });
    });
    worker.join();
    EXPECT_EQ(owner.calls, 0) << "a post never runs inline on the worker";
    drainEvents();
    EXPECT_EQ(ranOn[0], owner.thread());
    EXPECT_EQ(ranOn[1], owner.thread());
    EXPECT_EQ(given, &owner);
    EXPECT_EQ(owner.calls, 1);
}

TEST(GuiGate, NothingRunsOnceTheOwnerIsDestroyedWhileAWorkerHoldsTheGate) {
    std::atomic<int> ran{0};
    auto* owner = new ClosingOwner;
    std::latch queuedBefore{1}, ownerGone{1};
    std::thread worker([gate = owner->gate, &ran, &queuedBefore, &ownerGone] {
        // Queued while the owner lives, still undelivered when it goes.
        gate->post([&ran](Owner& self) { ran += 1 + self.calls; });
        queuedBefore.count_down();
        ownerGone.wait();
        EXPECT_FALSE(gate->isOpen());
        gate->post([&ran] { ++ran; });
        gate->post([&ran](Owner& self) { ran += 1 + self.calls; });
    });
    queuedBefore.wait();
    delete owner;
    ownerGone.count_down();
    worker.join();
    drainEvents();
    EXPECT_EQ(ran.load(), 0);
}

TEST(GuiGate, AnOwnerThatNeverClosesItsGateStillGetsNothingOnceDestroyed) {
    std::atomic<int> ran{0};
    auto* owner = new Owner;
    std::latch ownerGone{1};
    std::thread worker([gate = GuiGate::make(owner), &ran, &ownerGone] {
        gate->post([&ran](Owner& self) { ran += 1 + self.calls; });
        ownerGone.wait();
        EXPECT_FALSE(gate->isOpen());
        gate->post([&ran](Owner& self) { ran += 1 + self.calls; });
    });
    delete owner;
    ownerGone.count_down();
    worker.join();
    drainEvents();
    EXPECT_EQ(ran.load(), 0);
}

TEST(GuiGate, AnOwnerDestroyedWhileAWorkerKeepsPostingNeverSeesALateTask) {
    std::atomic<int> ran{0};
    std::atomic<bool> afterClose{false};
    auto* owner = new ClosingOwner;
    std::latch started{1};
    std::thread worker([gate = owner->gate, &ran, &afterClose, &started] {
        started.count_down();
        // Posts until the gate is shut: close() waits for a post under way, so every
        // post that got through did so before the owner started to go.
        while (gate->isOpen()) gate->post([&ran, &afterClose](Owner&) {
            if (afterClose) ++ran;
        });
        gate->post([&ran] { ++ran; });
    });
    started.wait();
    drainEvents();
    afterClose = true;
    delete owner;
    worker.join();
    drainEvents();
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace
