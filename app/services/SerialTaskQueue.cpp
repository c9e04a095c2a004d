/*
 * Chains posted tasks through one drain job on the executor, which m_scheduled keeps from being
 * posted twice.
 */
#include "SerialTaskQueue.hpp"

namespace ZelkorPro {

std::shared_ptr<SerialTaskQueue> SerialTaskQueue::make(BaseKit::Executor& executor) {
    return std::shared_ptr<SerialTaskQueue>(new SerialTaskQueue(executor));
}

void SerialTaskQueue::post(Task task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (m_scheduled) return;
    m_scheduled = true;
    m_executor.post([self = shared_from_this()] { self->drain(); });
}

void SerialTaskQueue::drain() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                // Cleared under the lock that saw the queue empty, so a later post schedules a new
                // drain.
                m_scheduled = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs unlocked, so a task may itself post.
        task();
    }
}

}  // namespace ZelkorPro
