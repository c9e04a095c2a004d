#include "MonitorKit/ProcessAncestry.hpp"

#include <algorithm>
#include <unordered_set>

#include "Platform/ProcStat.hpp"
#include "Platform/ProcessRecord.hpp"

namespace MonitorKit::ProcessAncestry {

std::optional<ProcessChain> resolve(std::int32_t pid, const FactsReader& readFacts,
                                    const ExistenceTest& exists, const ServiceLookup& service) {
    if (pid < 1) return std::nullopt;
    std::vector<ProcessNode> walk;  // the asked process first
    std::unordered_set<std::int32_t> visited;
    std::int32_t current = pid;
    for (;;) {
        if (!visited.insert(current).second) break;
        const auto facts = readFacts(current);
        if (!facts) {
            if (!walk.empty() && !exists(current)) walk.back().parentExited = true;
            break;
        }
        if (!walk.empty()) {
            ProcessNode& child = walk.back();
            if (facts->startedAt && child.startedAt && *facts->startedAt > *child.startedAt) {
                child.parentExited = true;  // the pid now belongs to a younger process
                break;
            }
            // A child that does not lead its session was forked inside it; a parent in
            // another session has adopted it. Session 0 is a real session on Linux (an
            // init that never called setsid(), as in containers), so only -1 (unknown)
            // disqualifies the parent.
            if (child.session >= 1 && child.session != child.pid && facts->session >= 0 &&
                facts->session != child.session) {
                child.parentExited = true;
            }
        }
        walk.push_back(ProcessNode::from(*facts, service(facts->pid)));
        if (facts->ppid <= 0 || facts->pid == 1) break;
        current = facts->ppid;
    }
    if (walk.empty()) return std::nullopt;
    std::reverse(walk.begin(), walk.end());
    return ProcessChain{std::move(walk)};
}

std::optional<ProcessFacts> readFacts(std::int32_t pid, const Platform::SystemRoots& roots,
                                      std::optional<std::int64_t> bootTime) {
    if (pid < 1) return std::nullopt;
    const auto record = Platform::readProcessRecord(pid, roots);
    // Without the status file the real uid is unknown; guessing 0 would claim root.
    if (!record || !record->realUid) return std::nullopt;

    ProcessFacts facts;
    facts.pid = pid;
    facts.ppid = record->stat.ppid;
    facts.session = record->stat.session;
    facts.uid = *record->realUid;
    if (!bootTime) bootTime = Platform::readBootTime(roots);
    if (bootTime) {
        const auto ticks = static_cast<std::int64_t>(record->stat.startTicks);
        const auto perSecond = Platform::clockTicksPerSecond();
        const auto sinceBoot = std::chrono::seconds(ticks / perSecond) +
                               std::chrono::nanoseconds((ticks % perSecond) * 1'000'000'000 / perSecond);
        facts.startedAt = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(*bootTime) +
                                                                            sinceBoot));
    }
    facts.name = Platform::processName(*record);
    facts.path = record->exePath;
    return facts;
}

bool exists(std::int32_t pid, const Platform::SystemRoots& roots) {
    return Platform::processExists(pid, roots);
}

std::vector<ProcessFacts> allProcesses(const Platform::SystemRoots& roots) {
    std::vector<ProcessFacts> all;
    const auto bootTime = Platform::readBootTime(roots);
    for (pid_t pid : Platform::listProcessIds(roots)) {
        if (auto facts = readFacts(pid, roots, bootTime)) all.push_back(std::move(*facts));
    }
    return all;
}

}  // namespace MonitorKit::ProcessAncestry
