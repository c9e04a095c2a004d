#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Executor.hpp"

namespace Platform {

/// A fixed set of worker threads taking tasks in FIFO order. Heavy work of the
/// whole process goes through `WorkerPool::shared()`; destroying a private pool
/// finishes the tasks already queued, then joins its threads.
class WorkerPool final : public Executor {
public:
    /// `threads` of 0 means one per online CPU (at least 2).
    explicit WorkerPool(std::size_t threads = 0);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The process-wide pool, created on first use and never destroyed.
    static WorkerPool& shared();

    void post(Task task) override;
    std::size_t threadCount() const { return m_threads.size(); }

private:
    void workerLoop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace Platform
