#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace DiskAnalyzerKit {

/// Runs `body(0)` … `body(iterations - 1)` concurrently on the process-wide sizing
/// pool and on the calling thread, and returns when every iteration has finished.
/// Calls nest: an iteration may itself call `concurrentPerform` and wait without
/// deadlock, because a waiting caller claims iterations and queued work itself and
/// only ever waits for iterations that are already running. `body` must not throw.
void concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& body);

/// Number of worker threads of the sizing pool (from the machine, at least 2, at
/// most 16); the calling thread of `concurrentPerform` works besides them. The pool's
/// threads ("zp-walk") start when work needs them and end once idle for the idle
/// lifetime (30 s), so a process that walked once does not keep them for good.
std::size_t concurrentWidth();

/// Sets the idle lifetime of the sizing pool's threads (at least 1 ms); for tests.
void setConcurrentIdleLifetime(std::chrono::milliseconds lifetime);

}  // namespace DiskAnalyzerKit
