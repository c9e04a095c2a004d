/*
 * Builds a core topology from sysctl values, with one entry per performance level, or a single
 * unnamed level when no levels are reported.
 */
#include "MonitorKit/CoreTopologyReader.hpp"

#include <algorithm>

namespace MonitorKit {

namespace {

std::string levelKey(int level, const char* field) {
    return "hw.perflevel" + std::to_string(level) + "." + field;
}

}  // namespace

// Pairs the lists by position up to the shorter one. Dropping a level without cores moves later
// levels up a rank.
CoreTopology CoreTopologyReader::make(const std::vector<std::string>& names, const std::vector<int>& counts) {
    CoreTopology topology;
    std::size_t n = std::min(names.size(), counts.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (counts[i] > 0) topology.levels.push_back({names[i], counts[i]});
    }
    return topology;
}

CoreTopology CoreTopologyReader::current(const Platform::Sysctl& sysctl) {
    auto levelCount = sysctl.integer("hw.nperflevels");
    if (levelCount && *levelCount >= 1) {
        std::vector<std::string> names;
        std::vector<int> counts;
        for (int i = 0; i < *levelCount; ++i) {
            // Missing values are filled in so that both lists stay aligned; make then drops a
            // level whose count is 0.
            names.push_back(sysctl.text(levelKey(i, "name")).value_or(""));
            counts.push_back(sysctl.integer(levelKey(i, "logicalcpu")).value_or(0));
        }
        return make(names, counts);
    }
    auto logical = sysctl.integer("hw.logicalcpu");
    if (logical && *logical >= 1) return CoreTopology{{{"", *logical}}};
    return {};
}

}  // namespace MonitorKit
