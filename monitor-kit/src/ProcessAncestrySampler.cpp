#include "MonitorKit/ProcessAncestrySampler.hpp"

#include <algorithm>

#include "Platform/ProcStat.hpp"
#include "Platform/ProcessRecord.hpp"

namespace MonitorKit {

bool ProcessAncestrySampler::isAvailable(const Platform::SystemRoots& roots) {
    return Platform::listProcessIds(roots).size() > 3;
}

std::optional<ProcessChain> ProcessAncestrySampler::chain(std::int32_t pid) const {
    if (pid < 1) return std::nullopt;
    // One boot time for the whole walk, so that start times compare exactly.
    const auto bootTime = Platform::readBootTime(m_roots);
    return ProcessAncestry::resolve(
        pid, [&](std::int32_t p) { return ProcessAncestry::readFacts(p, m_roots, bootTime); },
        [&](std::int32_t p) { return ProcessAncestry::exists(p, m_roots); },
        [](std::int32_t) { return std::optional<std::string>(); });
}

std::optional<ProcessChain> ProcessAncestrySampler::chain(
    std::int32_t pid, const ProcessAncestry::ServiceLookup& service) const {
    auto result = chain(pid);
    if (!result) return result;
    for (auto& node : result->chain) node.launchdService = service(node.pid);
    return result;
}

std::vector<ProcessFacts> ProcessAncestrySampler::children(std::int32_t pid) const {
    // The kernel's own lists of a process's children cost what the children do; only
    // without them is every process of the machine read to find the few.
    if (const auto pids = Platform::readChildProcessIds(pid, m_roots)) {
        std::vector<ProcessFacts> children;
        const auto bootTime = Platform::readBootTime(m_roots);
        for (const pid_t child : *pids) {
            auto facts = ProcessAncestry::readFacts(child, m_roots, bootTime);
            if (facts && facts->ppid == pid && facts->pid != pid) children.push_back(std::move(*facts));
        }
        return children;
    }
    auto all = ProcessAncestry::allProcesses(m_roots);
    std::erase_if(all, [pid](const ProcessFacts& facts) { return facts.ppid != pid || facts.pid == pid; });
    std::sort(all.begin(), all.end(),
              [](const ProcessFacts& a, const ProcessFacts& b) { return a.pid < b.pid; });
    return all;
}

}  // namespace MonitorKit
