#pragma once

#include <chrono>
#include <thread>

#include "BaseKit/ManualExecutor.hpp"

namespace MonitorFixtures {

/// Runs the executor's posts one at a time until `done` holds; fails after a generous
/// bound instead of hanging.
template <typename Predicate>
bool pumpUntil(BaseKit::ManualExecutor& executor, Predicate done,
               std::chrono::milliseconds bound = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!executor.runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace MonitorFixtures
