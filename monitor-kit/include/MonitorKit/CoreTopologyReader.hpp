#pragma once

#include <string>
#include <vector>

#include "Platform/Sysctl.hpp"
#include "MonitorKit/CoreTopology.hpp"

namespace MonitorKit {

/// Reads the core topology from the kernel facts. Stateless; callable from any thread.
namespace CoreTopologyReader {

/// The machine's topology now: the performance levels ("hw.nperflevels",
/// "hw.perflevelN.name", "hw.perflevelN.logicalcpu") when the level count reads as
/// 1 or more; otherwise one unnamed level of "hw.logicalcpu" CPUs; otherwise no
/// levels. Never fails.
CoreTopology current(const Platform::Sysctl& sysctl = Platform::Sysctl::system());

/// Pairs names and counts by position up to the shorter list, keeping only
/// positions with a count above 0.
CoreTopology make(const std::vector<std::string>& names, const std::vector<int>& counts);

}  // namespace CoreTopologyReader

}  // namespace MonitorKit
