#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/BenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkSample.hpp"
#include "BenchmarkKit/WorkloadResult.hpp"

namespace BenchmarkKit {

/// JSON of stored benchmark results: keys in field order, every key written and
/// required, other keys ignored. Non-finite numbers are the strings "inf",
/// "-inf" and "nan"; dates are seconds since 2001-01-01 00:00:00 UTC.
using Json = nlohmann::ordered_json;

/// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
inline constexpr std::int64_t unixSecondsAt2001 = 978307200;

double secondsSince2001(BenchmarkDate date);
BenchmarkDate dateFromSecondsSince2001(double seconds);

Json toJson(const BenchmarkSample& sample);
Json toJson(const BenchmarkEnvironment& environment);
Json toJson(const WorkloadResult& result);
Json toJson(const BenchmarkBreakdown& breakdown);
Json toJson(const BenchmarkResult& result);

std::optional<BenchmarkSample> benchmarkSampleFromJson(const Json& json);
std::optional<BenchmarkEnvironment> benchmarkEnvironmentFromJson(const Json& json);
std::optional<WorkloadResult> workloadResultFromJson(const Json& json);
std::optional<BenchmarkBreakdown> benchmarkBreakdownFromJson(const Json& json);
std::optional<BenchmarkResult> benchmarkResultFromJson(const Json& json);

/// Compact UTF-8 text of a payload, and its reading back (none when it is not JSON).
std::string encodePayload(const Json& json);
std::optional<Json> parsePayload(std::string_view text);

/// Field helpers for the result decoders of every benchmark library. They throw
/// `JsonDecodeError`, which each public decoder catches and turns into "none".
namespace json {

struct JsonDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A Double, or its non-finite string form.
Json number(double value);
const Json& field(const Json& object, std::string_view key);
double requireDouble(const Json& object, std::string_view key);
std::int64_t requireInt(const Json& object, std::string_view key);
std::uint64_t requireUInt(const Json& object, std::string_view key);
bool requireBool(const Json& object, std::string_view key);
std::string requireString(const Json& object, std::string_view key);
/// The string at `key`; empty when the key is absent or null (a field that older
/// records do not have).
std::string optionalString(const Json& object, std::string_view key);
double requireDate(const Json& object, std::string_view key);
WorkloadStatus requireStatus(const Json& object, std::string_view key);
const Json& requireArray(const Json& object, std::string_view key);
std::vector<std::string> requireStrings(const Json& object, std::string_view key);
/// Decodes with `decode(json)`, turning a JsonDecodeError or a wrong type into none.
template <class Decode>
auto decodeOrNone(Decode&& decode) -> std::optional<decltype(decode())> {
    try {
        return decode();
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

BenchmarkSample sample(const Json& json);
BenchmarkEnvironment environment(const Json& json);

/// The spread of sample runs that the processor-, disk-, GPU- and AI-workload
/// results end with, in this order: "sampleCV", "sampleMAD", "sampleP10",
/// "sampleP90", "samples", "status", "isOfficial".
template <class Workload>
void writeSampleSpread(Json& j, const Workload& w) {
    j["sampleCV"] = number(w.sampleCV);
    j["sampleMAD"] = number(w.sampleMAD);
    j["sampleP10"] = number(w.sampleP10);
    j["sampleP90"] = number(w.sampleP90);
    Json samples = Json::array();
    for (const auto& s : w.samples) samples.push_back(toJson(s));
    j["samples"] = std::move(samples);
    j["status"] = std::string(workloadStatusText(w.status));
    j["isOfficial"] = w.isOfficial;
}

template <class Workload>
void readSampleSpread(const Json& j, Workload& w) {
    w.sampleCV = requireDouble(j, "sampleCV");
    w.sampleMAD = requireDouble(j, "sampleMAD");
    w.sampleP10 = requireDouble(j, "sampleP10");
    w.sampleP90 = requireDouble(j, "sampleP90");
    for (const auto& s : requireArray(j, "samples")) w.samples.push_back(sample(s));
    w.status = requireStatus(j, "status");
    w.isOfficial = requireBool(j, "isOfficial");
}

/// The record of the run that every benchmark's result carries after its
/// scores, in this order: "timestamp", "thermalState", "failedWorkloadNames",
/// "benchmarkVersion", "environment".
template <class Result>
void writeRunRecord(Json& j, const Result& r) {
    j["timestamp"] = secondsSince2001(r.timestamp);
    j["thermalState"] = r.thermalState;
    j["failedWorkloadNames"] = r.failedWorkloadNames;
    j["benchmarkVersion"] = r.benchmarkVersion;
    j["environment"] = toJson(r.environment);
}

template <class Result>
void readRunRecord(const Json& j, Result& r) {
    r.timestamp = dateFromSecondsSince2001(requireDate(j, "timestamp"));
    r.thermalState = requireString(j, "thermalState");
    r.failedWorkloadNames = requireStrings(j, "failedWorkloadNames");
    r.benchmarkVersion = requireString(j, "benchmarkVersion");
    r.environment = environment(field(j, "environment"));
}

}  // namespace json
}  // namespace BenchmarkKit
