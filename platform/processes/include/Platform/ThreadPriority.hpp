#pragma once

namespace Platform {

/// Puts the calling thread behind the user's own work: a lower CPU priority (nice 10)
/// and the idle I/O class, for background measuring that must not slow the desktop.
/// Both settings belong to this thread alone; a refusal leaves it as it was.
void lowerThisThreadToBackground();

}  // namespace Platform
