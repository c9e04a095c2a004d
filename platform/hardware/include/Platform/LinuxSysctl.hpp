#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Platform/MemoryPressure.hpp"
#include "Platform/Sysctl.hpp"
#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One kind of core, as Linux describes hybrid processors.
struct PerformanceLevel {
    std::string name;
    int logicalCpuCount = 0;

    bool operator==(const PerformanceLevel&) const = default;
};

/// Answers the kernel-fact names from /proc, /sys and uname:
///   hw.model          the machine's name (readMachineName in MachineIdentity.hpp)
///   hw.machine        uname's machine (x86_64, aarch64, …)
///   hw.logicalcpu     number of online CPUs (<sys>/devices/system/cpu/online)
///   hw.nperflevels    number of core kinds, only on hybrid processors (see
///                     readPerformanceLevels); unreadable on uniform ones
///   hw.perflevelN.name, hw.perflevelN.logicalcpu   the kinds, fastest first
///   kern.memorystatus_vm_pressure_level            memory PSI mapped to 1/2/4
///                                                  (see MemoryPressure.hpp)
/// Every other name is unreadable. The pressure, asked for on every sampling pass,
/// is read through one MemoryPressureReader per object (its file kept open on
/// procfs), shared by the calling threads under a lock.
class LinuxSysctl final : public Sysctl {
  public:
    explicit LinuxSysctl(SystemRoots roots = {});

    std::optional<std::int32_t> integer(std::string_view name) const override;
    std::optional<std::string> text(std::string_view name) const override;

    const SystemRoots& roots() const { return m_roots; }

  private:
    SystemRoots m_roots;
    mutable std::mutex m_pressureLock;
    mutable MemoryPressureReader m_pressure;
};

/// The core kinds of a hybrid processor, fastest first, counting online CPUs only:
/// - Intel hybrid parts expose one PMU per kind: <sys>/devices/cpu_core/cpus
///   ("Performance") and <sys>/devices/cpu_atom/cpus ("Efficiency");
/// - ARM big.LITTLE parts give each CPU a relative cpu_capacity
///   (<sys>/devices/system/cpu/cpuN/cpu_capacity); CPUs of equal capacity form one
///   level, the largest capacity first: "Performance" first, "Efficiency" last, and
///   "Cluster N" (N = position + 1) for levels in between.
/// Empty for a processor with one kind of core, or when nothing can be read.
std::vector<PerformanceLevel> readPerformanceLevels(const SystemRoots& roots = {});

}  // namespace Platform
