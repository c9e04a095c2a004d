#pragma once

namespace Platform {

/// Gives the free memory of this process's heap back to the system: the allocator
/// keeps pages of freed blocks resident, in the middle of its arenas as well as at
/// their ends, until they are asked back (glibc's malloc_trim). Worth calling after a
/// large part of the heap was freed at once (a window's scene released); later
/// allocations then fault fresh pages in as they need them. Takes a few milliseconds
/// for a heap of a hundred MiB; any thread. True when memory was returned.
bool releaseFreeHeap();

}  // namespace Platform
