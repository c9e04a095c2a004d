#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace ZelkorPro {

/// Carries results from worker threads to the thread of an owning QObject, and drops
/// them once the owner is gone. Workers hold it by shared_ptr; the owner calls detach()
/// first thing in its destructor. A task may therefore use the owner freely: it runs
/// on the owner's thread and only while the owner exists. Thread-safe.
class GuiRelay {
  public:
    static std::shared_ptr<GuiRelay> make(QObject* owner) {
        return std::shared_ptr<GuiRelay>(new GuiRelay(owner));
    }

    /// Queues `task` on the owner's thread; nothing happens once detached.
    void post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        if (!m_owner) return;
        // Events still pending when the owner is destroyed are removed by Qt with it.
        QMetaObject::invokeMethod(m_owner, std::move(task), Qt::QueuedConnection);
    }

    /// Stops all later deliveries; call from the owner's destructor.
    void detach() {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

  private:
    explicit GuiRelay(QObject* owner) : m_owner(owner) {}

    std::mutex m_mutex;
    QObject* m_owner;
};

}  // namespace ZelkorPro
