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

void keepHeapReturnable() {
#if defined(__GLIBC__)
    // glibc's defaults: 128 KiB for both, but each freed mapped block raises them to
    // its size (up to 32 MiB mapped, 64 MiB kept at an arena's top). A freed
    // 200,000-entry listing raised them so far that the next listing's arrays lay in an
    // arena and its freed top stayed resident. Set once, they stay: blocks of 128 KiB
    // and more are mapped and unmapped on free, and an arena returns its top beyond
    // 1 MiB as soon as it is freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace Platform
