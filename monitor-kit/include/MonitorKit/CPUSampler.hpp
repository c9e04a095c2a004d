#pragma once

#include <optional>

#include "Platform/ProcStat.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/CPUSnapshot.hpp"
#include "MonitorKit/PerCoreTicks.hpp"

namespace MonitorKit {

/// Reads CPU tick counters and turns two of them into load. Stateless: the caller
/// keeps the previous counters. Callable from any thread.
namespace CPUSampler {

/// The current counters of every online CPU (<proc>/stat); absent when they cannot
/// be read.
std::optional<PerCoreTicks> sampleTicks(const Platform::SystemRoots& roots = {});
/// The same through a reader that a sampling loop keeps from pass to pass.
std::optional<PerCoreTicks> sampleTicks(Platform::ProcessorTicksReader& reader);

/// Load since `previous`, or since boot when there is no comparable previous
/// sample (none, another core count, or other CPU numbers). Absent only when
/// `current` has no cores.
///
/// With a comparable sample each core's fraction is its busy delta over its total
/// delta (0 when nothing elapsed) and the overall usage is weighted by each core's
/// elapsed ticks. A core whose counters went backwards (a CPU replugged, a kernel
/// that lowered iowait) cannot give a delta: it reports its since-boot fraction
/// instead, and the overall usage is then the plain mean of the cores. Since boot,
/// the overall usage is the plain mean as well. Every fraction lies in 0…1.
std::optional<CPUSnapshot> usage(const std::optional<PerCoreTicks>& previous, const PerCoreTicks& current);

}  // namespace CPUSampler

}  // namespace MonitorKit
