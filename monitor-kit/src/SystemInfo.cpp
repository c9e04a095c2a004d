/*
 * Answers questions about the machine that are expected to stay fixed while the program runs, such
 * as its model, core counts and memory. The functions that take a sysctl or roots read from that
 * source on each call, with a fallback for some values. Most of the functions without parameters
 * read once on first use and keep the result in a function-local static, so a failed read, seen as
 * an empty string, zero or nullopt, is kept until the process ends. The operating system string is
 * built anew on each call.
 */
#include "MonitorKit/SystemInfo.hpp"

#include <unistd.h>

#include <limits>

#include "Platform/MemInfo.hpp"
#include "Platform/OsRelease.hpp"
#include "MonitorKit/CoreTopologyReader.hpp"

namespace MonitorKit {

namespace {

// Registry searches on the original system stop after six parent levels; keep the
// same bound so a deep tree answers the same way.
constexpr std::size_t maxAncestorLevels = 6;

}  // namespace

std::string SystemInfo::readModelIdentifier(const Platform::Sysctl& sysctl) {
    // A text that reads but is empty counts as missing, so it falls through to hw.machine as well.
    if (auto model = sysctl.text("hw.model"); model && !model->empty()) return *model;
    if (auto machine = sysctl.text("hw.machine"); machine && !machine->empty()) return *machine;
    return {};
}

int SystemInfo::readLogicalCoreCount(const Platform::Sysctl& sysctl) {
    if (auto logical = sysctl.integer("hw.logicalcpu")) return *logical;
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, and a long can exceed int, so both ends are checked before
    // the cast; 0 means unknown.
    return online > 0 && online <= std::numeric_limits<int>::max() ? static_cast<int>(online) : 0;
}

std::uint64_t SystemInfo::readTotalMemory(const Platform::SystemRoots& roots) {
    if (auto total = Platform::readPhysicalMemoryBytes(roots)) return *total;
    long pages = ::sysconf(_SC_PHYS_PAGES);
    auto pageSize = Platform::pageSize();
    // The page count is widened before multiplying: 2,000,000 pages of 4096 bytes make
    // 8,192,000,000, which would overflow a 32-bit long.
    if (pages > 0 && pageSize) return static_cast<std::uint64_t>(pages) * *pageSize;
    return 0;
}

SystemInfo::ClusterInfo SystemInfo::readClusterInfo(const Platform::Sysctl& sysctl) {
    // Each level falls back to 0 by itself, so one missing count leaves the other intact.
    return {sysctl.integer("hw.perflevel0.logicalcpu").value_or(0),
            sysctl.integer("hw.perflevel1.logicalcpu").value_or(0)};
}

std::optional<int> SystemInfo::gpuCoreCount(
    const std::optional<std::vector<Platform::GpuPropertyChain>>& chains) {
    if (!chains) return std::nullopt;
    for (const auto& chain : *chains) {
        // Index 0 and six further levels are tried, seven entries at most. The first positive
        // value that fits an int wins: a chain of nothing, 0, 10 yields 10.
        for (std::size_t level = 0; level < chain.size() && level <= maxAncestorLevels; ++level) {
            const auto& value = chain[level];
            if (value && *value > 0 && *value <= std::numeric_limits<int>::max())
                return static_cast<int>(*value);
        }
    }
    return std::nullopt;
}

std::optional<int> SystemInfo::readGpuCoreCount(const Platform::SystemRoots& roots) {
    return gpuCoreCount(Platform::readGpuCoreCountChains(roots));
}

std::string SystemInfo::operatingSystemString(const Platform::SystemRoots& roots) {
    auto os = Platform::readOperatingSystemName(roots);
    return os.name + " " + os.version;
}

const std::string& SystemInfo::modelIdentifier() {
    // Initialization of a local static is thread-safe, so concurrent first callers share one read.
    static const std::string value = readModelIdentifier(Platform::Sysctl::system());
    return value;
}

int SystemInfo::logicalCoreCount() {
    static const int value = readLogicalCoreCount(Platform::Sysctl::system());
    return value;
}

std::uint64_t SystemInfo::totalMemory() {
    static const std::uint64_t value = readTotalMemory(Platform::SystemRoots{});
    return value;
}

SystemInfo::ClusterInfo SystemInfo::clusterInfo() {
    static const ClusterInfo value = readClusterInfo(Platform::Sysctl::system());
    return value;
}

const CoreTopology& SystemInfo::topology() {
    static const CoreTopology value = CoreTopologyReader::current();
    return value;
}

std::optional<int> SystemInfo::gpuCoreCount() {
    static const std::optional<int> value = readGpuCoreCount(Platform::SystemRoots{});
    return value;
}

std::string SystemInfo::operatingSystemString() {
    return operatingSystemString(Platform::SystemRoots{});
}

}  // namespace MonitorKit
