/*
 * Gives CPU core levels their short tags and display names and adds up their logical cores. A
 * level's position in the list matters, because an unnamed level is named after its rank.
 */
#include "MonitorKit/CoreTopology.hpp"

#include <numeric>

namespace MonitorKit {

namespace {

// Level names come from the kernel and are ASCII; anything else has no letter tag.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Only the text is lower-cased, so the prefix must be passed in lower case.
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// "Performance" gives "P" and "super" gives "S", while an empty name or one such as "3x" gives
// "C".
std::string CoreTopology::tag(std::string_view name) {
    if (startsWithIgnoringCase(name, "performance")) return "P";
    if (startsWithIgnoringCase(name, "efficiency")) return "E";
    if (!name.empty()) {
        char first = name.front();
        if (first >= 'a' && first <= 'z') return std::string(1, static_cast<char>(first - 'a' + 'A'));
        if (first >= 'A' && first <= 'Z') return std::string(1, first);
    }
    return "C";
}

std::string CoreTopology::Level::tag() const {
    return CoreTopology::tag(name);
}

// The rank counts from 0, so an unnamed level at rank 2 becomes "Cluster 3".
std::string CoreTopology::Level::displayName(int rank) const {
    if (!name.empty()) return name;
    if (rank == 0) return "Performance";
    if (rank == 1) return "Efficiency";
    return "Cluster " + std::to_string(rank + 1);
}

int CoreTopology::totalLogicalCores() const {
    return std::accumulate(levels.begin(), levels.end(), 0,
                           [](int sum, const Level& level) { return sum + level.logicalCoreCount; });
}

}  // namespace MonitorKit
