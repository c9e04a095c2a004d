#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "BaseKit/Executor.hpp"

namespace BaseKit {

/// An executor that only queues: tests decide when posted tasks run, on their own
/// thread. Tasks posted while running are queued behind the current ones.
class ManualExecutor final : public Executor {
public:
    void post(Task task) override;
    /// Runs the oldest task; false when the queue was empty.
    bool runOne();
    /// Runs tasks until the queue is empty (including ones posted meanwhile); returns how many ran.
    std::size_t runAll();
    std::size_t pending() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Task> m_queue;
};

}  // namespace BaseKit
