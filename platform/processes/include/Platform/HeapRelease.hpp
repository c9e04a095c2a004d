#pragma once

#include <cstddef>

namespace Platform {

/// Gives the free memory of this process's heap back to the system: the allocator
/// keeps pages of freed blocks resident, in the middle of its arenas as well as at
/// their ends, until they are asked back (glibc's malloc_trim). Worth calling after a
/// large part of the heap was freed at once (a window's scene released); later
/// allocations then fault fresh pages in as they need them. Takes a few milliseconds
/// for a heap of a hundred MiB; any thread. True when memory was returned.
bool releaseFreeHeap();

/// Lets go of the pages of this program's and its libraries' read-only segments (code,
/// constants, ICU's tables) that the process holds mapped: they stay in the page cache,
/// so a page used again comes back through a minor fault, without reading the disk,
/// while the rest count as the system's cache again instead of this process's resident
/// memory, and the kernel may reclaim them as it does other cache. Worth calling when a
/// window went away for what may be days (its screens' code is then used no more). Only
/// segments that cannot be written are touched, whole pages of their file's part, and
/// of those only the pages the kernel's page map shows held as the file's own: a page
/// the process holds a private copy of (patched at run time, a breakpoint) stays, and
/// objects with text relocations are left alone, so nothing this process wrote is
/// dropped. The loader's lock is held throughout, so no library comes or goes meanwhile.
/// Bytes of address range let go (mapped or not); 0 without the page map.
std::size_t releaseReadOnlyMappings();

/// Keeps the allocator's thresholds for mapping a block and for returning an arena's
/// free top fixed, where glibc raises both after each large block freed: a large
/// listing's arrays are then mapped and given back on free, and an arena's free top
/// returns as it is freed, so what releaseFreeHeap() is left with is the scattered
/// small blocks. Every thread keeps its own arena: with the threads confined to two,
/// the GUI thread shared one with the workers and waited on its lock while a worker
/// freed or trimmed a listing there (moves to the Trash in a 200,000-entry folder
/// stalled it 55-940 ms instead of 20-40). Call first thing in main(). Nothing
/// elsewhere than glibc.
void keepHeapReturnable();

}  // namespace Platform
