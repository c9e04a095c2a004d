#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// What keeps a process below the machine's processors, the tightest bound that holds.
enum class ProcessorLimit {
    none,
    /// Its affinity mask (taskset, sched_setaffinity) names fewer processors.
    affinity,
    /// Its control group's processor set names fewer processors.
    cpuset,
    /// A control group on its path grants it less processor time than its processors
    /// could give (cpu.max, or cfs_quota_us over cfs_period_us).
    quota,
};

/// The processors this process may use: the ones it may run on and the processor time
/// its control groups grant it.
struct ProcessorAllowance {
    /// Processors online on the machine; 0 when that cannot be told.
    int machineProcessors = 0;
    /// Kernel numbers of the processors it may run on, ascending (its affinity within its
    /// processor set); empty when that cannot be told.
    std::vector<int> processors;
    /// Processors' worth of time the tightest quota on its control-group path grants
    /// (quota over period); absent when no group on the path has one.
    std::optional<double> quota;
    ProcessorLimit limit = ProcessorLimit::none;

    /// Processors' worth of time it can use at once: the processors it may run on, or
    /// the quota when that is less. Falls back on the machine's count, then 1.
    double processorsWorth() const;
    /// Threads that can keep that time busy: processorsWorth rounded up, at least 1.
    int count() const;
    /// processorsWorth as a share of the machine's processors (0 to 1); 1 when the
    /// machine's count is unknown.
    double fraction() const;
    /// Whether it is held below the machine's processors.
    bool limited() const { return limit != ProcessorLimit::none; }

    friend bool operator==(const ProcessorAllowance&, const ProcessorAllowance&) = default;
};

/// Processors' worth of a cgroup v2 "cpu.max" text ("200000 100000" is 2); absent for
/// "max" (no quota) and for anything malformed or not positive.
std::optional<double> parseCpuMax(std::string_view text);

/// Processors' worth of a cgroup v1 pair cpu.cfs_quota_us / cpu.cfs_period_us; absent
/// for a quota of -1 (none) and for anything malformed or not positive.
std::optional<double> parseCfsQuota(std::string_view quota, std::string_view period);

/// Reads the allowance of the calling thread (call it from the thread that sizes and runs
/// the work): its affinity from <proc>/thread-self/status ("Cpus_allowed_list"; on the
/// real /proc, sched_getaffinity when that cannot be read), its control groups from
/// <proc>/thread-self/cgroup and where their
/// hierarchies are mounted from <proc>/self/mountinfo, whose mount points are read below
/// `mounts` (the file-system root); every group from the process's own up to the
/// hierarchy's root counts, since a parent's quota holds its children too (v2 "cpu.max"
/// and "cpuset.cpus.effective"; v1 "cpu.cfs_quota_us"/"cpu.cfs_period_us" and
/// "cpuset.effective_cpus"). The machine's processors are <sys>/devices/system/cpu/online.
/// What cannot be read limits nothing.
ProcessorAllowance readProcessorAllowance(const SystemRoots& roots = {},
                                          const std::filesystem::path& mounts = "/");

/// The seconds of a cgroup "cpu.stat" text that the group was held back by its quota: v2
/// "throttled_usec", v1 "throttled_time" (nanoseconds). Absent when it has neither.
std::optional<double> throttledSecondsOfCpuStat(std::string_view text);

/// How long the control groups on the calling thread's path have been held back by their
/// processor quotas so far: the largest count among them (a parent held back holds its
/// children), from "cpu.stat" of the v2 and v1 "cpu" hierarchies found as
/// readProcessorAllowance finds them. Absent when no group on the path keeps the count.
std::optional<double> readQuotaThrottledSeconds(const SystemRoots& roots = {},
                                                const std::filesystem::path& mounts = "/");

}  // namespace Platform
