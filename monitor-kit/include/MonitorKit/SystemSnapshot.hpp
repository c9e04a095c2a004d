#pragma once

#include <chrono>
#include <optional>

#include "MonitorKit/CPUSnapshot.hpp"
#include "MonitorKit/MemorySnapshot.hpp"
#include "MonitorKit/NetworkSnapshot.hpp"
#include "MonitorKit/Reading.hpp"

namespace MonitorKit {

/// One tick of the system monitor: CPU, memory and network, each a value or the
/// reason it is missing. A plain value, safe to hand between threads.
struct SystemSnapshot {
    /// Wall-clock time at which the snapshot was assembled (for display and storage).
    std::chrono::system_clock::time_point timestamp{};
    /// The same moment on the monotonic clock: compute rates and freshness from this,
    /// as the wall clock can jump.
    std::chrono::steady_clock::time_point monotonicTime{};
    Reading<CPUSnapshot> cpu = Reading<CPUSnapshot>::unavailable(ReadingUnavailableReason::notSampledYet());
    Reading<MemorySnapshot> memory =
        Reading<MemorySnapshot>::unavailable(ReadingUnavailableReason::notSampledYet());
    Reading<NetworkSnapshot> network =
        Reading<NetworkSnapshot>::unavailable(ReadingUnavailableReason::notSampledYet());

    const std::optional<CPUSnapshot>& cpuValue() const { return cpu.value(); }
    const std::optional<MemorySnapshot>& memoryValue() const { return memory.value(); }
    const std::optional<NetworkSnapshot>& networkValue() const { return network.value(); }

    bool operator==(const SystemSnapshot&) const = default;
};

}  // namespace MonitorKit
