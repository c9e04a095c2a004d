#include "Platform/WakeableSleeper.hpp"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace Platform {

WakeableSleeper::WakeableSleeper() {
    m_timerFd = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_timerFd < 0) m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
}

WakeableSleeper::~WakeableSleeper() {
    if (m_timerFd >= 0) ::close(m_timerFd);
}

bool WakeableSleeper::sleepFor(std::chrono::nanoseconds duration) {
    if (m_woken.load()) return false;
    if (duration.count() <= 0) return true;
    if (m_timerFd < 0 || !m_wake.valid()) {
        // Without descriptors (process out of them) fall back to short steady naps
        // so a wake is still noticed promptly.
        auto deadline = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_woken.load()) return false;
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
                deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(10)));
        }
        return !m_woken.load();
    }
    itimerspec spec{};
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
    spec.it_value.tv_nsec = static_cast<long>((duration - seconds).count());
    if (::timerfd_settime(m_timerFd, 0, &spec, nullptr) != 0) return !m_woken.load();
    for (;;) {
        pollfd fds[2] = {{m_timerFd, POLLIN, 0}, {m_wake.descriptor(), POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return !m_woken.load();
        }
        if (fds[1].revents != 0 || m_woken.load()) return false;
        // The expiration stays unread: the next sleep's timerfd_settime clears it
        // before that sleep polls, which saves a loop a call every pass.
        if (fds[0].revents != 0) return true;
    }
}

void WakeableSleeper::wake() {
    m_woken.store(true);
    m_wake.signal();
}

}  // namespace Platform
