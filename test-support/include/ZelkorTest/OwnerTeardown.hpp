#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <latch>
#include <new>
#include <thread>

#include "ZelkorTest/QueueExecutor.hpp"

namespace ZelkorTest {

/// Holds a worker inside an engine's work (a fake measurer, lister or trash calls
/// block()) until the test lets it go, so the engine and its owner can be destroyed
/// while the work is still running. Only the first call blocks.
class BusyWorker {
public:
    void block() {
        if (m_taken.exchange(true)) return;
        m_busy.count_down();
        m_release.wait();
    }
    void waitUntilBusy() { m_busy.wait(); }
    void release() { m_release.count_down(); }

private:
    std::atomic<bool> m_taken{false};
    std::latch m_busy{1};
    std::latch m_release{1};
};

/// Runs `destroy` (an engine's destruction) on a thread of its own while `busy` holds
/// one of the engine's works, then lets the work go. True when the destruction waited
/// for it: it had not returned while the work was held, and returned once it ended.
/// A destruction that does not wait may be missed on a slow machine, one that waits is
/// never taken for one that does not.
inline bool destructionWaitsFor(BusyWorker& busy, const std::function<void()>& destroy) {
    busy.waitUntilBusy();
    std::atomic<bool> returned{false};
    std::thread destroyer([&] {
        destroy();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool early = returned.load();
    busy.release();
    destroyer.join();
    return !early && returned.load();
}

/// An owner executor the test destroys while workers may still run. Its storage is
/// wiped once it is destroyed, so a late post through a stale reference fails at once
/// (a null virtual table) instead of by chance.
class DisposableOwner {
public:
    DisposableOwner() { new (m_storage) QueueExecutor(); }
    ~DisposableOwner() { destroy(); }
    DisposableOwner(const DisposableOwner&) = delete;
    DisposableOwner& operator=(const DisposableOwner&) = delete;

    QueueExecutor& operator*() { return *std::launder(reinterpret_cast<QueueExecutor*>(m_storage)); }
    QueueExecutor* operator->() { return &**this; }

    void destroy() {
        if (!m_alive) return;
        (**this).~QueueExecutor();
        std::memset(m_storage, 0, sizeof m_storage);
        m_alive = false;
    }

private:
    alignas(QueueExecutor) std::byte m_storage[sizeof(QueueExecutor)];
    bool m_alive = true;
};

}  // namespace ZelkorTest
