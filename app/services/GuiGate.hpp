#pragma once

#include <BaseKit/Executor.hpp>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ZelkorPro {

/// How work on another thread hands a result to a QObject that may be destroyed while
/// it works. Workers hold the gate by shared_ptr, never the owner; the owner calls
/// close() first thing in its destructor (and the gate closes itself when QObject's
/// destructor starts, for an owner that does not). A posted task runs on the owner's
/// thread and only while the owner exists, so it may use the owner freely; after
/// close() returns no task is being posted and none is posted again. Thread-safe.
class GuiGate {
  public:
    static std::shared_ptr<GuiGate> make(QObject* owner) {
        std::shared_ptr<GuiGate> gate(new GuiGate(owner));
        // destroyed() comes before QObject drops the owner's queued calls, so a post that
        // slipped in until then is dropped with them.
        QObject::connect(owner, &QObject::destroyed, [weak = std::weak_ptr<GuiGate>(gate)] {
            if (auto alive = weak.lock()) alive->close();
        });
        return gate;
    }

    GuiGate(const GuiGate&) = delete;
    GuiGate& operator=(const GuiGate&) = delete;

    /// Queues `task` on the owner's thread; nothing happens once closed. `task` takes
    /// no argument, or the owner by reference (its type is taken from the parameter).
    template <class Task>
    void post(Task&& task) {
        using Work = std::decay_t<Task>;
        std::lock_guard lock(m_mutex);
        // Without the application no event loop is left to run the task.
        if (!m_owner || !QCoreApplication::instance()) return;
        // The owner is destroyed on its own thread, after closing the gate under this
        // lock, and Qt drops the queued calls of a receiver it deletes.
        if constexpr (std::is_invocable_v<Work&>) {
            QMetaObject::invokeMethod(m_owner, std::forward<Task>(task), Qt::QueuedConnection);
        } else {
            using Owner = typename OwnerParameter<decltype(&Work::operator())>::type;
            static_assert(std::is_base_of_v<QObject, Owner>, "a task takes nothing or its owner by reference");
            QMetaObject::invokeMethod(
                m_owner,
                [owner = static_cast<Owner*>(m_owner), task = std::forward<Task>(task)]() mutable { task(*owner); },
                Qt::QueuedConnection);
        }
    }

    /// Drops every later post. Waits for a worker that is posting right now.
    void close() {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

    bool isOpen() const {
        std::lock_guard lock(m_mutex);
        return m_owner != nullptr;
    }

  private:
    explicit GuiGate(QObject* owner) : m_owner(owner) {}

    template <class Member>
    struct OwnerParameter;
    template <class R, class C, class A>
    struct OwnerParameter<R (C::*)(A&) const> {
        using type = A;
    };
    template <class R, class C, class A>
    struct OwnerParameter<R (C::*)(A&)> {
        using type = A;
    };

    mutable std::mutex m_mutex;
    QObject* m_owner;
};

using GuiGatePtr = std::shared_ptr<GuiGate>;

/// A Kit's executor over a gate: the Kit posts its results, and each runs on the owner's
/// thread only while the owner exists. The one way a Kit's callbacks reach a model.
class GuiGateExecutor final : public BaseKit::Executor {
  public:
    explicit GuiGateExecutor(QObject* owner) : m_gate(GuiGate::make(owner)) {}
    /// Posts through a gate the owner already has, so one close() stops both.
    explicit GuiGateExecutor(std::shared_ptr<GuiGate> gate) : m_gate(std::move(gate)) {}
    void post(Task task) override { m_gate->post(std::move(task)); }
    /// Drops every later post (the owner calls it first thing in its destructor).
    void close() { m_gate->close(); }

  private:
    std::shared_ptr<GuiGate> m_gate;
};

}  // namespace ZelkorPro
