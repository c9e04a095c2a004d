#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "BaseKit/Executor.hpp"

namespace ZelkorTest {

/// An executor that only queues; the test runs the tasks one by one, in either order,
/// so every interleaving of owner and worker steps can be reached on purpose.
class QueueExecutor final : public BaseKit::Executor {
  public:
    void post(Task task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    /// Runs the oldest queued task; false when there was none.
    bool runOne() { return run(true); }
    bool runOldest() { return run(true); }
    bool runNewest() { return run(false); }
    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    bool run(bool oldest) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return false;
            if (oldest) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            } else {
                task = std::move(m_tasks.back());
                m_tasks.pop_back();
            }
        }
        task();
        return true;
    }

    std::mutex m_mutex;
    std::deque<Task> m_tasks;
};

/// Runs worker and owner tasks, workers first, until both queues are empty.
inline void drain(QueueExecutor& owner, QueueExecutor& workers) {
    while (workers.runOne() || owner.runOne()) {
    }
}

}  // namespace ZelkorTest
