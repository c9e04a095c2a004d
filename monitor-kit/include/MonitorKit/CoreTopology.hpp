#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace MonitorKit {

/// How the CPU is divided into performance levels (clusters of one kind of core),
/// level 0 first.
struct CoreTopology {
    /// One performance level.
    struct Level {
        /// The kernel's name of the level; may be empty.
        std::string name;
        /// Logical CPUs in the level; at least 1 in a topology built by the reader.
        int logicalCoreCount = 0;

        /// The one-letter tag of `name` (see CoreTopology::tag).
        std::string tag() const;
        /// `name`, or for an unnamed level "Performance" (rank 0), "Efficiency"
        /// (rank 1) or "Cluster <rank + 1>".
        std::string displayName(int rank) const;

        bool operator==(const Level&) const = default;
    };

    std::vector<Level> levels;

    /// More than one level.
    bool hasMultipleClusters() const { return levels.size() > 1; }
    /// The sum of the levels' logical CPUs.
    int totalLogicalCores() const;

    /// "P" for names beginning with "performance", "E" for "efficiency" (any case);
    /// otherwise the upper-cased first character when it is a letter, else "C".
    static std::string tag(std::string_view name);

    bool operator==(const CoreTopology&) const = default;
};

}  // namespace MonitorKit
