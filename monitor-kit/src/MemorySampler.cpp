/*
 * Converts page counts from the virtual memory statistics into a snapshot in bytes. The sample()
 * overloads differ in where the statistics come from, the given roots or a reader the caller
 * keeps, and both paths end in make(), which only does the arithmetic. A missing input gives no
 * snapshot at all, not a partly filled one.
 */
#include "MonitorKit/MemorySampler.hpp"

#include "MonitorKit/SystemInfo.hpp"

namespace MonitorKit {

std::optional<MemorySnapshot> MemorySampler::make(const std::optional<Platform::VmStatistics>& statistics,
                                                  std::optional<std::uint64_t> pageSize,
                                                  std::uint64_t totalMemory) {
    if (!statistics || !pageSize || *pageSize == 0) return std::nullopt;
    MemorySnapshot snapshot;
    snapshot.total = totalMemory;
    snapshot.free = statistics->freeCount * *pageSize;
    snapshot.active = statistics->activeCount * *pageSize;
    snapshot.inactive = statistics->inactiveCount * *pageSize;
    snapshot.wired = statistics->wireCount * *pageSize;
    snapshot.compressed = statistics->compressorPageCount * *pageSize;
    snapshot.compressorPresent = statistics->compressorPresent;
    // Inactive and free pages do not count as used. With 4096-byte pages, 100 active, 50 wired and
    // 10 compressed make 160 pages, or 655360 bytes.
    snapshot.used = snapshot.active + snapshot.wired + snapshot.compressed;
    return snapshot;
}

std::optional<MemorySnapshot> MemorySampler::sample(const Platform::SystemRoots& roots,
                                                    std::uint64_t totalMemory) {
    auto pageSize = Platform::pageSize();
    if (!pageSize) return std::nullopt;
    return make(Platform::readVmStatistics(*pageSize, roots), pageSize, totalMemory);
}

std::optional<MemorySnapshot> MemorySampler::sample(Platform::VmStatisticsReader& reader, std::uint64_t totalMemory) {
    // The page size cannot change while the process runs.
    static const std::optional<std::uint64_t> pageSize = Platform::pageSize();
    if (!pageSize) return std::nullopt;
    return make(reader.read(*pageSize), pageSize, totalMemory);
}

std::optional<MemorySnapshot> MemorySampler::sample(const Platform::SystemRoots& roots) {
    return sample(roots, SystemInfo::totalMemory());
}

}  // namespace MonitorKit
