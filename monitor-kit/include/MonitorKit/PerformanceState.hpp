#pragma once

#include <optional>
#include <string_view>

namespace MonitorKit {

/// What a performance-state name says about a core.
struct PerformanceState {
    enum class Kind { active, inactive };

    Kind kind = Kind::inactive;
    /// For an active state named "V<n>…": n, the index into the cluster's frequency table.
    std::optional<int> tableIndex;

    static PerformanceState active(std::optional<int> index = std::nullopt) { return {Kind::active, index}; }
    static PerformanceState inactive() { return {Kind::inactive, std::nullopt}; }

    /// "IDLE", "DOWN" and "OFF" (any letter case) are inactive; a name starting with
    /// "V" (any case) followed by decimal digits is active with that index (no index
    /// when the digits are missing or overflow); every other name is active without one.
    static PerformanceState parse(std::string_view name);

    bool operator==(const PerformanceState&) const = default;
};

}  // namespace MonitorKit
