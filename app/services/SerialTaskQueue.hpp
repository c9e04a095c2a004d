#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "BaseKit/Executor.hpp"

namespace ZelkorPro {

/// Runs tasks one at a time, in the order they were posted, on threads of an executor
/// (the shared worker pool by default). At most one task of the queue is running or
/// waiting in the executor at any moment; tasks of other queues run alongside. Keep it
/// in a shared_ptr: a running queue holds itself alive until it is empty. Thread-safe.
class SerialTaskQueue : public std::enable_shared_from_this<SerialTaskQueue> {
  public:
    using Task = std::function<void()>;

    static std::shared_ptr<SerialTaskQueue> make(BaseKit::Executor& executor);

    /// Appends `task`; it runs after every task posted before it has finished.
    void post(Task task);

  private:
    explicit SerialTaskQueue(BaseKit::Executor& executor) : m_executor(executor) {}
    void drain();

    BaseKit::Executor& m_executor;
    std::mutex m_mutex;
    std::deque<Task> m_tasks;
    bool m_scheduled = false;
};

}  // namespace ZelkorPro
