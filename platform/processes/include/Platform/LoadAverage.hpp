#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The 1-, 5- and 15-minute load averages of a /proc/loadavg text; absent unless all
/// three parse as finite non-negative numbers.
std::optional<std::array<double, 3>> parseLoadAverages(std::string_view text);

/// Reads <proc>/loadavg (the file getloadavg(3) reads).
std::optional<std::array<double, 3>> readLoadAverages(const SystemRoots& roots = {});

}  // namespace Platform
