#pragma once

#include <sys/types.h>

#include <mutex>
#include <vector>

#include "Platform/UniqueFd.hpp"
#include "Platform/WakeEvent.hpp"

namespace CommandKit {

using Platform::UniqueFd;

/// Reaps children that a run gave up on while they were still running, so an
/// abandoned program never stays a zombie once it finally ends. One thread serves the
/// whole process, created on first use; each adopted child costs one descriptor
/// until it has been reaped.
class OrphanReaper {
public:
    static OrphanReaper& shared();

    /// Takes over `pid`, our own unreaped child. `pidfd` may be invalid where the
    /// kernel has no pidfds; such children are checked by pid every 250 ms instead.
    void adopt(pid_t pid, UniqueFd pidfd);

    /// How many adopted children have not been reaped yet.
    std::size_t pending() const;

private:
    struct Orphan {
        pid_t pid;
        UniqueFd pidfd;
    };

    OrphanReaper();
    void loop();

    mutable std::mutex m_mutex;
    std::vector<Orphan> m_orphans;
    Platform::WakeEvent m_wake;  // tells the thread a new orphan arrived
};

}  // namespace CommandKit
