#include "DiskAnalyzerKit/ConcurrentPerform.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace DiskAnalyzerKit {

namespace {

struct Job {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    // Claims iterations until none are left. The body is only touched after a
    // successful claim, so a helper that starts after the caller returned never
    // reaches the caller's (gone) function object.
    void runIterations() {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            (*body)(i);
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    }
};

// How long a helper waits for more work before it ends. A helper costs its stack and
// thread block for as long as it lives, and a walk is over in seconds, while the process
// (a tray app) may go on for days: helpers come back with the next walk.
std::atomic<std::int64_t> idleLifetimeMilliseconds{30'000};

class Pool {
  public:
    Pool() {
        const unsigned machine = std::thread::hardware_concurrency();
        m_width = std::clamp<std::size_t>(machine == 0 ? 2 : machine, 2, 16);
    }
    // Never destroyed: helpers may still be parked at exit.
    ~Pool() = delete;

    std::size_t width() const { return m_width; }

    void perform(std::size_t iterations, const std::function<void(std::size_t)>& body) {
        if (iterations == 0) return;
        if (iterations == 1) {
            body(0);
            return;
        }
        auto job = std::make_shared<Job>();
        job->count = iterations;
        job->body = &body;
        const std::size_t helpers = std::min(iterations - 1, m_width);
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < helpers; ++i) m_queue.push_back(job);
            // Idle helpers take what they can; the rest start now, up to the width.
            const std::size_t missing = helpers > m_idle ? helpers - m_idle : 0;
            const std::size_t wanted = std::min(m_width, m_live + missing);
            while (m_live < wanted) startHelper();
        }
        if (helpers == 1)
            m_wake.notify_one();
        else
            m_wake.notify_all();

        job->runIterations();
        while (job->done.load(std::memory_order_acquire) < iterations) {
            // Help with queued work (other levels of the same walk) instead of idling;
            // when there is none, wait for the iterations other threads are running.
            if (std::shared_ptr<Job> other = tryPop()) {
                other->runIterations();
                continue;
            }
            std::unique_lock lock(job->mutex);
            job->finished.wait(lock, [&] { return job->done.load(std::memory_order_acquire) >= iterations; });
        }
    }

    /// Makes waiting helpers look at the idle lifetime again.
    void wakeIdle() {
        { std::lock_guard lock(m_mutex); }
        m_wake.notify_all();
    }

  private:
    // With m_mutex held.
    void startHelper() {
        std::thread helper([this] { helperLoop(); });
        // Otherwise it would carry the name of whichever thread started it.
        ::pthread_setname_np(helper.native_handle(), "zp-walk");
        helper.detach();
        ++m_live;
    }

    std::shared_ptr<Job> tryPop() {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return nullptr;
        std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        return job;
    }

    void helperLoop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const auto idleSince = std::chrono::steady_clock::now();
            // The lifetime is read again on each wake, so a new one reaches helpers
            // already waiting.
            while (m_queue.empty()) {
                const auto end = idleSince + std::chrono::milliseconds(idleLifetimeMilliseconds.load());
                if (std::chrono::steady_clock::now() >= end) break;
                m_wake.wait_until(lock, end);
            }
            --m_idle;
            if (m_queue.empty()) {
                // Decided under the lock that queues work: a job queued from now on
                // starts a helper of its own.
                --m_live;
                return;
            }
            std::shared_ptr<Job> job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            job->runIterations();
            job.reset();
            lock.lock();
        }
    }

    std::size_t m_width = 2;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::size_t m_live = 0;
    std::size_t m_idle = 0;
};

Pool& pool() {
    static Pool* instance = new Pool();
    return *instance;
}

}  // namespace

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body) {
    pool().perform(iterations, body);
}

std::size_t concurrentWidth() {
    return pool().width();
}

void setConcurrentIdleLifetime(std::chrono::milliseconds lifetime) {
    idleLifetimeMilliseconds.store(std::max<std::int64_t>(1, lifetime.count()));
    pool().wakeIdle();
}

}  // namespace DiskAnalyzerKit
