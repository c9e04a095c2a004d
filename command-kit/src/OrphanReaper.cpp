#include "OrphanReaper.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace CommandKit {

namespace {

// True when `pid` has been reaped now or is no longer ours to reap.
bool reapIfExited(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) == 0) return info.si_pid == pid;
        if (errno != EINTR) return true;  // ECHILD: somebody else reaped it
    }
}

}  // namespace

OrphanReaper& OrphanReaper::shared() {
    // Leaked on purpose: the thread may outlive static destruction.
    static OrphanReaper* reaper = new OrphanReaper();
    return *reaper;
}

OrphanReaper::OrphanReaper() {
    std::thread([this] { loop(); }).detach();
}

void OrphanReaper::adopt(pid_t pid, UniqueFd pidfd) {
    {
        std::lock_guard lock(m_mutex);
        m_orphans.push_back({pid, std::move(pidfd)});
    }
    m_wake.signal();
}

std::size_t OrphanReaper::pending() const {
    std::lock_guard lock(m_mutex);
    return m_orphans.size();
}

void OrphanReaper::loop() {
    std::vector<pollfd> fds;
    for (;;) {
        bool anyWithoutPidfd = false;
        fds.clear();
        if (m_wake.valid()) fds.push_back({m_wake.descriptor(), POLLIN, 0});
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_orphans, [](const Orphan& orphan) { return reapIfExited(orphan.pid); });
            for (const auto& orphan : m_orphans) {
                if (orphan.pidfd.valid()) {
                    fds.push_back({orphan.pidfd.get(), POLLIN, 0});
                } else {
                    anyWithoutPidfd = true;
                }
            }
        }
        // A pidfd turns readable when its process ends; plain pids (and a missing
        // wake-up descriptor) fall back to a slow periodic check.
        const int timeoutMs = anyWithoutPidfd || !m_wake.valid() ? 250 : -1;
        ::poll(fds.data(), fds.size(), timeoutMs);
        if (m_wake.valid() && !fds.empty() && (fds.front().revents & POLLIN)) m_wake.drain();
    }
}

}  // namespace CommandKit
