#pragma once

#include "Platform/UniqueFd.hpp"

namespace Platform {

/// A descriptor that one thread makes readable to end another's poll: signals add up
/// until the waiting side drains them. Invalid when the kernel gave none; signal and
/// drain then do nothing, and the waiter must fall back to a timeout of its own.
class WakeEvent {
  public:
    WakeEvent();

    bool valid() const { return m_fd.valid(); }
    /// What to poll for POLLIN; -1 when invalid.
    int descriptor() const { return m_fd.get(); }
    /// Makes the descriptor readable. Only fails when the counter is full, and then the
    /// waiter is being woken anyway.
    void signal() const;
    /// Makes it unreadable again, so the next poll waits for the next signal.
    void drain() const;

  private:
    UniqueFd m_fd;
};

}  // namespace Platform
