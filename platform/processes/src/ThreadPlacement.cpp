#include "Platform/ThreadPlacement.hpp"

#include <sched.h>

namespace Platform {

std::optional<int> callingThreadProcessor() {
    const int processor = ::sched_getcpu();
    if (processor < 0) return std::nullopt;
    return processor;
}

bool keepCallingThreadOn(int processor) {
    if (processor < 0 || processor >= CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    // Pid 0 names the calling thread: affinity masks are per thread on Linux.
    if (::sched_setaffinity(0, sizeof(one), &one) != 0) return false;
    cpu_set_t now;
    CPU_ZERO(&now);
    if (::sched_getaffinity(0, sizeof(now), &now) != 0) return false;
    return CPU_EQUAL(&now, &one);
}

}  // namespace Platform
