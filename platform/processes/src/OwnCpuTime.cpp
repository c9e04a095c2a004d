#include "Platform/OwnCpuTime.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int ownThreadId() { return static_cast<int>(::gettid()); }

double ownProcessCpuSeconds() { return secondsOf(CLOCK_PROCESS_CPUTIME_ID); }

double ownThreadCpuSeconds() { return secondsOf(CLOCK_THREAD_CPUTIME_ID); }

std::optional<int> ownNiceValue() {
    // -1 is a valid nice value as well as the error return: only errno tells them apart.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return std::nullopt;
    return nice;
}

}  // namespace Platform
