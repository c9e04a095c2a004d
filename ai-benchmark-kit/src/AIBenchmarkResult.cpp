/*
 * Gathers the results of separate AI workloads into one scored record and converts that record to
 * and from JSON. Building a record groups the scores by compute unit, takes a geometric mean of
 * each group, derives a capability estimate from the decode rate and lists the workloads that
 * scored zero. The record can then be asked whether it counts as official, which it works out from
 * stored fields rather than a saved flag. Writing and reading use the same keys, with tolerance
 * for keys that older saved results lack.
 */
#include "AIBenchmarkKit/AIBenchmarkResult.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "BenchmarkKit/ScoreMath.hpp"

namespace AIBenchmarkKit {

using BenchmarkKit::Json;

namespace {
// Must stay spelled as openCLBackendLabel writes it for a device of type "CPU", because
// ranOnProcessorDevice recognises such runs by this text alone.
constexpr std::string_view processorDeviceSuffix = " (CPU device)";
}

// The type is added only when it is not "GPU": a device X of type "CPU" gives "OpenCL: X (CPU
// device)", while a "GPU" one gives just "OpenCL: X".
std::string openCLBackendLabel(const std::string& deviceName, const std::string& deviceType) {
    std::string text = "OpenCL: " + deviceName;
    if (deviceType != "GPU") text += " (" + deviceType + " device)";
    return text;
}

bool ranOnProcessorDevice(const AIWorkloadResult& workload) {
    return workload.computeUnit == "GPU" && workload.backend.starts_with("OpenCL: ") &&
           workload.backend.ends_with(processorDeviceSuffix);
}

// Every condition must hold: no failed workload, an official environment, no GPU workload that ran
// on a processor device, and a known load within the limit. The test of load comes before its
// dereference, so an unknown load makes the result unofficial.
bool AIBenchmarkResult::isOfficial() const {
    // The kind is read from the labels the result already stores, so results
    // saved before this rule are judged by it too.
    const auto load = highestOtherLoad();
    return failedWorkloadNames.empty() && environment.isOfficial() &&
           std::none_of(workloads.begin(), workloads.end(), ranOnProcessorDevice) && load &&
           *load <= officialLoadLimit;
}

// One workload without a recorded load makes the whole answer unknown, since the true maximum
// could be the missing one. With no workloads at all the answer is 0, not nullopt.
std::optional<double> AIBenchmarkResult::highestOtherLoad() const {
    double highest = 0;
    for (const auto& w : workloads) {
        if (!w.otherLoad) return std::nullopt;
        highest = std::max(highest, *w.otherLoad);
    }
    return highest;
}

std::int64_t geometricMeanScore(const std::vector<std::int64_t>& scores) {
    return BenchmarkKit::roundedGeometricMean(scores);
}

AIBenchmarkResult makeAIBenchmarkResult(std::vector<AIWorkloadResult> workloads, std::string worstThermalState,
                                        BenchmarkKit::BenchmarkEnvironment environment,
                                        BenchmarkKit::BenchmarkDate timestamp,
                                        std::optional<std::uint64_t> physicalMemory) {
    AIBenchmarkResult r;
    std::vector<std::int64_t> all, cpu, gpu, ane;
    for (const auto& w : workloads) {
        all.push_back(w.score);
        // A workload with some other compute unit label counts towards the total only.
        if (w.computeUnit == "CPU") cpu.push_back(w.score);
        if (w.computeUnit == "GPU") gpu.push_back(w.score);
        if (w.computeUnit == "ANE") ane.push_back(w.score);
    }
    r.totalScore = geometricMeanScore(all);
    // A group is empty when no workload ran on that unit, so the mean has to accept an empty list.
    r.cpuScore = geometricMeanScore(cpu);
    r.gpuScore = geometricMeanScore(gpu);
    r.aneScore = geometricMeanScore(ane);

    // The first workload with this exact name supplies the rate. If none has it the rate stays 0,
    // which makes every estimated speed 0 while the memory checks still apply.
    double decodeRate = 0;
    for (const auto& w : workloads) {
        if (w.name == "LLM Decode") {
            decodeRate = w.raw;
            break;
        }
    }
    r.capability = physicalMemory ? AICapabilityEstimate::estimate(decodeRate, *physicalMemory)
                                  : AICapabilityEstimate::estimate(decodeRate);
    // Copied here because the same string is moved into the environment below, after the
    // environment itself has been moved in.
    r.thermalState = worstThermalState;
    for (const auto& w : workloads)
        if (w.score == 0) r.failedWorkloadNames.push_back(w.name);
    r.environment = std::move(environment);
    r.environment.thermalState = std::move(worstThermalState);
    r.timestamp = timestamp;
    r.benchmarkVersion = std::string(AIBenchmark::benchmarkVersion);
    // Moved last, since the loops above still read the list.
    r.workloads = std::move(workloads);
    return r;
}

Json toJson(const AIWorkloadResult& w) {
    using BenchmarkKit::json::number;
    Json j = Json::object();
    j["name"] = w.name;
    j["score"] = w.score;
    j["raw"] = number(w.raw);
    j["unit"] = w.unit;
    j["backend"] = w.backend;
    j["computeUnit"] = w.computeUnit;
    j["precision"] = w.precision;
    j["firstLatency"] = number(w.firstLatency);
    j["p50Latency"] = number(w.p50Latency);
    j["p95Latency"] = number(w.p95Latency);
    BenchmarkKit::json::writeSampleSpread(j, w);
    // The reason and the load are written only when present, matching the reader, which treats
    // both as optional.
    if (!w.failureReason.empty()) j["failureReason"] = w.failureReason;
    if (w.otherLoad) j["otherLoad"] = number(*w.otherLoad);
    j["takeSpread"] = number(w.takeSpread);
    return j;
}

Json toJson(const AIBenchmarkResult& r) {
    Json j = Json::object();
    j["totalScore"] = r.totalScore;
    j["cpuScore"] = r.cpuScore;
    j["gpuScore"] = r.gpuScore;
    j["aneScore"] = r.aneScore;
    Json workloads = Json::array();
    for (const auto& w : r.workloads) workloads.push_back(toJson(w));
    j["workloads"] = std::move(workloads);
    j["capability"] = toJson(r.capability);
    BenchmarkKit::json::writeRunRecord(j, r);
    return j;
}

namespace {

AIWorkloadResult workload(const Json& j) {
    using namespace BenchmarkKit::json;
    AIWorkloadResult w;
    w.name = requireString(j, "name");
    w.score = requireInt(j, "score");
    w.raw = requireDouble(j, "raw");
    w.unit = requireString(j, "unit");
    w.backend = requireString(j, "backend");
    w.computeUnit = requireString(j, "computeUnit");
    w.precision = requireString(j, "precision");
    w.firstLatency = requireDouble(j, "firstLatency");
    w.p50Latency = requireDouble(j, "p50Latency");
    w.p95Latency = requireDouble(j, "p95Latency");
    readSampleSpread(j, w);
    // Results saved before these were recorded have none of them.
    w.failureReason = optionalString(j, "failureReason");
    if (j.contains("otherLoad")) w.otherLoad = requireDouble(j, "otherLoad");
    if (j.contains("takeSpread")) w.takeSpread = requireDouble(j, "takeSpread");
    return w;
}

AIBenchmarkResult result(const Json& j) {
    using namespace BenchmarkKit::json;
    AIBenchmarkResult r;
    // Scores are taken as stored, not recomputed from the workloads.
    r.totalScore = requireInt(j, "totalScore");
    r.cpuScore = requireInt(j, "cpuScore");
    r.gpuScore = requireInt(j, "gpuScore");
    r.aneScore = requireInt(j, "aneScore");
    for (const auto& w : requireArray(j, "workloads")) r.workloads.push_back(workload(w));
    // This decoder is the one in AIBenchmarkKit::json; the unqualified helpers come from
    // BenchmarkKit::json.
    r.capability = json::capability(field(j, "capability"));
    readRunRecord(j, r);
    return r;
}

}  // namespace

std::optional<AIWorkloadResult> aiWorkloadResultFromJson(const Json& j) {
    return BenchmarkKit::json::decodeOrNone([&] { return workload(j); });
}

std::optional<AIBenchmarkResult> aiBenchmarkResultFromJson(const Json& j) {
    return BenchmarkKit::json::decodeOrNone([&] { return result(j); });
}

}  // namespace AIBenchmarkKit
