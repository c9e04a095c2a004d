#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The swap files in use (lines of type "file" of a /proc/swaps text, after its
/// header), by the path the kernel gives; partitions are left out.
std::vector<std::string> parseSwapFiles(std::string_view swaps);

/// `parseSwapFiles` of <proc>/swaps; empty when unreadable.
std::vector<std::string> readSwapFiles(const SystemRoots& roots = {});

}  // namespace Platform
