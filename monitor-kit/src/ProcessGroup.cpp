/*
 * Answers questions about a finished process group: which pid stands for it, whether it may be
 * ended, and its share of the whole machine.
 */
#include "MonitorKit/ProcessGroup.hpp"

#include <algorithm>

#include "MonitorKit/ProcessFormat.hpp"
#include "MonitorKit/ProcessGrouping.hpp"

namespace MonitorKit {

std::optional<std::int32_t> ProcessGroup::primaryPID() const {
    if (members.empty()) return std::nullopt;
    auto smallest = [](auto begin, auto end) {
        return std::min_element(begin, end, [](const ProcessReading& a, const ProcessReading& b) { return a.pid < b.pid; })->pid;
    };
    // The lowest pid run directly from the bundle's own executable folder wins; helpers elsewhere
    // in the bundle count only when none does.
    if (bundlePath) {
        const std::string ownExecutables = *bundlePath + "/Contents/MacOS/";
        std::optional<std::int32_t> own;
        for (const auto& member : members) {
            if (member.path && member.path->starts_with(ownExecutables) && (!own || member.pid < *own)) own = member.pid;
        }
        if (own) return own;
        return smallest(members.begin(), members.end());
    }
    if (applicationId || id == ProcessGrouping::kernelGroupId) return smallest(members.begin(), members.end());
    // Groups built by ProcessGrouping::fold have their busiest member first.
    return members.front().pid;
}

bool ProcessGroup::canEnd() const {
    // A single kernel thread among the members is enough to rule out ending the group.
    return id != ProcessGrouping::kernelGroupId &&
           std::none_of(members.begin(), members.end(),
                        [](const ProcessReading& member) { return member.kernelThread; });
}

double ProcessGroup::machineSharePercent(int logicalCores) const {
    return ProcessFormat::machineSharePercent(cpuFraction, logicalCores);
}

}  // namespace MonitorKit
