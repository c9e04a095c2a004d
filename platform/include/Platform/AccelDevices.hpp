#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

/// A process holding an accelerator open (a descriptor on /dev/accel/).
struct AccelClient {
    pid_t pid = 0;
    std::string comm;

    bool operator==(const AccelClient&) const = default;
};

/// Each such process once, in pid order.
std::vector<AccelClient> readAccelClients(const SystemRoots& roots = {});

}  // namespace Platform
