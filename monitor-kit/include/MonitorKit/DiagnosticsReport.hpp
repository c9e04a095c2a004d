#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "MonitorKit/CoreTopology.hpp"
#include "MonitorKit/DiagnosticItem.hpp"

namespace MonitorKit {

/// A plain-text summary of what the monitor engine knows about the machine.
struct DiagnosticsReport {
    std::chrono::system_clock::time_point generatedAt{};
    /// Free text chosen by whoever builds the report.
    std::string platform;
    /// May be empty.
    std::string modelIdentifier;
    CoreTopology topology;
    std::vector<DiagnosticItem> items;

    /// The report as lines joined by "\n" (none after the last): "platform: …",
    /// "model: …" ("<unknown>" when empty), "clusters: …", "generated: " with the
    /// time in ISO 8601 UTC without fractions, an empty line, then one line per item:
    /// "<id>: <value>" or "<id>: unavailable — <reason>" plus " (hint: …)" when the
    /// item has a hint.
    std::string text() const;

    /// "unknown" without levels; else "<count> <displayName>" per level joined by
    /// " + " ("8 Performance + 4 Efficiency").
    static std::string describe(const CoreTopology& topology);

    bool operator==(const DiagnosticsReport&) const = default;
};

}  // namespace MonitorKit
