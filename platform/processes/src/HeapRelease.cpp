#include "Platform/HeapRelease.hpp"

#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

int releaseObject(dl_phdr_info* object, std::size_t, void* total) {
    const char* name = object->dlpi_name;
    // The program itself has no name here; the vDSO's is not a path: no file is behind it.
    const bool program = name == nullptr || name[0] == '\0';
    if (!program && name[0] != '/') return 0;
    if (hasTextRelocations(*object)) return 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = object->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0) continue;
        // Whole pages inside the segment only: a page it shares with a writable neighbour
        // holds that neighbour's data.
        const std::uintptr_t begin = object->dlpi_addr + header.p_vaddr;
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t last = (begin + header.p_memsz) / page * page;
        if (last <= first) continue;
        if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0)
            *static_cast<std::size_t*>(total) += last - first;
    }
    return 0;
}

}  // namespace

std::size_t releaseReadOnlyMappings() {
    std::size_t total = 0;
    // The callback runs under the loader's lock: no object is loaded or unloaded, and so
    // no segment's address given to another mapping, while it runs.
    ::dl_iterate_phdr(releaseObject, &total);
    return total;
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
