/*
 * Estimates which sizes of language model would fit in memory and how fast each would decode, by
 * scaling one measured decode rate. Memory left after a fixed reserve decides the fit, and the
 * parameter count decides the speed. The estimate can be written to JSON and read back without
 * being computed again.
 */
#include "AIBenchmarkKit/AICapabilityEstimate.hpp"

#include <array>
#include <utility>

#include "BenchmarkKit/BenchmarkEnvironment.hpp"

namespace AIBenchmarkKit {

namespace {

// Sizes are in billions of parameters.
struct ReferenceModel {
    const char* name;
    double paramsB;
};

constexpr std::array<ReferenceModel, 6> referenceModels{{
    {"1B (Llama 3.2 1B)", 1},
    {"3B (Llama 3.2 3B)", 3},
    {"8B (Llama 3.1 8B)", 8},
    {"13B (Llama 2 13B)", 13},
    {"32B (Qwen 32B)", 32},
    {"70B (Llama 3.1 70B)", 70},
}};

// Memory kept back for the system and the application around the model.
constexpr double reservedBytes = 3221225472.0;
// Two bytes per parameter (16-bit weights) plus a fifth for caches and buffers.
constexpr double bytesPerParameter = 2.0 * 1.2;
// Parameters of the benchmark's own decoder layer, whose measured rate is scaled.
constexpr double measuredDecoderParameters = 37800000.0;

}  // namespace

AICapabilityEstimate AICapabilityEstimate::estimate(double decodeTokensPerSec) {
    return estimate(decodeTokensPerSec, BenchmarkKit::physicalMemoryBytes());
}

AICapabilityEstimate AICapabilityEstimate::estimate(double decodeTokensPerSec, std::uint64_t physicalMemory) {
    // Converted to double before subtracting, so a machine with less memory than the reserve gives
    // a negative number instead of an unsigned wrap-around. The next line turns that into 0, and
    // then no model fits.
    double available = static_cast<double>(physicalMemory) - reservedBytes;
    if (!(available > 0)) available = 0;

    AICapabilityEstimate out;
    for (const auto& model : referenceModels) {
        const double p = model.paramsB;
        // Uses the same factors as bytesPerParameter; change them together, or the fit flags and
        // maxParamsB will disagree. With 16 GiB about 13.96e9 bytes are available: 3B needs 7.2e9
        // and fits, 8B needs 19.2e9 and does not.
        const double bytesPerModel = p * 1000000000.0 * 2.0 * 1.2;
        const bool fits = bytesPerModel <= available;
        // Smaller models keep more of the measured rate: less memory traffic per token.
        const double factor = p <= 3 ? 40.0 : (p <= 13 ? 25.0 : 15.0);
        // For 3B the scale is 37.8e6 / 3e9 * 40 = 0.504, so 100 measured tokens per second become
        // 50.4. A model that does not fit gets 0.
        const double rate = fits ? decodeTokensPerSec * ((measuredDecoderParameters / (p * 1000000000.0)) * factor) : 0.0;
        out.estimates.push_back({model.name, p, fits, rate});
    }
    // The largest size that would still fit, in billions: 13.96e9 bytes give about 5.8.
    out.maxParamsB = (available / bytesPerParameter) / 1000000000.0;
    return out;
}

BenchmarkKit::Json toJson(const AICapabilityEstimate& e) {
    using BenchmarkKit::Json;
    Json j = Json::object();
    j["maxParamsB"] = BenchmarkKit::json::number(e.maxParamsB);
    Json list = Json::array();
    for (const auto& m : e.estimates) {
        Json o = Json::object();
        o["name"] = m.name;
        o["paramsB"] = BenchmarkKit::json::number(m.paramsB);
        o["fitsInMemory"] = m.fitsInMemory;
        o["estimatedTokensPerSec"] = BenchmarkKit::json::number(m.estimatedTokensPerSec);
        list.push_back(std::move(o));
    }
    j["estimates"] = std::move(list);
    return j;
}

namespace json {

AICapabilityEstimate capability(const BenchmarkKit::Json& j) {
    using namespace BenchmarkKit::json;
    AICapabilityEstimate e;
    e.maxParamsB = requireDouble(j, "maxParamsB");
    const auto& list = field(j, "estimates");
    // Anything but an array is rejected before the loop; an empty array passes and leaves no
    // estimates.
    if (!list.is_array()) throw JsonDecodeError("estimates is not an array");
    for (const auto& o : list) {
        AICapabilityEstimate::ModelEstimate m;
        m.name = requireString(o, "name");
        m.paramsB = requireDouble(o, "paramsB");
        m.fitsInMemory = requireBool(o, "fitsInMemory");
        m.estimatedTokensPerSec = requireDouble(o, "estimatedTokensPerSec");
        e.estimates.push_back(std::move(m));
    }
    return e;
}

}  // namespace json

std::optional<AICapabilityEstimate> aiCapabilityEstimateFromJson(const BenchmarkKit::Json& j) {
    return BenchmarkKit::json::decodeOrNone([&] { return json::capability(j); });
}

}  // namespace AIBenchmarkKit
