#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/GpuDevices.hpp"
#include "Platform/Sysctl.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/CoreTopology.hpp"

namespace MonitorKit {

/// Facts about this machine that cannot change while the process runs. Each cached
/// fact is read on first use (exactly once, even when first asked for from several
/// threads at once) and kept for the life of the process; a fact that fell back on
/// its first read keeps its fallback. The read… functions do the same reads uncached
/// for a machine described by other roots.
namespace SystemInfo {

/// Logical CPUs of performance levels 0 and 1; 0 where unreadable.
struct ClusterInfo {
    int performanceLogicalCount = 0;
    int efficiencyLogicalCount = 0;

    bool hasMultipleClusters() const { return performanceLogicalCount > 0 && efficiencyLogicalCount > 0; }
    bool operator==(const ClusterInfo&) const = default;
};

/// The machine's model ("hw.model": Platform::readMachineName, the device-tree model or
/// the DMI vendor with the product or processor name, else "hw.machine": x86_64,
/// aarch64, …); empty when neither reads.
const std::string& modelIdentifier();
/// Logical (online) CPUs.
int logicalCoreCount();
/// Physical memory in bytes.
std::uint64_t totalMemory();
ClusterInfo clusterInfo();
/// The performance levels (CoreTopologyReader::current()).
const CoreTopology& topology();
/// The GPU's core count; absent when no GPU reports one (always on PCI GPUs).
std::optional<int> gpuCoreCount();
/// The operating system's name, a blank and its version ("Debian GNU/Linux 12
/// (bookworm)"); read anew on every call.
std::string operatingSystemString();

std::string readModelIdentifier(const Platform::Sysctl& sysctl);
/// "hw.logicalcpu", else the C library's count of online processors.
int readLogicalCoreCount(const Platform::Sysctl& sysctl);
/// MemTotal, else the C library's physical page count times the page size, else 0.
std::uint64_t readTotalMemory(const Platform::SystemRoots& roots);
ClusterInfo readClusterInfo(const Platform::Sysctl& sysctl);
std::optional<int> readGpuCoreCount(const Platform::SystemRoots& roots);
std::string operatingSystemString(const Platform::SystemRoots& roots);

/// The first positive "gpu-core-count" of each GPU in order: the GPU's own value,
/// else the nearest of at most six ancestors. Zero and negative values count as
/// missing; absent when the search failed or nothing positive was found.
std::optional<int> gpuCoreCount(const std::optional<std::vector<Platform::GpuPropertyChain>>& chains);

}  // namespace SystemInfo

}  // namespace MonitorKit
