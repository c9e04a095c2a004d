#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/KeptFile.hpp"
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

/// readDrmCards for a sampler that asks again and again, with the same results: the
/// cards (name, driver, slot) are listed once and then only every `relistInterval`,
/// at once when a card went away (a figure that read at the previous read no longer
/// reads; for a card without figures, its class entry is gone), or after relist();
/// between two listings only the figure files of the listed cards are read, through
/// KeptFiles. So a card that appears while the sampler runs shows up at the first
/// read at least `relistInterval` after the previous listing, and one that went away
/// is gone from the next read. Not thread-safe: one owner.
class DrmCardReader {
public:
    using Clock = std::chrono::steady_clock;
    /// GPUs come and go with a driver loaded late or an external GPU plugged in,
    /// rare events; 30 s bounds how late one is seen.
    static constexpr std::chrono::seconds relistInterval{30};

    explicit DrmCardReader(SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);
    /// As readDrmCards.
    std::optional<std::vector<DrmCard>> read();
    /// Lists the cards again at the next read.
    void relist() { m_listedAt.reset(); }

private:
    struct Listed {
        DrmCard card;
        std::string entry;  ///< <sys>/class/drm/cardN
        KeptFile busy, vram, gtt;
    };
    void list();
    bool readFigures(std::vector<DrmCard>& cards);

    SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    std::optional<std::vector<Listed>> m_cards;  ///< absent when the class cannot be listed
    std::optional<Clock::time_point> m_listedAt;
};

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
