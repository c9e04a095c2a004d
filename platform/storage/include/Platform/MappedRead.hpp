#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

/// Receives a stretch of a file's bytes straight from the page cache. It may be left
/// midway (when the file shrinks under it), so it must hold no lock and own nothing it
/// would release on return.
using MappedConsumer = void (*)(void* context, const unsigned char* data, std::size_t size);

enum class MappedReadResult {
    read,      ///< `consume` saw every byte of the range
    unmapped,  ///< the range could not be mapped; nothing was handed over
    shrank,    ///< the file ended inside the range while it was read; what was handed over is partial
};

/// Hands [offset, offset + length) of an open regular file to `consume` through a
/// read-only mapping, so the bytes are read where the page cache holds them instead of
/// being copied out into a buffer first. The range is faulted in as a sequential read
/// before `consume` runs, so the kernel's own read-ahead brings it in.
/// A file cut short by another program while it is read ends the read with `shrank`
/// for the calling thread, instead of the fault that would end the process; a fault
/// anywhere else is left to whatever would have handled it. `offset` must be a multiple
/// of the page size. Safe to call from several threads at once.
MappedReadResult readMapped(int fd, std::uint64_t offset, std::size_t length, MappedConsumer consume, void* context);

}  // namespace Platform
