/*
 * Holds posted tasks in a queue until runOne or runAll runs them, oldest first, on the calling
 * thread.
 */
#include "BaseKit/ManualExecutor.hpp"

namespace BaseKit {

void ManualExecutor::post(Task task) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
}

bool ManualExecutor::runOne() {
    Task task;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty()) return false;
        task = std::move(m_queue.front());
        m_queue.pop_front();
    }
    // Runs with the mutex released, so a task may post another, which runAll then runs too.
    if (task) task();
    return true;
}

std::size_t ManualExecutor::runAll() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t ManualExecutor::pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

}  // namespace BaseKit
