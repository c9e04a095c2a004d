#pragma once

#include <httplib.h>

#include <chrono>
#include <thread>

#include "ZelkorTest/HangBound.hpp"

namespace ZelkorTest {

/// Runs the loop of `server` (bound to its port already) on a thread of its own and
/// returns that thread once the loop runs, or at the hang bound. httplib's stop() only
/// reaches a loop that runs: a server stopped before its thread got that far (a test that
/// sends nothing, on a busy machine) would loop on, and its owner's join wait for ever.
inline std::thread serveOnThread(httplib::Server& server) {
    std::thread thread([&server] { server.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + hangBound;
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return thread;
}

}  // namespace ZelkorTest
