#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <utility>

namespace ZelkorPro {

/// How worker threads reach a GUI-thread object that may be destroyed while they work:
/// the owner holds the gate and closes it in its destructor; a post after that is
/// dropped. Queued work runs on the owner's thread with the owner as argument.
template <class Owner>
class GuiGate {
public:
    explicit GuiGate(Owner* owner) : m_owner(owner) {}

    void close() {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

    template <class Work>
    void post(Work&& work) {
        std::lock_guard lock(m_mutex);
        if (!m_owner) return;
        // The lambda runs on the owner's thread; the owner is destroyed on that thread
        // too, after closing the gate, and Qt drops queued calls of a deleted receiver.
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, work = std::forward<Work>(work)]() mutable { work(*owner); },
            Qt::QueuedConnection);
    }

private:
    std::mutex m_mutex;
    Owner* m_owner;
};

template <class Owner>
using GuiGatePtr = std::shared_ptr<GuiGate<Owner>>;

}  // namespace ZelkorPro
