#include "Platform/HeapRelease.hpp"

#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace Platform {

bool releaseFreeHeap() {
#if defined(__GLIBC__)
    // 0: keep no padding at the top of the main arena; every arena is walked.
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

namespace {

bool hasTextRelocations(const dl_phdr_info& object) {
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + header.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
        }
    }
    return false;
}

struct Release {
    int pageMap = -1;
    std::uintptr_t page = 4096;
    std::size_t total = 0;
};

// Lets go of the pages in [first, last) the process holds only as the file's own. A page
// it holds a private copy of reads as anonymous in the page map: one written (a segment
// made writable for a while: a graphics library patching its stubs, the loader clearing
// the tail of a segment's last page, a debugger's breakpoint); dropping it would bring
// the file's bytes back in its place, so it stays. A page the map cannot tell of stays.
void releaseRange(Release& release, std::uintptr_t first, std::uintptr_t last) {
    constexpr std::size_t chunk = 512;
    std::uint64_t entries[chunk];
    std::uintptr_t runBegin = 0;
    const auto endRun = [&](std::uintptr_t at) {
        if (runBegin != 0 && at > runBegin &&
            ::madvise(reinterpret_cast<void*>(runBegin), at - runBegin, MADV_DONTNEED) == 0)
            release.total += at - runBegin;
        runBegin = 0;
    };
    std::uintptr_t at = first;
    while (at < last) {
        const std::size_t pages = std::min<std::uintptr_t>(chunk, (last - at) / release.page);
        const auto bytes = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
        const auto offset = static_cast<off_t>(at / release.page * sizeof(std::uint64_t));
        // A page the map did not tell of ends the range: only what it showed goes.
        if (::pread(release.pageMap, entries, static_cast<std::size_t>(bytes), offset) != bytes) break;
        for (std::size_t i = 0; i < pages; ++i, at += release.page) {
            const std::uint64_t entry = entries[i];
            const bool present = (entry >> 63) & 1U;
            const bool swapped = (entry >> 62) & 1U;
            const bool filePage = (entry >> 61) & 1U;
            if (swapped || (present && !filePage)) {
                endRun(at);
                continue;
            }
            if (runBegin == 0) runBegin = at;
        }
        endRun(at);
    }
    endRun(at);
}

int releaseObject(dl_phdr_info* object, std::size_t, void* state) {
    auto& release = *static_cast<Release*>(state);
    const char* name = object->dlpi_name;
    // The program itself has no name here; the vDSO's is not a path: no file is behind it.
    const bool program = name == nullptr || name[0] == '\0';
    if (!program && name[0] != '/') return 0;
    if (hasTextRelocations(*object)) return 0;
    const std::uintptr_t page = release.page;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0) continue;
        // Whole pages of the file's part of the segment only: a page it shares with a
        // writable neighbour holds that neighbour's data, and what lies past the file's
        // part is the loader's zeroes, not the file's bytes.
        const std::uintptr_t begin = object->dlpi_addr + header.p_vaddr;
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t last = (begin + header.p_filesz) / page * page;
        if (last > first) releaseRange(release, first, last);
    }
    return 0;
}

}  // namespace

std::size_t releaseReadOnlyMappings() {
    Release release;
    release.page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Without the page map no page can be told the file's own: nothing is let go.
    release.pageMap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (release.pageMap < 0) return 0;
    // The callback runs under the loader's lock: no object is loaded or unloaded, and so
    // no segment's address given to another mapping, while it runs.
    ::dl_iterate_phdr(releaseObject, &release);
    ::close(release.pageMap);
    return release.total;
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
