#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "MonitorKit/ProcessFacts.hpp"

namespace MonitorKit {

/// One link of a parent chain: the facts of a process, the service that owns it
/// and whether the process that started it is known to have exited.
struct ProcessNode {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::string name;
    std::optional<std::string> path;
    std::int32_t session = -1;
    std::uint32_t uid = 0;
    std::optional<std::chrono::system_clock::time_point> startedAt;
    /// The service label the caller's lookup gave for this pid.
    std::optional<std::string> launchdService;
    /// The process that started this one has exited (its parent link now points
    /// elsewhere, or at a younger process that reused the pid).
    bool parentExited = false;

    std::int32_t id() const { return pid; }

    /// A node carrying `facts`, with the given label and no exit mark.
    static ProcessNode from(const ProcessFacts& facts, std::optional<std::string> service = std::nullopt) {
        return {facts.pid, facts.ppid,      facts.name,         facts.path, facts.session,
                facts.uid, facts.startedAt, std::move(service), false};
    }

    bool operator==(const ProcessNode&) const = default;
};

}  // namespace MonitorKit
