#include "BaseKit/WorkerPool.hpp"

#include <pthread.h>

#include <algorithm>

namespace BaseKit {

WorkerPool::WorkerPool(std::size_t threads, std::string name) : m_name(std::move(name)) {
    // The kernel keeps 15 bytes of a thread's name and refuses a longer one outright.
    if (m_name.size() > 15) m_name.resize(15);
    if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { workerLoop(); });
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

void WorkerPool::post(Task task) {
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
    }
}

}  // namespace BaseKit
