/*
 * Turns disk benchmark results into JSON and back, and reduces the load figures of a run's
 * workloads to one highest value. Encoding leaves out the optional values that are unset, and
 * decoding takes a missing key or a null as unset, so the two directions agree. Malformed input is
 * signalled inside by throwing JsonDecodeError; the two public decoding functions run that work
 * within decodeOrNone and hand their callers an optional instead.
 */
#include "DiskBenchmarkKit/DiskResult.hpp"

namespace DiskBenchmarkKit {

using BenchmarkKit::Json;
namespace bj = BenchmarkKit::json;

namespace {

// Only an absent key or a null counts as unset. Any other value goes to requireDouble, so a wrong
// type is not quietly read as a missing measurement.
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
    bj::readSampleSpread(j, w);
    w.otherLoad = optionalDouble(j, "otherLoad");
    w.otherIo = optionalDouble(j, "otherIo");
    return w;
}

}  // namespace

std::optional<double> DiskBenchmarkResult::highestOtherLoad() const {
    // Starting from 0.0 rather than from an empty optional makes a run without workloads report
    // zero.
    std::optional<double> highest = 0.0;
    for (const auto& w : workloads) highest = BenchmarkKit::higherLoad(highest, w.otherLoad);
    return highest;
}

std::optional<double> DiskBenchmarkResult::highestOtherIo() const {
    std::optional<double> highest = 0.0;
    for (const auto& w : workloads) highest = BenchmarkKit::higherLoad(highest, w.otherIo);
    return highest;
}

Json toJson(const DiskWorkloadResult& w) {
    Json j = Json::object();
    j["name"] = w.name;
    j["score"] = w.score;
    j["raw"] = bj::number(w.raw);
    j["unit"] = w.unit;
    // This tests whether the flag is set, not what it says: a recorded false is still written, and
    // only an unset flag loses its key.
    if (w.fNoCacheSuccess) j["fNoCacheSuccess"] = *w.fNoCacheSuccess;
    if (w.latencyP50) j["latencyP50"] = bj::number(*w.latencyP50);
    if (w.latencyP95) j["latencyP95"] = bj::number(*w.latencyP95);
    if (w.latencyP99) j["latencyP99"] = bj::number(*w.latencyP99);
    bj::writeSampleSpread(j, w);
    if (w.otherLoad) j["otherLoad"] = bj::number(*w.otherLoad);
    if (w.otherIo) j["otherIo"] = bj::number(*w.otherIo);
    return j;
}

Json toJson(const DiskBenchmarkResult& r) {
    Json j = Json::object();
    j["totalScore"] = r.totalScore;
    Json workloads = Json::array();
    for (const auto& w : r.workloads) workloads.push_back(toJson(w));
    j["workloads"] = std::move(workloads);
    bj::writeRunRecord(j, r);
    // An empty string stands for no value here, so the key is left out and the decoder reads it
    // back through optionalString.
    if (!r.testFolder.empty()) j["testFolder"] = r.testFolder;
    if (!r.fallbackFrom.empty()) j["fallbackFrom"] = r.fallbackFrom;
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
        // A workload that fails to decode throws out of this loop, so the whole result is rejected
        // and no partial run comes back.
        for (const Json& w : bj::requireArray(json, "workloads")) r.workloads.push_back(decodeWorkload(w));
        bj::readRunRecord(json, r);
        r.testFolder = bj::optionalString(json, "testFolder");
        r.fallbackFrom = bj::optionalString(json, "fallbackFrom");
        return r;
    });
}

}  // namespace DiskBenchmarkKit
