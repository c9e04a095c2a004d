#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MonitorKit/ProcessGroup.hpp"

namespace ZelkorPro {

/// The name the sampler gave the process `pid` started at `startTicks`, where a sampled
/// group holds it (an unknown start time, 0, matches nothing); else `fallback` (a row of another reader: the
/// traffic or port scan). Every screen names one process alike this way, also after the process renamed
/// itself between the sampler's reading and another's. Raw bytes. Pure.
std::string sampledName(const std::vector<MonitorKit::ProcessGroup>& groups, std::int32_t pid,
                        std::uint64_t startTicks, const std::string& fallback);

}  // namespace ZelkorPro
