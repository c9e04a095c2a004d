/*
 * Wakes a waiting thread through an eventfd: signal() makes it readable, drain() clears it.
 */
#include "Platform/WakeEvent.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Platform {

WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeEvent::signal() const {
    if (!valid()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_fd.get(), &one, sizeof one);
}

void WakeEvent::drain() const {
    if (!valid()) return;
    std::uint64_t count = 0;
    // One read zeroes the counter however many signals came; with none pending it fails instead of
    // blocking.
    [[maybe_unused]] const auto drained = ::read(m_fd.get(), &count, sizeof count);
}

}  // namespace Platform
