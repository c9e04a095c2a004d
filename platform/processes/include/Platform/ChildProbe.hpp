#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Platform {

/// Runs `probe` in a forked copy of this process and returns the first line it
/// produced (without its line break), so that a probe that may crash or hang (a
/// graphics driver's start-up) cannot take the caller with it. Empty when the child
/// gave no complete line within `timeout` (it is then killed) or could not be started.
/// Call only while the process has a single thread: a fork copies just the caller's.
std::string firstLineFromChild(const std::function<std::string()>& probe, std::chrono::milliseconds timeout);

}  // namespace Platform
