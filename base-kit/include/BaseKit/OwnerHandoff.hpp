#pragma once

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "BaseKit/Executor.hpp"

namespace BaseKit {

/// Carries an engine's work to its workers and the results back to its owner thread,
/// for as long as the engine lives.
///
/// Work posted to the workers holds only a shared gate, never the engine or its owner
/// executor. close() (called by the engine's destructor, and by this one's) shuts the
/// gate and waits for the work running right now: once it returns no work of the engine
/// runs (what it reaches through the engine, a lister or a measurer the engine was given,
/// may go with the engine), none is inside a post and none posts again, so the owner
/// executor may go right after the engine. Work not yet started when the gate shuts
/// never runs; a result not yet delivered is dropped, and the `done` it would have
/// reached is let go on the worker. An engine whose work can be stopped stops it before
/// close(), so that closing waits only for work that is ending.
///
/// Confined like its engine: construct, offload and close on the owner thread; every
/// `done` runs there too, and only while the gate is open. Work that lets its engine go
/// (a `done` holding the engine's last owner, dropped on the worker) may close the gate
/// from inside: close() then waits for the other workers only.
class OwnerHandoff {
public:
    OwnerHandoff(Executor& owner, Executor& workers)
        : m_gate(std::make_shared<Gate>(owner)), m_workers(workers) {}
    ~OwnerHandoff() { close(); }
    OwnerHandoff(const OwnerHandoff&) = delete;
    OwnerHandoff& operator=(const OwnerHandoff&) = delete;

    /// Drops every result not yet delivered and every work not yet started; waits for
    /// the work running now (but never for the calling thread's own).
    void close() { m_gate->close(); }
    bool isOpen() const { return m_gate->isOpen(); }

    /// Makes the calling thread's record of the works it is inside, which close() reads,
    /// now instead of at its first use. A thread's thread-local objects go in the reverse
    /// order they were made, so one made after this call (a guard that ends the run when
    /// exit() is called on this thread) may still close gates when it goes.
    static void prepareCallingThread() { Gate::Running::prepare(); }

    /// Runs `work()` on the workers, then `done(result)` (or `done()` for work without
    /// a result) on the owner thread, unless the gate closed meanwhile.
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_workers.post([gate = m_gate, work = std::move(work), done = std::move(done)]() mutable {
            const Gate::Running running(*gate);
            if (!running) return;
            // Both go before the gate hears that this work ended: what they hold may
            // belong to the engine that is waiting for it.
            auto ownWork = std::move(work);
            auto ownDone = std::move(done);
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                ownWork();
                Gate::deliver(gate, [done = std::move(ownDone)]() mutable { done(); });
            } else {
                auto value = ownWork();
                Gate::deliver(gate, [done = std::move(ownDone), value = std::move(value)]() mutable {
                    done(std::move(value));
                });
            }
        });
    }

private:
    class Gate {
    public:
        explicit Gate(Executor& owner) : m_owner(&owner) {}

        /// Marks one work of this gate running on the calling thread for its lifetime;
        /// false (and nothing marked) once the gate is shut.
        class Running {
        public:
            explicit Running(Gate& gate) : m_gate(gate), m_entered(gate.enter()) {
                if (m_entered) inside().push_back(&gate);
            }
            ~Running() {
                if (!m_entered) return;
                inside().pop_back();
                m_gate.leave();
            }
            Running(const Running&) = delete;
            Running& operator=(const Running&) = delete;
            explicit operator bool() const { return m_entered; }

            /// The works of `gate` the calling thread is inside (a work may run
            /// another inline, through an executor that runs what it is given).
            static int depthOf(const Gate& gate) {
                return static_cast<int>(std::count(inside().begin(), inside().end(), &gate));
            }
            static void prepare() { inside(); }

        private:
            static std::vector<const Gate*>& inside() {
                static thread_local std::vector<const Gate*> gates;
                return gates;
            }
            Gate& m_gate;
            bool m_entered;
        };

        void close() {
            const int own = Running::depthOf(*this);
            std::unique_lock lock(m_mutex);
            m_owner = nullptr;
            m_idle.wait(lock, [&] { return m_running <= own; });
        }
        bool isOpen() const {
            std::lock_guard lock(m_mutex);
            return m_owner != nullptr;
        }
        /// From a worker: posts `task` to the owner, where it runs only if the gate is
        /// still open by then (the engine may go between the post and the run).
        static void deliver(const std::shared_ptr<Gate>& gate, Executor::Task task) {
            Executor* owner = nullptr;
            {
                std::lock_guard lock(gate->m_mutex);
                owner = gate->m_owner;
            }
            // Posted outside the lock: the owner stays while this work runs (close()
            // waits for it), and an owner that refuses the task lets it go here, where
            // what it holds may be the engine's last owner, whose destructor closes
            // this gate.
            if (!owner) return;
            owner->post([gate, task = std::move(task)] {
                if (gate->isOpen()) task();
            });
        }

    private:
        bool enter() {
            std::lock_guard lock(m_mutex);
            if (!m_owner) return false;
            ++m_running;
            return true;
        }
        void leave() {
            std::lock_guard lock(m_mutex);
            --m_running;
            m_idle.notify_all();
        }

        mutable std::mutex m_mutex;
        std::condition_variable m_idle;
        Executor* m_owner;
        int m_running = 0;
    };

    std::shared_ptr<Gate> m_gate;
    Executor& m_workers;
};

}  // namespace BaseKit
