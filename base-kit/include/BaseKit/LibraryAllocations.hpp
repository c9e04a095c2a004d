#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZELKOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELKOR_LEAK_CHECKED 1
#endif
#endif
#if defined(ZELKOR_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace BaseKit {

/// While it lives, what the calling thread allocates counts as a system library's own
/// to the leak checker of a sanitized build; nothing at all in other builds. It wraps a
/// single library call that keeps or loses memory no call of ours can give back, and
/// nothing of ours (GIO's g_file_trash loses a few hundred bytes on its error path).
/// The leak checker cannot tell such a leak by its frames: the library is built without
/// frame pointers, so a leak inside it is known by its innermost frame alone (g_realloc),
/// which our own allocations through it share.
class LibraryAllocations {
public:
    LibraryAllocations() {
#if defined(ZELKOR_LEAK_CHECKED)
        __lsan_disable();
#endif
    }
    ~LibraryAllocations() {
#if defined(ZELKOR_LEAK_CHECKED)
        __lsan_enable();
#endif
    }
    LibraryAllocations(const LibraryAllocations&) = delete;
    LibraryAllocations& operator=(const LibraryAllocations&) = delete;
};

}  // namespace BaseKit
