#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MonitorKit/CoreTopology.hpp"
#include "MonitorKit/DiagnosticItem.hpp"
#include "MonitorKit/SystemSnapshot.hpp"

namespace MonitorKit {

/// Turns the machine facts, the chip table and an optional system snapshot into the
/// fixed list of diagnostic items. Pure apart from reading the cached machine facts;
/// callable from any thread.
namespace DiagnosticsCollector {

/// The machine facts the items show.
struct Facts {
    int logicalCoreCount = 0;
    CoreTopology topology;
    std::string modelIdentifier;
    std::uint64_t totalMemory = 0;
};

/// The facts of this machine (SystemInfo).
Facts machineFacts();

/// Always nine items: cpu.logicalCores, cpu.clusters, cpu.ratedFrequency,
/// memory.total, cpu.overallUsage, cpu.perCore, memory.used, network.path,
/// network.interfaces. Without a snapshot the last five are unavailable with
/// "not sampled yet"; an unavailable section passes its reason on.
std::vector<DiagnosticItem> collect(const std::optional<SystemSnapshot>& snapshot);
/// The same for given facts.
std::vector<DiagnosticItem> collect(const std::optional<SystemSnapshot>& snapshot, const Facts& facts);

/// A byte count in the memory style (binary multiples named KB, MB, GB, …): "0 bytes",
/// "1 byte", "512 bytes", "16 GB", "1.5 GB"; whole KB, one decimal for MB, two
/// from GB up, trailing zeros dropped, "." as separator (BaseKit::ByteFormat::size).
std::string memoryByteCount(std::uint64_t bytes);

}  // namespace DiagnosticsCollector

}  // namespace MonitorKit
