#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BaseKit/Executor.hpp"

namespace BaseKit {

/// A fixed set of named worker threads taking tasks in FIFO order; with one thread,
/// tasks run one at a time in the order they were posted. Short work of the whole
/// process goes through `WorkerPool::shared()`, which has only as many threads as
/// cores: work that may wait long (a socket that may never answer, a command that
/// may hang, a run of minutes) gets a pool of its own instead, so it never starves
/// the shared one. Destroying a pool finishes the tasks already queued, then joins
/// its threads.
class WorkerPool final : public Executor {
public:
    /// `threads` of 0 means one per online CPU (at least 2). `name` (at most 15
    /// bytes, the kernel's limit) is what `ps -L` and debuggers show for each thread.
    explicit WorkerPool(std::size_t threads = 0, std::string name = "zp-pool");
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The process-wide pool, created on first use and never destroyed.
    static WorkerPool& shared();

    void post(Task task) override;

    /// Waits until no pool of the process has a task queued or running, or `bound` has
    /// passed; true when they all fell quiet. A program calls it once its owners have
    /// cancelled their work and before it returns from main: the static pools outlive
    /// main, and work still running there would meet the statics destroyed before them.
    /// Work that posts further work is waited for too. Never from a pool's own task,
    /// which would wait for itself until the bound.
    static bool settleAll(std::chrono::milliseconds bound);
    std::size_t threadCount() const { return m_threads.size(); }
    const std::string& name() const { return m_name; }

private:
    void workerLoop();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace BaseKit
