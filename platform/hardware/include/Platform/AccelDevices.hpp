#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/KeptFile.hpp"
#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One compute accelerator of the kernel's accel class (<sys>/class/accel/accelN),
/// the Linux home of neural processing units.
struct AccelDevice {
    std::string name;    ///< "accel0"
    std::string driver;  ///< "intel_vpu", "amdxdna", …; empty when unknown
    /// Cumulative busy time in microseconds (device/npu_busy_time_us), where the
    /// driver publishes it.
    std::optional<std::uint64_t> busyMicros;

    bool operator==(const AccelDevice&) const = default;
};

/// The devices in N order; empty when the class is missing or empty.
std::vector<AccelDevice> readAccelDevices(const SystemRoots& roots = {});

/// readAccelDevices for a sampler that asks again and again, with the same results:
/// the devices (name, driver) are listed once and then only every `relistInterval`,
/// at once when a device went away (a busy counter that read at the previous read no
/// longer reads; for a device without one, its class entry is gone), or after
/// relist(); between two listings only the busy counters of the listed devices are
/// read, through KeptFiles. Not thread-safe: one owner.
class AccelDeviceReader {
public:
    using Clock = std::chrono::steady_clock;
    /// An accelerator appears with its driver, loaded at boot or by hand: 30 s
    /// bounds how late one loaded while the sampler runs is seen.
    static constexpr std::chrono::seconds relistInterval{30};

    explicit AccelDeviceReader(SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);
    /// As readAccelDevices.
    std::vector<AccelDevice> read();
    /// Lists the devices again at the next read.
    void relist() { m_listedAt.reset(); }

private:
    struct Listed {
        AccelDevice device;
        std::string entry;  ///< <sys>/class/accel/accelN
        KeptFile busy;
    };
    void list();
    bool readCounters(std::vector<AccelDevice>& devices);

    SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    std::vector<Listed> m_devices;
    std::optional<Clock::time_point> m_listedAt;
};

/// A process holding an accelerator open (a descriptor on /dev/accel/).
struct AccelClient {
    pid_t pid = 0;
    std::string comm;

    bool operator==(const AccelClient&) const = default;
};

/// Each such process once, in pid order.
std::vector<AccelClient> readAccelClients(const SystemRoots& roots = {});

}  // namespace Platform
