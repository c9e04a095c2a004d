/*
 * Collects the performance level names that sysctl reports. A level without a name is skipped, so
 * a position in the result may differ from the level number.
 */
#include "MonitorKit/CPUTopology.hpp"

namespace MonitorKit {

std::vector<std::string> CPUTopology::perfLevelNames(const Platform::Sysctl& sysctl) {
    std::vector<std::string> names;
    auto levelCount = sysctl.integer("hw.nperflevels");
    if (!levelCount || *levelCount < 1) return names;
    for (int i = 0; i < *levelCount; ++i) {
        if (auto name = sysctl.text("hw.perflevel" + std::to_string(i) + ".name")) names.push_back(*name);
    }
    return names;
}

}  // namespace MonitorKit
