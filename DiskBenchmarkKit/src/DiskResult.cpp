/*
 * Turns disk benchmark results into JSON and back. Writing and reading go through the same key
 * names, so a key changed on one side must change on the other. Optional fields are left out when
 * empty, and the readers accept both a missing key and null for them. Decoding signals bad input
 * by throwing JsonDecodeError, and the two public decoders run inside decodeOrNone, which gives
 * their callers an optional instead.
 */
#include "DiskBenchmarkKit/DiskResult.hpp"

namespace DiskBenchmarkKit {

using BenchmarkKit::Json;
namespace bj = BenchmarkKit::json;

namespace {

// Only a missing key or null counts as absent. A value of another type goes on to requireDouble
// and is not mistaken for "no value".
std::optional<double> optionalDouble(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return bj::requireDouble(object, key);
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return bj::requireBool(object, key);
}

// Shared by the single-workload and whole-result decoders. It throws at the first bad field, so a
// half-filled result never reaches a caller. The object check comes first because the optional
// readers call find() directly.
DiskWorkloadResult decodeWorkload(const Json& j) {
    if (!j.is_object()) throw bj::JsonDecodeError("not an object");
    DiskWorkloadResult w;
    w.name = bj::requireString(j, "name");
    w.score = bj::requireInt(j, "score");
    w.raw = bj::requireDouble(j, "raw");
    w.unit = bj::requireString(j, "unit");
    w.fNoCacheSuccess = optionalBool(j, "fNoCacheSuccess");
    w.latencyP50 = optionalDouble(j, "latencyP50");
    w.latencyP95 = optionalDouble(j, "latencyP95");
    w.latencyP99 = optionalDouble(j, "latencyP99");
    w.sampleCV = bj::requireDouble(j, "sampleCV");
    w.sampleMAD = bj::requireDouble(j, "sampleMAD");
    w.sampleP10 = bj::requireDouble(j, "sampleP10");
    w.sampleP90 = bj::requireDouble(j, "sampleP90");
    const Json& samples = bj::field(j, "samples");
    if (!samples.is_array()) throw bj::JsonDecodeError("samples");
    for (const Json& s : samples) w.samples.push_back(bj::sample(s));
    w.status = bj::requireStatus(j, "status");
    w.isOfficial = bj::requireBool(j, "isOfficial");
    return w;
}

}  // namespace

Json toJson(const DiskWorkloadResult& w) {
    Json j = Json::object();
    j["name"] = w.name;
    j["score"] = w.score;
    j["raw"] = bj::number(w.raw);
    j["unit"] = w.unit;
    // Tests whether a value is present, not whether it is true: a stored false is still written as
    // false, and only an empty optional drops the key.
    if (w.fNoCacheSuccess) j["fNoCacheSuccess"] = *w.fNoCacheSuccess;
    if (w.latencyP50) j["latencyP50"] = bj::number(*w.latencyP50);
    if (w.latencyP95) j["latencyP95"] = bj::number(*w.latencyP95);
    if (w.latencyP99) j["latencyP99"] = bj::number(*w.latencyP99);
    j["sampleCV"] = bj::number(w.sampleCV);
    j["sampleMAD"] = bj::number(w.sampleMAD);
    j["sampleP10"] = bj::number(w.sampleP10);
    j["sampleP90"] = bj::number(w.sampleP90);
    Json samples = Json::array();
    for (const auto& s : w.samples) samples.push_back(BenchmarkKit::toJson(s));
    j["samples"] = std::move(samples);
    // The status travels as text, so each text from workloadStatusText has to be one that
    // requireStatus can read back.
    j["status"] = std::string(BenchmarkKit::workloadStatusText(w.status));
    j["isOfficial"] = w.isOfficial;
    return j;
}

Json toJson(const DiskBenchmarkResult& r) {
    Json j = Json::object();
    j["totalScore"] = r.totalScore;
    Json workloads = Json::array();
    for (const auto& w : r.workloads) workloads.push_back(toJson(w));
    j["workloads"] = std::move(workloads);
    // Stored as seconds counted from 2001, not from the Unix epoch; the decoder applies the
    // inverse conversion.
    j["timestamp"] = BenchmarkKit::secondsSince2001(r.timestamp);
    j["thermalState"] = r.thermalState;
    j["failedWorkloadNames"] = r.failedWorkloadNames;
    j["benchmarkVersion"] = r.benchmarkVersion;
    j["environment"] = BenchmarkKit::toJson(r.environment);
    return j;
}

std::optional<DiskWorkloadResult> diskWorkloadResultFromJson(const Json& json) {
    return bj::decodeOrNone([&] { return decodeWorkload(json); });
}

std::optional<DiskBenchmarkResult> diskBenchmarkResultFromJson(const Json& json) {
    return bj::decodeOrNone([&] {
        if (!json.is_object()) throw bj::JsonDecodeError("not an object");
        DiskBenchmarkResult r;
        r.totalScore = bj::requireInt(json, "totalScore");
        const Json& workloads = bj::field(json, "workloads");
        if (!workloads.is_array()) throw bj::JsonDecodeError("workloads");
        // One workload that fails to decode throws out of the loop and rejects the whole result;
        // the list is never shortened silently. An empty array is accepted.
        for (const Json& w : workloads) r.workloads.push_back(decodeWorkload(w));
        r.timestamp = BenchmarkKit::dateFromSecondsSince2001(bj::requireDate(json, "timestamp"));
        r.thermalState = bj::requireString(json, "thermalState");
        const Json& failed = bj::field(json, "failedWorkloadNames");
        if (!failed.is_array()) throw bj::JsonDecodeError("failedWorkloadNames");
        for (const Json& name : failed) {
            // Checked before get so that a wrong element type ends as a JsonDecodeError like the
            // other failures here.
            if (!name.is_string()) throw bj::JsonDecodeError("failedWorkloadNames");
            r.failedWorkloadNames.push_back(name.get<std::string>());
        }
        r.benchmarkVersion = bj::requireString(json, "benchmarkVersion");
        r.environment = bj::environment(bj::field(json, "environment"));
        return r;
    });
}

}  // namespace DiskBenchmarkKit
