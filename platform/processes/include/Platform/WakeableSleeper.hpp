#pragma once

#include <atomic>
#include <chrono>

#include "Platform/WakeEvent.hpp"

namespace Platform {

/// A sleep that another thread can end early, measured on the boot-time clock
/// (CLOCK_BOOTTIME), which keeps counting while the machine is suspended: a pause
/// that was due during suspend ends right after resume. Waking is one-way: once
/// woken, every sleep returns at once. Thread-safe.
class WakeableSleeper {
  public:
    WakeableSleeper();
    ~WakeableSleeper();
    WakeableSleeper(const WakeableSleeper&) = delete;
    WakeableSleeper& operator=(const WakeableSleeper&) = delete;

    /// Sleeps for `duration` (no sleep for 0 or less). True when the time ran out,
    /// false when woken (before or during the sleep).
    bool sleepFor(std::chrono::nanoseconds duration);
    /// Ends the current sleep and all later ones.
    void wake();
    bool isWoken() const { return m_woken.load(); }

  private:
    int m_timerFd = -1;
    WakeEvent m_wake;
    std::atomic<bool> m_woken{false};
};

}  // namespace Platform
