#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "Platform/KeptFile.hpp"
#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The ten-second averages of a pressure-stall (PSI) file, in percent of wall time.
struct PressureStall {
    /// Share of time in which at least one task was stalled on memory.
    double someAvg10 = 0;
    /// Share of time in which all non-idle tasks were stalled at once.
    double fullAvg10 = 0;

    bool operator==(const PressureStall&) const = default;
};

/// Parses a /proc/pressure/memory text ("some avg10=… avg60=… avg300=… total=…" and
/// the same for "full"). Absent when the "some" line is missing or malformed; a
/// missing "full" line (the CPU file of older kernels) counts as 0.
std::optional<PressureStall> parsePressureStall(std::string_view text);

/// The kernel's memory-pressure level number: 1 normal, 2 warning, 4 critical.
/// Linux has no such level, so it is derived from memory PSI:
///   4 when full avg10 >= 10 %  (for a tenth of the last ten seconds nothing could run
///                               for lack of memory),
///   2 when some avg10 >= 10 %  (tasks regularly wait for reclaim or swap-in),
///   1 otherwise.
int memoryPressureLevel(const PressureStall& stall);

/// Reads <proc>/pressure/memory and maps it as above; absent when the kernel has no
/// PSI (file missing, or reading refused when PSI is disabled at boot).
std::optional<int> readMemoryPressureLevel(const SystemRoots& roots = {});

/// readMemoryPressureLevel for a sampler that asks again and again, with the same
/// results: <proc>/pressure/memory is read through a KeptFile (on procfs the same
/// descriptor, generated again from its start; a fixture file is opened afresh), its
/// path built once, at the first read. Not thread-safe: one owner.
class MemoryPressureReader {
public:
    explicit MemoryPressureReader(SystemRoots roots = {}) : m_roots(std::move(roots)) {}
    /// As readMemoryPressureLevel.
    std::optional<int> read();

private:
    SystemRoots m_roots;
    std::optional<KeptFile> m_file;
};

}  // namespace Platform
