#pragma once

#include <CommandKit/CommandRunner.hpp>
#include <Platform/SystemRoots.hpp>

#include <MonitorKit/SystemFacts.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HealthKit/HealthInput.hpp"

namespace HealthKit {

/// Runs one external program; the default is CommandKit::CommandRunner::run.
using CommandRun = std::function<CommandKit::CommandResult(
    const std::string& executable, const std::vector<std::string>& arguments, double timeout,
    std::int64_t outputLimit, const std::optional<CommandKit::Environment>& environment)>;

/// Where the check-up looks, and with what; tests replace any of these.
struct HealthProbeOptions {
    CommandRun run;
    Platform::SystemRoots roots;
    /// Capacities of the mounted volumes; the default gives up on a dead network mount.
    MonitorKit::SystemFacts::CapacityReader capacityReader;
    /// The display text of one zombie from its pid and parent pid; default
    /// "PID <pid> (parent <ppid>)".
    std::function<std::string(std::string_view pid, std::string_view ppid)> zombieText;
    /// Whether nft may be asked for the ruleset (it needs root); default: the effective
    /// uid is 0.
    std::optional<bool> privileged;
    /// Logical processors online; default sysconf.
    std::optional<std::int64_t> logicalCores;
    std::string lsblkPath = "/usr/bin/lsblk";
    std::string smartctlPath = "/usr/sbin/smartctl";
    std::string nftPath = "/usr/sbin/nft";
    std::string systemctlPath = "/usr/bin/systemctl";
};

/// Limits of every command the check-up runs.
inline constexpr double probeTimeout = 8.0;
inline constexpr std::int64_t diskOutputLimit = 1'048'576;
inline constexpr std::int64_t securityOutputLimit = 8'388'608;
/// The most disks asked for their health in one check-up.
inline constexpr std::size_t maxDisksQueried = 8;

/// The whole disks lsblk lists (at most maxDisksQueried, names checked against
/// /sys/block) with the health smartctl reports where the device can be read.
std::vector<DiskHealth> probeDisks(const HealthProbeOptions& options);

/// The four protections, each with the reason when it cannot be determined.
SecurityState probeSecurity(const HealthProbeOptions& options);

/// One display text per zombie process, from /proc.
std::vector<std::string> probeZombies(const HealthProbeOptions& options);

/// The hottest thermal zone's level against its trip points; absent without a
/// readable zone.
std::optional<ThermalLevel> probeThermal(const Platform::SystemRoots& roots);

/// Gathers one check-up input. Blocking: every command is bounded by probeTimeout and
/// its output limit, the disks are asked on a second thread while the rest is read,
/// and volumes on a dead network mount are given up on, so it returns within about
/// ten times probeTimeout at worst. Never fails; what cannot be read stays empty or
/// absent. Call it off the GUI thread.
HealthInput collectHealthInput(std::optional<double> hottestCelsius, const HealthProbeOptions& options = {});

}  // namespace HealthKit
