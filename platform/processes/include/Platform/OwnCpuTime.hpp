#pragma once

#include <optional>

namespace Platform {

/// The kernel's id of the calling thread (the one /proc/self/task lists it under).
int ownThreadId();

/// Processor seconds this process has used so far, all its threads together; 0 when the
/// clock cannot be read.
double ownProcessCpuSeconds();

/// Processor seconds the calling thread has used so far; 0 when the clock cannot be read.
double ownThreadCpuSeconds();

/// This process's nice value; absent when it cannot be read.
std::optional<int> ownNiceValue();

}  // namespace Platform
