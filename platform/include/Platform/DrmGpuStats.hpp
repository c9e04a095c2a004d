#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// What the DRM class tells about one GPU (<sys>/class/drm/cardN, connectors left out).
struct DrmCard {
    std::string name;    ///< "card0"
    std::string driver;  ///< the kernel driver ("amdgpu", "i915", "xe", …); empty when unknown
    std::string pciSlot; ///< the device's bus address ("0000:03:00.0"); matches drm-pdev of fdinfo
    std::optional<std::uint64_t> busyPercent;  ///< device/gpu_busy_percent (amdgpu)
    std::optional<std::uint64_t> vramUsedBytes;  ///< device/mem_info_vram_used
    std::optional<std::uint64_t> gttUsedBytes;   ///< device/mem_info_gtt_used: system memory mapped for the GPU

    bool operator==(const DrmCard&) const = default;
};

/// The cards in N order; absent when <sys>/class/drm cannot be listed.
std::optional<std::vector<DrmCard>> readDrmCards(const SystemRoots& roots = {});

/// The engine busy times of one DRM client, from the "drm-*" keys of
/// <proc>/<pid>/fdinfo/<fd> (the kernel's DRM client usage stats).
struct DrmClientUsage {
    std::string driver;  ///< drm-driver
    std::string pciSlot; ///< drm-pdev
    std::string clientId;  ///< drm-client-id: several descriptors may share one client
    std::map<std::string, std::uint64_t> engineNanos;     ///< drm-engine-<name>, ns busy since the client opened
    std::map<std::string, std::uint64_t> engineCapacity;  ///< drm-engine-capacity-<name>, 1 when absent

    bool operator==(const DrmClientUsage&) const = default;
};

/// Parses one fdinfo text; absent unless it carries drm-driver and drm-client-id.
std::optional<DrmClientUsage> parseDrmFdinfo(std::string_view text);

/// Every DRM client of the processes this user may inspect, one entry per
/// (drm-pdev, drm-client-id), found through descriptors open on /dev/dri/.
std::vector<DrmClientUsage> readDrmClients(const SystemRoots& roots = {});

/// The processes holding a DRM client open: a /dev/dri/ descriptor whose fdinfo
/// carries drm-client-id. Absent when no such fdinfo could be read at all (nothing
/// open on /dev/dri/, or other users' processes hidden), which is not the same as
/// "no GPU clients".
std::optional<std::set<pid_t>> readDrmClientPids(const SystemRoots& roots = {});

}  // namespace Platform
