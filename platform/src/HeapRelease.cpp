#include "Platform/HeapRelease.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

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

std::size_t releaseReadOnlyMappings() {
#if defined(MADV_PAGEOUT)
    constexpr int pageOut = MADV_PAGEOUT;
#else
    constexpr int pageOut = 21;
#endif
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return 0;
    std::size_t asked = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[8] = {};
        unsigned long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %lu %n", &start, &end, perms, &inode, &pathAt) < 4) continue;
        // A file's read-only data only: a writable mapping may hold changes the file has
        // not, and the stack, the heap and the vDSO have no file behind them. Code stays:
        // what still runs (the tray, a job the user started) would fault its pages back
        // from the disk, one wait of the thread running it each.
        if (inode == 0 || perms[1] != '-' || perms[2] != '-' || line[pathAt] != '/') continue;
        if (::madvise(reinterpret_cast<void*>(start), end - start, pageOut) == 0) asked += end - start;
    }
    std::fclose(maps);
    return asked;
}

}  // namespace Platform
