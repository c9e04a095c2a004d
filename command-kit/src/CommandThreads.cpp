#include "CommandThreads.hpp"

#include <chrono>
#include <system_error>
#include <thread>

namespace CommandKit {

namespace {

// Far above what the application runs at once; it only stops a runaway caller from
// starting threads without end.
constexpr std::size_t processMaximum = 64;
constexpr double processIdleSeconds = 30.0;

}  // namespace

CommandThreads& CommandThreads::shared() {
    // Leaked on purpose: detached threads may still use it during static destruction.
    static CommandThreads* threads = new CommandThreads(processMaximum, processIdleSeconds);
    return *threads;
}

CommandThreads::CommandThreads(std::size_t maximumThreads, double idleSeconds)
    : m_maximum(maximumThreads == 0 ? 1 : maximumThreads), m_idleSeconds(idleSeconds) {}

bool CommandThreads::post(Task task) {
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(task));
    // Every queued task beyond the waiting threads needs a new thread.
    if (m_queue.size() <= m_waiting) {
        m_wake.notify_one();
        return true;
    }
    if (m_threads >= m_maximum) return true;
    ++m_threads;
    try {
        std::thread([this] { loop(); }).detach();
    } catch (const std::system_error&) {
        --m_threads;
        if (m_threads == 0) {
            m_queue.pop_back();
            return false;
        }
        // The threads that run will take it in turn.
    }
    return true;
}

std::size_t CommandThreads::threadCount() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

void CommandThreads::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_queue.empty()) {
            ++m_waiting;
            const auto status =
                m_wake.wait_for(lock, std::chrono::duration<double>(m_idleSeconds));
            --m_waiting;
            if (status == std::cv_status::timeout && m_queue.empty()) {
                --m_threads;
                return;
            }
        }
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // whatever the task captured is released off the lock
        lock.lock();
    }
}

}  // namespace CommandKit
