#pragma once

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
/// most 16); the calling thread of `concurrentPerform` works besides them.
std::size_t concurrentWidth();

}  // namespace DiskAnalyzerKit
