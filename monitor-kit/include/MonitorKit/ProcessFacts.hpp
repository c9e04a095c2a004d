#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace MonitorKit {

/// What the kernel records about one process, read at one moment.
struct ProcessFacts {
    std::int32_t pid = 0;
    /// The parent as recorded now; an orphan shows its new parent (init or the
    /// nearest child subreaper), not the process that started it.
    std::int32_t ppid = 0;
    /// Never empty: Platform::processName, raw bytes.
    std::string name;
    /// The executable's path, raw bytes; absent when it cannot be read (another user's process).
    std::optional<std::string> path;
    /// The session id; -1 when unknown.
    std::int32_t session = -1;
    /// The real (not effective) user id.
    std::uint32_t uid = 0;
    /// Wall-clock start; absent when the boot time is unknown.
    std::optional<std::chrono::system_clock::time_point> startedAt;

    bool operator==(const ProcessFacts&) const = default;
};

}  // namespace MonitorKit
