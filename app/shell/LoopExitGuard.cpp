/*
 * Keeps one callback per thread and runs it when that thread's guard is destroyed.
 */
#include "LoopExitGuard.hpp"

#include <utility>

namespace ZelkorPro::LoopExitGuard {

namespace {

struct Guard {
    std::function<void()> end;
    ~Guard() {
        if (!end) return;
        // Emptied before the call, so the callback finds the guard already disarmed.
        auto own = std::exchange(end, nullptr);
        own();
    }
};

Guard& guard() {
    thread_local Guard g;
    return g;
}

}  // namespace

void arm(std::function<void()> end) { guard().end = std::move(end); }

void disarm() { guard().end = nullptr; }

}  // namespace ZelkorPro::LoopExitGuard
