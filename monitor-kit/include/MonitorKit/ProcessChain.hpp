#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MonitorKit/ProcessNode.hpp"

namespace MonitorKit {

/// The parent chain of a process, root first (normally pid 1) and the process
/// asked about last.
struct ProcessChain {
    std::vector<ProcessNode> chain;

    /// The process asked about; absent for an empty chain.
    std::optional<ProcessNode> target() const {
        if (chain.empty()) return std::nullopt;
        return chain.back();
    }

    /// The nearest label from the process upwards: its own, else that of its
    /// closest labelled ancestor; absent when no node has one.
    std::optional<std::string> owningService() const {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (it->launchdService) return it->launchdService;
        }
        return std::nullopt;
    }

    /// Some node's starter is known to have exited.
    bool hasExitedParent() const {
        for (const auto& node : chain) {
            if (node.parentExited) return true;
        }
        return false;
    }

    bool operator==(const ProcessChain&) const = default;
};

}  // namespace MonitorKit
