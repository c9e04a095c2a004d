#include "BaseKit/WorkerPool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace BaseKit {

namespace {

// The tasks of every pool posted and not yet ended, for settleAll. Never destroyed:
// pools end during static destruction.
struct Outstanding {
    std::atomic<std::size_t> tasks{0};
    std::mutex mutex;
    std::condition_variable none;

    void ended() {
        if (tasks.fetch_sub(1) != 1) return;
        // Under the mutex, so a settleAll between its look and its wait still hears it.
        std::lock_guard lock(mutex);
        none.notify_all();
    }
};

Outstanding& outstanding() {
    static Outstanding* o = new Outstanding;
    return *o;
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads, std::string name) : m_name(std::move(name)) {
    // The kernel keeps 15 bytes of a thread's name and refuses a longer one outright.
    if (m_name.size() > 15) m_name.resize(15);
    if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            m_threads.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            // A busy machine gives no more threads: the pool works with those it has, and
            // a pool of none cannot run what it is given.
            if (!m_threads.empty()) break;
            throw;
        }
        ::pthread_setname_np(m_threads.back().native_handle(), m_name.c_str());
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
}

WorkerPool& WorkerPool::shared() {
    // Leaked on purpose: tasks may still be running while static destructors run.
    static WorkerPool* pool = new WorkerPool(0, "zp-shared");
    return *pool;
}

bool WorkerPool::settleAll(std::chrono::milliseconds bound) {
    Outstanding& o = outstanding();
    std::unique_lock lock(o.mutex);
    return o.none.wait_for(lock, bound, [&o] { return o.tasks.load() == 0; });
}

void WorkerPool::post(Task task) {
    // Counted before it is queued, so a task posting the next one never lets the count
    // touch zero in between.
    outstanding().tasks.fetch_add(1);
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkerPool::workerLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) return;  // stopping and drained
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (task) task();
        // What the task held goes before it counts as ended.
        task = nullptr;
        outstanding().ended();
    }
}

}  // namespace BaseKit
