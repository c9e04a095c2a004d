#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The "gpu-core-count" property along one GPU's device-tree path: the GPU's own
/// node first, then each ancestor node, nearest first, up to the tree's root. An
/// entry is absent where the node has no such property or it is not one or two
/// big-endian cells.
using GpuPropertyChain = std::vector<std::optional<std::int64_t>>;

/// One chain per DRM card (<sys>/class/drm/cardN, in N order) whose device has a
/// device-tree node (<device>/of_node). GPUs found through PCI or ACPI have no such
/// node and are not listed, as Linux offers no core count for them. Absent when the
/// DRM class itself cannot be listed.
std::optional<std::vector<GpuPropertyChain>> readGpuCoreCountChains(const SystemRoots& roots = {});

}  // namespace Platform
