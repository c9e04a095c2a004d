#include "DiskAnalyzerKit/ConcurrentPerform.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

class Pool {
public:
    Pool() {
        const unsigned machine = std::thread::hardware_concurrency();
        const std::size_t width = std::clamp<std::size_t>(machine == 0 ? 2 : machine, 2, 16);
        for (std::size_t i = 0; i < width; ++i) m_threads.emplace_back([this] { workerLoop(); });
    }
    // Never destroyed: worker threads may still be parked at exit.
    ~Pool() = delete;

    std::size_t width() const { return m_threads.size(); }

    void perform(std::size_t iterations, const std::function<void(std::size_t)>& body) {
        if (iterations == 0) return;
        if (iterations == 1) {
            body(0);
            return;
        }
        auto job = std::make_shared<Job>();
        job->count = iterations;
        job->body = &body;
        const std::size_t helpers = std::min(iterations - 1, m_threads.size());
        {
            std::lock_guard lock(m_mutex);
            for (std::size_t i = 0; i < helpers; ++i) m_queue.push_back(job);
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

private:
    std::shared_ptr<Job> tryPop() {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return nullptr;
        std::shared_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        return job;
    }

    void workerLoop() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job->runIterations();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_threads;
};

Pool& pool() {
    static Pool* instance = new Pool();
    return *instance;
}

}  // namespace

void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body) {
    pool().perform(iterations, body);
}

std::size_t concurrentWidth() { return pool().width(); }

}  // namespace DiskAnalyzerKit
