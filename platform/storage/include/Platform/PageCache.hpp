#pragma once

#include <cstdint>

namespace Platform {

/// Whether every page of the file's first `size` bytes is already in the page cache
/// (the kernel's cache statistics, Linux 6.5). Reads that find the user's data cached
/// leave it there; everything else is dropped after each block so a scan does not
/// evict the user's working set. False when the kernel cannot tell.
bool fullyCached(int fd, std::int64_t size);

}  // namespace Platform
