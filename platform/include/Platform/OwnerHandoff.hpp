#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "Platform/Executor.hpp"

namespace Platform {

/// Carries an engine's work to its workers and the results back to its owner thread,
/// for as long as the engine lives.
///
/// Work posted to the workers holds only a shared gate, never the engine or its owner
/// executor. close() (called by the engine's destructor, and by this one's) shuts the
/// gate under the lock a worker holds while posting: once it returns, no worker is
/// inside a post and none posts again, so the owner executor may go right after the
/// engine. Work already running still finishes; its result is dropped, and the `done`
/// it would have reached is destroyed on the worker.
///
/// Confined like its engine: construct, offload and close on the owner thread; every
/// `done` runs there too, and only while the gate is open.
class OwnerHandoff {
public:
    OwnerHandoff(Executor& owner, Executor& workers)
        : m_gate(std::make_shared<Gate>(owner)), m_workers(workers) {}
    ~OwnerHandoff() { close(); }
    OwnerHandoff(const OwnerHandoff&) = delete;
    OwnerHandoff& operator=(const OwnerHandoff&) = delete;

    /// Drops every result not yet delivered. Waits for a worker that is posting right now.
    void close() { m_gate->close(); }
    bool isOpen() const { return m_gate->isOpen(); }

    /// Runs `work()` on the workers, then `done(result)` (or `done()` for work without
    /// a result) on the owner thread, unless the gate closed meanwhile.
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_workers.post([gate = m_gate, work = std::move(work), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                Gate::deliver(gate, [done = std::move(done)]() mutable { done(); });
            } else {
                auto value = work();
                Gate::deliver(gate, [done = std::move(done), value = std::move(value)]() mutable {
                    done(std::move(value));
                });
            }
        });
    }

private:
    class Gate {
    public:
        explicit Gate(Executor& owner) : m_owner(&owner) {}

        void close() {
            std::lock_guard lock(m_mutex);
            m_owner = nullptr;
        }
        bool isOpen() const {
            std::lock_guard lock(m_mutex);
            return m_owner != nullptr;
        }
        /// From a worker: posts `task` to the owner, where it runs only if the gate is
        /// still open by then (the engine may go between the post and the run).
        static void deliver(const std::shared_ptr<Gate>& gate, Executor::Task task) {
            std::lock_guard lock(gate->m_mutex);
            if (!gate->m_owner) return;
            gate->m_owner->post([gate, task = std::move(task)] {
                if (gate->isOpen()) task();
            });
        }

    private:
        mutable std::mutex m_mutex;
        Executor* m_owner;
    };

    std::shared_ptr<Gate> m_gate;
    Executor& m_workers;
};

}  // namespace Platform
