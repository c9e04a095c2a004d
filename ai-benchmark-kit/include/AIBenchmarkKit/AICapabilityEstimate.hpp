#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BenchmarkKit/BenchmarkJson.hpp"

namespace AIBenchmarkKit {

/// Which reference sizes of local language models this machine can hold in
/// memory, and how fast each would generate text, scaled from the measured
/// decode rate of the benchmark's own small decoder.
struct AICapabilityEstimate {
    struct ModelEstimate {
        std::string name;
        double paramsB = 0;
        bool fitsInMemory = false;
        double estimatedTokensPerSec = 0;

        const std::string& id() const { return name; }
        friend bool operator==(const ModelEstimate&, const ModelEstimate&) = default;
    };

    double maxParamsB = 0;
    std::vector<ModelEstimate> estimates;

    /// The estimate for `decodeTokensPerSec` with this machine's installed memory.
    /// Never fails.
    static AICapabilityEstimate estimate(double decodeTokensPerSec);
    /// The same rule for a given installed memory in bytes.
    static AICapabilityEstimate estimate(double decodeTokensPerSec, std::uint64_t physicalMemory);

    friend bool operator==(const AICapabilityEstimate&, const AICapabilityEstimate&) = default;
};

BenchmarkKit::Json toJson(const AICapabilityEstimate& estimate);
std::optional<AICapabilityEstimate> aiCapabilityEstimateFromJson(const BenchmarkKit::Json& json);

namespace json {
/// Throwing decoder for use inside an enclosing result's decoder.
AICapabilityEstimate capability(const BenchmarkKit::Json& json);
}  // namespace json

}  // namespace AIBenchmarkKit
