#include "Platform/HeapRelease.hpp"

#include <malloc.h>

namespace Platform {

bool releaseFreeHeap() {
#if defined(__GLIBC__)
    // 0: keep no padding at the top of the main arena; every arena is walked.
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

void confineHeapArenas() {
#if defined(__GLIBC__)
    // The first arena is the main thread's; the workers share the second. Measured with
    // ten move-and-rescan cycles of a 200,000-entry folder, one or two arenas keep the
    // resident size flat, and the listing itself takes no longer.
    mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace Platform
