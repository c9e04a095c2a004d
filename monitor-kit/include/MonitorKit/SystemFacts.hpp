#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Mounts.hpp"
#include "Platform/PowerSources.hpp"
#include "Platform/Sysctl.hpp"
#include "Platform/SystemRoots.hpp"

namespace MonitorKit {

/// Facts about the machine that change; every call reads afresh. Synchronous and
/// callable from any thread; they share no state. volumes() and battery() touch
/// the file system and belong off the GUI thread.
namespace SystemFacts {

/// A mounted volume a user cares about.
struct Volume {
    /// "/" or the mount point of a removable or network volume.
    std::string mount;
    /// False for network file systems.
    bool isLocal = true;
    std::uint64_t totalBytes = 0;
    /// Space an unprivileged user can still write.
    std::uint64_t freeBytes = 0;

    bool operator==(const Volume&) const = default;
};

/// The internal battery. Capacities are in the unit the battery reports (µWh or
/// µAh on Linux).
struct Battery {
    bool isInstalled = false;
    /// 0…100.
    std::optional<int> percent;
    /// True on battery, false on external power.
    std::optional<bool> onBattery;
    std::int64_t designCapacity = 0;
    std::int64_t maxCapacity = 0;
    /// Absent when the battery does not count its cycles.
    std::optional<std::int64_t> cycleCount;

    bool operator==(const Battery&) const = default;
};

struct LoadAverages {
    double one = 0;
    double five = 0;
    double fifteen = 0;

    bool operator==(const LoadAverages&) const = default;
};

/// The kernel's memory-pressure level number, passed through for callers to
/// interpret: 1 normal, 2 warning, 4 critical (from memory PSI on Linux, see
/// Platform::memoryPressureLevel). Absent when the kernel has no PSI.
std::optional<int> memoryPressureRaw(const Platform::Sysctl& sysctl = Platform::Sysctl::system());

/// Swap in use, in bytes; absent when unreadable or when the machine has no swap space.
std::optional<std::uint64_t> swapUsedBytes(const Platform::SystemRoots& roots = {});

/// The 1-, 5- and 15-minute load averages; present only when all three read.
std::optional<LoadAverages> loadAverages(const Platform::SystemRoots& roots = {});

/// Seconds from the boot moment to `now`, from <proc>/uptime (hundredths, suspend
/// included), else from the whole-second boot time of <proc>/stat; absent when
/// neither can be read, or when `now` lies before the boot.
std::optional<double> secondsSinceBoot(std::chrono::system_clock::time_point now,
                                       const Platform::SystemRoots& roots = {});
/// The same for a known boot moment (seconds since 1970 plus microseconds).
std::optional<double> secondsSinceBoot(std::chrono::system_clock::time_point now,
                                       std::optional<std::int64_t> bootSeconds,
                                       std::int32_t bootMicroseconds = 0);

/// Reads a volume's capacity; the default uses statvfs, bounded in time for
/// network file systems so a dead server cannot hang the caller.
using CapacityReader = std::function<std::optional<Platform::VolumeCapacity>(const Platform::MountEntry&)>;
CapacityReader defaultCapacityReader();

/// The root volume first, always (statvfs("/"), even when the mount table does not
/// list "/", as in a chroot), then the removable and network volumes
/// (Platform::isUserVisibleVolume) in mount-table order, each mount point once. A
/// volume whose capacity cannot be read or is 0 is left out.
std::vector<Volume> volumes(const Platform::SystemRoots& roots = {},
                            const CapacityReader& reader = defaultCapacityReader());
/// The same over a given mount table.
std::vector<Volume> volumes(const std::optional<std::vector<Platform::MountEntry>>& mounts,
                            const CapacityReader& reader);

/// The internal battery; with none, isInstalled is false and no figures are set.
Battery battery(const Platform::SystemRoots& roots = {});

/// The battery from the power-source list and the battery controller's properties:
/// each "InternalBattery" source marks a battery as found and sets percent
/// (current × 100 ÷ max, integer division, at most 100, when max ≥ 1) and
/// onBattery (state == "Battery Power"); a later source overwrites what it
/// reports. Without controller properties the capacities are 0; with them the
/// battery counts as installed when a source was found, or when "installed" is not
/// 0 and a design capacity is reported.
Battery makeBattery(const std::vector<Platform::PowerSourceDescription>& sources,
                    const std::optional<Platform::SmartBatteryProperties>& controller);

}  // namespace SystemFacts

}  // namespace MonitorKit
