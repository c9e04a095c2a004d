#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/DrmGpuStats.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/GPUReading.hpp"

namespace MonitorKit {

/// The load and memory of the busiest GPU, from the DRM class.
///
/// A card that publishes gpu_busy_percent (amdgpu) is read directly:
///   "Device Utilization %" = gpu_busy_percent
///   "Alloc system memory"  = mem_info_gtt_used (system memory mapped for the GPU)
///   "In use system memory" = mem_info_vram_used
/// Any other card (i915, xe, …) is measured from its clients' engine busy times in
/// /proc/<pid>/fdinfo: the busiest engine's share of the time since the previous
/// sample, summed over clients and divided by the engine's capacity. Such a card
/// has a figure from its second sample on, and only counts the processes this
/// user may inspect.
///
/// Thread-safe; monitors share `shared()`, so the busy-time interval is the time
/// since the previous sample of any monitor (a sample less than 200 ms after the
/// previous one repeats its figure). The cards are listed through a
/// Platform::DrmCardReader: a card plugged in while sampling counts within its
/// relistInterval.
class GPUSampler {
public:
    using Clock = std::chrono::steady_clock;

    explicit GPUSampler(Platform::SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);
    static GPUSampler& shared();

    /// The reading of the GPU with the highest utilisation (the first of equals);
    /// absent when no GPU has a usable figure.
    std::optional<GPUReading> sample();

    /// The busiest of `readings`: a later one wins only when strictly busier.
    static std::optional<GPUReading> busiest(const std::vector<GPUReading>& readings);

private:
    /// Utilisation by PCI slot from the clients' engine busy times.
    std::map<std::string, double> clientUtilization();

    Platform::SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    Platform::DrmCardReader m_cards;
    // Busy time of each client at the previous walk, by (pci slot, client id, engine).
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t> m_previousBusy;
    std::optional<Clock::time_point> m_previousWalk;
    std::map<std::string, double> m_lastUtilization;  ///< by pci slot
};

}  // namespace MonitorKit
