#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MonitorKit/ProcessReading.hpp"

namespace MonitorKit {

/// The processes of one application, or one process outside any application.
struct ProcessGroup {
    /// The bundle path; "app:" + the desktop application id; "kernel" for the
    /// kernel's own threads; or "pid:" + the pid.
    std::string id;
    /// The application's name, or the process's name for a single process.
    std::string name;
    /// The enclosing ".app" bundle; absent otherwise.
    std::optional<std::string> bundlePath;
    double cpuFraction = 0;             ///< sum of the members' shares of one core
    std::uint64_t footprintBytes = 0;   ///< sum of the members' footprints
    std::int64_t processCount = 0;
    /// Whether any member's CPU share was measured (ProcessReading::cpuMeasured).
    bool cpuMeasured = true;
    /// Highest CPU share first, then larger footprint first.
    std::vector<ProcessReading> members;
    /// The desktop application id of an application group without a bundle.
    std::optional<std::string> applicationId;

    /// The process that stands for the group: absent without members; for a
    /// bundle, the smallest pid among the bundle's own executables
    /// (<bundle>/Contents/MacOS/…), else the smallest pid; for a desktop
    /// application and for the kernel's threads, the smallest pid (the
    /// application's first process; the kernel's thread daemon); for a single
    /// process, its pid.
    std::optional<std::int32_t> primaryPID() const;
    /// Whether the user may be offered to end it: not the kernel's own threads,
    /// which no signal ends (and none should).
    bool canEnd() const;
    /// The group's CPU share of the whole machine, in percent.
    double machineSharePercent(int logicalCores) const;

    bool operator==(const ProcessGroup&) const = default;
};

}  // namespace MonitorKit
