/*
 * Parses a state name, ignoring ASCII case, into inactive, active, or active with the number after
 * a leading V.
 */
#include "MonitorKit/PerformanceState.hpp"

#include <charconv>
#include <string>

namespace MonitorKit {

PerformanceState PerformanceState::parse(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "IDLE" || upper == "DOWN" || upper == "OFF") return inactive();
    if (upper.empty() || upper.front() != 'V') return active();
    // Text after the digits is ignored: "v12x" gives index 12.
    std::size_t end = 1;
    while (end < upper.size() && upper[end] >= '0' && upper[end] <= '9') ++end;
    if (end == 1) return active();
    int index = 0;
    auto [ptr, ec] = std::from_chars(upper.data() + 1, upper.data() + end, index);
    // Digits too large for an int leave the state active without an index.
    if (ec != std::errc() || ptr != upper.data() + end) return active();
    return active(index);
}

}  // namespace MonitorKit
