#pragma once

namespace Platform {

/// Gives the free memory of this process's heap back to the system: the allocator
/// keeps pages of freed blocks resident, in the middle of its arenas as well as at
/// their ends, until they are asked back (glibc's malloc_trim). Worth calling after a
/// large part of the heap was freed at once (a window's scene released); later
/// allocations then fault fresh pages in as they need them. Takes a few milliseconds
/// for a heap of a hundred MiB; any thread. True when memory was returned.
bool releaseFreeHeap();

/// Keeps every thread's allocations in two of the allocator's arenas. glibc gives each
/// new thread an arena of its own, up to eight per core, and gives back to the system
/// neither the free end of an arena other than the first nor, through malloc_trim,
/// anything there: a worker that built and then freed a large listing left its arena
/// resident, and with as many arenas as workers the explorer grew by a listing's worth
/// with each rescan while the heap in use stayed flat. Call first thing in main(),
/// before any thread starts. Nothing elsewhere than glibc.
void confineHeapArenas();

}  // namespace Platform
