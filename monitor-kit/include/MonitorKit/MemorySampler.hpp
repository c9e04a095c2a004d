#pragma once

#include <cstdint>
#include <optional>

#include "Platform/MemInfo.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/MemorySnapshot.hpp"

namespace MonitorKit {

/// Reads the memory figures. Stateless; callable from any thread.
namespace MemorySampler {

/// The current figures with `SystemInfo::totalMemory()` as total; absent when the
/// statistics or the page size cannot be read.
std::optional<MemorySnapshot> sample(const Platform::SystemRoots& roots = {});

/// The same with an explicit total (for a machine described by `roots`).
std::optional<MemorySnapshot> sample(const Platform::SystemRoots& roots, std::uint64_t totalMemory);

/// The same through a reader that a sampling loop keeps from pass to pass.
std::optional<MemorySnapshot> sample(Platform::VmStatisticsReader& reader, std::uint64_t totalMemory);

/// Page counts times the page size; used = active + wired + compressed. Absent when
/// either input is missing or the page size is 0: an unknown page size must not
/// turn into a section of zeros.
std::optional<MemorySnapshot> make(const std::optional<Platform::VmStatistics>& statistics,
                                   std::optional<std::uint64_t> pageSize, std::uint64_t totalMemory);

}  // namespace MemorySampler

}  // namespace MonitorKit
