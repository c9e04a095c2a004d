#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/AccelDevices.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ANEReading.hpp"

namespace MonitorKit {

/// The neural accelerator, from the kernel's accel class: whether there is one,
/// which processes hold it open (descriptors on /dev/accel/), and, where the driver
/// publishes a busy-time counter (npu_busy_time_us), its load since the previous
/// sample. Linux offers no accelerator power figure, so `powerWatts` stays absent.
///
/// Thread-safe; monitors share `shared()`. sample() lists the devices through a
/// Platform::AccelDeviceReader: one loaded while sampling counts within its
/// relistInterval; isAvailable() lists them afresh.
class ANESampler {
public:
    using Clock = std::chrono::steady_clock;

    /// The accelerator's rated maximum power; 8 W is 100 % on the power-to-load scale.
    static constexpr double ratedMaxPowerWatts = 8.0;

    explicit ANESampler(Platform::SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);
    static ANESampler& shared();

    /// True when the machine has at least one accelerator.
    bool isAvailable();
    /// One label per process holding an accelerator open, without repeats, in pid order.
    std::vector<std::string> activeClients();
    /// Absent without an accelerator. Otherwise a reading with the clients,
    /// `isAvailable` true, power absent and the utilisation measured since the
    /// previous sample (absent on the first sample, or when no busy time is published).
    std::optional<ANEReading> sample();

    /// The label of a client described as "<id>, <name>": "<name> (<ID>)", the id
    /// upper-cased ("pid 412, imageworker" gives "imageworker (PID 412)"); any other
    /// text (no comma, more than two pieces) is returned unchanged. Pieces are trimmed
    /// and empty ones dropped.
    static std::string clientLabel(std::string_view creator);

private:
    Platform::SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    Platform::AccelDeviceReader m_devices;
    std::map<std::string, std::uint64_t> m_previousBusy;  ///< by device name
    std::optional<Clock::time_point> m_previousTime;
};

}  // namespace MonitorKit
