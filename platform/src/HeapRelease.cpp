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

}  // namespace Platform
