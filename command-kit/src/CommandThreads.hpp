#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace CommandKit {

/// The threads asynchronous runs block on. A command spends nearly all its time
/// waiting for a program, so it gets a thread of its own here rather than a slot in
/// the process's worker pool, where it would wait behind (and hold up) other work.
/// Threads are started as runs arrive, up to a bound; past the bound runs queue.
/// A thread with nothing to do for a while ends.
class CommandThreads {
public:
    using Task = std::function<void()>;

    /// The process-wide set, created on first use and never destroyed.
    static CommandThreads& shared();

    CommandThreads(std::size_t maximumThreads, double idleSeconds);
    CommandThreads(const CommandThreads&) = delete;
    CommandThreads& operator=(const CommandThreads&) = delete;

    /// Queues `task`. False, with the task dropped, only when no thread runs and
    /// none could be started: the caller must then report the failure itself.
    bool post(Task task);

    std::size_t threadCount() const;

private:
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::size_t m_threads = 0;
    std::size_t m_waiting = 0;
    const std::size_t m_maximum;
    const double m_idleSeconds;
};

}  // namespace CommandKit
