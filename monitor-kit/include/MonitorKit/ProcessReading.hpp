#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/ExecutableLink.hpp"

namespace MonitorKit {

/// One process in one sampling pass.
struct ProcessReading {
    std::int32_t pid = 0;  ///< also the id
    std::string name;      ///< short process name
    /// Share of one core over the last interval: 1.0 is one busy core; a
    /// multi-threaded process can exceed 1.0.
    double cpuFraction = 0;
    std::uint64_t residentBytes = 0;
    /// Memory the process is charged for: anonymous + shared-memory resident pages
    /// + swapped-out pages (RssAnon + RssShmem + VmSwap); its resident size when
    /// that reads 0.
    std::uint64_t footprintBytes = 0;
    std::optional<std::string> path;  ///< the executable; absent when unreadable
    /// The desktop application the process belongs to (from its systemd scope or
    /// Flatpak sandbox); absent for processes outside any application.
    std::optional<std::string> applicationId;
    /// The start time as sampled (clock ticks after boot, stat field 22); 0 when
    /// unknown. With the pid it names this one process: an action taken later on
    /// the reading passes it so that a newcomer under the same pid is left alone.
    std::uint64_t startTicks = 0;
    /// Whether `cpuFraction` was measured over an interval; a process seen for the first
    /// time has no earlier count to measure against, so its 0 is no reading.
    bool cpuMeasured = true;
    /// One of the kernel's own threads: no executable, no memory of its own.
    bool kernelThread = false;
    /// The file the process ran at the sample; absent when it could not be read. An
    /// action checks it again, since an exec keeps the pid and the start time.
    std::optional<Platform::ExecutableId> executable = std::nullopt;
    /// The kernel's number for this process's lifetime (Platform::readProcessLifetime),
    /// which no later process gets; absent when unknown. An action checks it too: a pid
    /// can be handed out again within the start time's clock tick.
    std::optional<std::uint64_t> lifetime = std::nullopt;

    /// A reading whose footprint is `footprintBytes`, or `residentBytes` when absent.
    static ProcessReading make(std::int32_t pid, std::string name, double cpuFraction, std::uint64_t residentBytes,
                               std::optional<std::uint64_t> footprintBytes, std::optional<std::string> path,
                               std::optional<std::string> applicationId = std::nullopt) {
        return {pid, std::move(name), cpuFraction, residentBytes, footprintBytes.value_or(residentBytes), std::move(path),
                std::move(applicationId)};
    }

    std::int32_t id() const { return pid; }
    bool operator==(const ProcessReading&) const = default;
};

}  // namespace MonitorKit
