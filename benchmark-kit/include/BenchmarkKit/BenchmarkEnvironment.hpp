#pragma once

#include <cstdint>
#include <string>

namespace BenchmarkKit {

/// The machine and power state under which a benchmark ran; stamped into the
/// result of every benchmark library.
struct BenchmarkEnvironment {
    bool lowPowerMode = false;
    std::string thermalState = "nominal";
    std::int64_t activeProcessorCount = 0;
    std::uint64_t physicalMemory = 0;
    std::string osVersion;
    bool isDebug = false;

    /// Reads the live state of this machine. Never fails.
    static BenchmarkEnvironment capture();

    /// The environment half of the official-run test: not a debug build, not in
    /// low-power mode, and neither "serious" nor "critical".
    bool isOfficial() const;

    friend bool operator==(const BenchmarkEnvironment&, const BenchmarkEnvironment&) = default;
};

/// Whether this library is a debug build (assertions on): its measurements are
/// then not comparable with others.
bool benchmarkIsDebugBuild();

/// "<distribution name> <version> (Linux <kernel release>)".
std::string operatingSystemVersionText();

/// Installed memory in bytes.
std::uint64_t physicalMemoryBytes();

}  // namespace BenchmarkKit
