#pragma once

#include <string>
#include <vector>

#include "Platform/Sysctl.hpp"

namespace MonitorKit {

/// The kernel's performance-level names. Stateless; callable from any thread.
namespace CPUTopology {

/// The level names in level order ("hw.nperflevels", "hw.perflevelN.name"); levels
/// whose name cannot be read are skipped; empty when the level count is unreadable
/// or below 1.
std::vector<std::string> perfLevelNames(const Platform::Sysctl& sysctl = Platform::Sysctl::system());

}  // namespace CPUTopology

}  // namespace MonitorKit
