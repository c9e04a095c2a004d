#pragma once

#include <memory>
#include <utility>

#include "BaseKit/WorkerPool.hpp"
#include "Platform/HeapRelease.hpp"

namespace Platform {

/// Destroys `value` on a thread of the shared worker pool, never on the caller's: freeing
/// a listing of hundreds of thousands of entries is O(n) work that a GUI thread must not
/// do. The caller gives its reference away; nothing is tested, so no count of holders can
/// race. Any thread.
template <typename T>
void releaseOnWorker(T value) {
    // std::function needs a copyable task: the value travels behind one shared holder,
    // the only one, dropped inside the task.
    auto held = std::make_shared<T>(std::move(value));
    BaseKit::WorkerPool::shared().post([held = std::move(held)]() mutable { held.reset(); });
}

/// Shares `value` so that whoever drops its last reference, on whatever thread, never
/// destroys it there: the destruction runs on the shared worker pool, followed by a trim
/// of the heap when `trimAfter` (a large value leaves free pages the allocator keeps).
template <typename T>
std::shared_ptr<const T> shareReleasedOnWorker(T value, bool trimAfter) {
    return std::shared_ptr<const T>(new T(std::move(value)), [trimAfter](const T* gone) {
        BaseKit::WorkerPool::shared().post([gone, trimAfter] {
            delete gone;
            if (trimAfter) releaseFreeHeap();
        });
    });
}

}  // namespace Platform
