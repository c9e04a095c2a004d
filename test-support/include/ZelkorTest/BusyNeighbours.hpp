#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace ZelkorTest {

/// Child processes that keep one processor each busy until they are ended (at the
/// latest when this goes): other work a load gauge must see.
class BusyNeighbours {
  public:
    explicit BusyNeighbours(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid < 0) {
                m_failed = true;
                return;
            }
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            m_pids.push_back(pid);
        }
    }
    ~BusyNeighbours() { end(); }
    BusyNeighbours(const BusyNeighbours&) = delete;
    BusyNeighbours& operator=(const BusyNeighbours&) = delete;

    /// Whether every child was started.
    bool started() const { return !m_failed; }
    int count() const { return static_cast<int>(m_pids.size()); }

    void end() {
        for (const pid_t pid : m_pids) ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
        m_pids.clear();
    }

  private:
    std::vector<pid_t> m_pids;
    bool m_failed = false;
};

}  // namespace ZelkorTest
