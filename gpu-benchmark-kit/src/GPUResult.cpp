/*
 * Converts GPU results to JSON and back, and decides whether a result is official. Encoding
 * descends from the run through its breakdown to the single workloads, and the decoders follow the
 * same shape in reverse. The internal decoders throw on the first mismatch, and the public
 * functions wrap them so that callers get an optional. The category texts link both directions,
 * since they are what the JSON stores.
 */
#include "GpuBenchmarkKit/GPUResult.hpp"

#include "BaseKit/Sentence.hpp"

namespace GpuBenchmarkKit {

using BenchmarkKit::Json;
namespace bj = BenchmarkKit::json;

// These texts are also the stored form of a category, so changing one makes results saved with the
// old text unreadable.
std::string_view gpuWorkloadCategoryText(GPUWorkloadCategory category) {
    switch (category) {
        case GPUWorkloadCategory::compute:
            return BaseKit::RunTimeText::marked("Compute");
        case GPUWorkloadCategory::imageProcessing:
            return BaseKit::RunTimeText::marked("Image Processing");
        case GPUWorkloadCategory::simulation:
            return BaseKit::RunTimeText::marked("Simulation");
        case GPUWorkloadCategory::rendering:
            return BaseKit::RunTimeText::marked("Rendering");
    }
    // Reached only by a value outside the four enumerators, as each case above returns.
    return BaseKit::RunTimeText::marked("Compute");
}

// Compares against the texts of the function above, so the two directions cannot drift apart. A
// new category must also join the array walked here, or its text will not be recognised.
std::optional<GPUWorkloadCategory> gpuWorkloadCategoryFromText(std::string_view text) {
    for (const auto category : allGPUWorkloadCategories)
        if (gpuWorkloadCategoryText(category) == text) return category;
    return std::nullopt;
}

GPUBenchmarkState GPUBenchmarkState::completed(GPUBenchmarkResult result) {
    return GPUBenchmarkState(Completed{std::move(result)});
}

// The negated comparison makes a NaN variation count as unstable; a plain "greater than" test
// would let it pass. A value exactly at the limit is still stable.
bool GPUBreakdown::isStable() const {
    for (const auto& w : workloads)
        if (!(w.sampleCV <= BenchmarkKit::officialSampleCVLimit)) return false;
    return true;
}

// Members are initialised in the order the struct declares them, and this list relies on it: the
// total is read before the breakdown is moved, and the workloads are copied from the member, not
// from the emptied parameter. Reordering the fields would break that.
GPUBenchmarkResult::GPUBenchmarkResult(GPUBreakdown breakdown_, BenchmarkKit::BenchmarkDate timestamp_,
                                       std::string thermalState_, std::vector<std::string> failedWorkloadNames_,
                                       std::string benchmarkVersion_, BenchmarkKit::BenchmarkEnvironment environment_,
                                       std::string deviceName_, std::string deviceType_)
    : totalScore(breakdown_.totalScore),
      breakdown(std::move(breakdown_)),
      workloads(breakdown.workloads),
      timestamp(timestamp_),
      thermalState(std::move(thermalState_)),
      failedWorkloadNames(std::move(failedWorkloadNames_)),
      benchmarkVersion(std::move(benchmarkVersion_)),
      environment(std::move(environment_)),
      deviceName(std::move(deviceName_)),
      deviceType(std::move(deviceType_)) {}

// Every condition must hold: a steady, complete run on a processor still fails on the device kind.
// Stability and load are judged on the breakdown's workloads, not on the separate list beside it.
bool GPUBenchmarkResult::isOfficial() const {
    return failedWorkloadNames.empty() && environment.isOfficial() && breakdown.isStable() && ranOnGPU() &&
           BenchmarkKit::loadWithin(highestOtherLoad());
}

std::optional<double> GPUBenchmarkResult::highestOtherLoad() const {
    // Starts at 0, not absent, because absent stands for a load that was not measured and would
    // carry through to the end. Loads of 0.02 and 0.1 give 0.1; no workloads give 0.
    std::optional<double> highest = 0.0;
    for (const auto& w : breakdown.workloads) highest = BenchmarkKit::higherLoad(highest, w.otherLoad);
    return highest;
}

namespace {

// A value that is no string and a text that names no category fail alike, and the exception
// rejects the whole document being decoded, not just this field.
GPUWorkloadCategory requireCategory(const Json& object, std::string_view key) {
    const Json& value = bj::field(object, key);
    if (!value.is_string()) throw bj::JsonDecodeError("category");
    const auto category = gpuWorkloadCategoryFromText(value.get<std::string>());
    if (!category) throw bj::JsonDecodeError("category");
    return *category;
}

GPUWorkloadResult decodeWorkload(const Json& j) {
    if (!j.is_object()) throw bj::JsonDecodeError("not an object");
    GPUWorkloadResult w;
    w.name = bj::requireString(j, "name");
    w.category = requireCategory(j, "category");
    w.score = bj::requireInt(j, "score");
    w.raw = bj::requireDouble(j, "raw");
    w.unit = bj::requireString(j, "unit");
    bj::readSampleSpread(j, w);
    // A missing key leaves the load absent, so results without it still decode; a key that is
    // there must hold a valid number.
    if (j.contains("otherLoad")) w.otherLoad = bj::requireDouble(j, "otherLoad");
    return w;
}

std::vector<GPUWorkloadResult> decodeWorkloads(const Json& object) {
    std::vector<GPUWorkloadResult> out;
    // One bad entry throws out of the loop, so a list is never silently shortened.
    for (const Json& w : bj::requireArray(object, "workloads")) out.push_back(decodeWorkload(w));
    return out;
}

GPUBreakdown decodeBreakdown(const Json& j) {
    if (!j.is_object()) throw bj::JsonDecodeError("not an object");
    GPUBreakdown b;
    b.totalScore = bj::requireInt(j, "totalScore");
    const Json& pairs = bj::field(j, "perCategory");
    // The array alternates text and score: ["Compute", 1200, "Rendering", 900] is read at i = 0
    // and i = 2. Refusing odd sizes first keeps pairs[i + 1] within the array.
    if (!pairs.is_array() || pairs.size() % 2 != 0) throw bj::JsonDecodeError("perCategory");
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        if (!pairs[i].is_string() || !pairs[i + 1].is_number_integer()) throw bj::JsonDecodeError("perCategory");
        const auto category = gpuWorkloadCategoryFromText(pairs[i].get<std::string>());
        if (!category) throw bj::JsonDecodeError("perCategory");
        // If a category appears twice, the later score wins. The scores and the total are taken as
        // stored, not recomputed from the workloads.
        b.perCategory[*category] = pairs[i + 1].get<std::int64_t>();
    }
    b.workloads = decodeWorkloads(j);
    return b;
}

}  // namespace

Json toJson(const GPUWorkloadResult& w) {
    Json j = Json::object();
    j["name"] = w.name;
    j["category"] = std::string(gpuWorkloadCategoryText(w.category));
    j["score"] = w.score;
    j["raw"] = bj::number(w.raw);
    j["unit"] = w.unit;
    bj::writeSampleSpread(j, w);
    // Left out when absent, not written as null, which is what the decoder's check for the key
    // expects.
    if (w.otherLoad) j["otherLoad"] = bj::number(*w.otherLoad);
    return j;
}

Json toJson(const GPUBreakdown& b) {
    Json j = Json::object();
    j["totalScore"] = b.totalScore;
    Json pairs = Json::array();
    // The map iterates in the declaration order of the categories, so equal breakdowns give the
    // same array. A category without a score has no pair.
    for (const auto& [category, score] : b.perCategory) {
        pairs.push_back(std::string(gpuWorkloadCategoryText(category)));
        pairs.push_back(score);
    }
    j["perCategory"] = std::move(pairs);
    Json workloads = Json::array();
    for (const auto& w : b.workloads) workloads.push_back(toJson(w));
    j["workloads"] = std::move(workloads);
    return j;
}

Json toJson(const GPUBenchmarkResult& r) {
    Json j = Json::object();
    j["totalScore"] = r.totalScore;
    j["breakdown"] = toJson(r.breakdown);
    Json workloads = Json::array();
    for (const auto& w : r.workloads) workloads.push_back(toJson(w));
    j["workloads"] = std::move(workloads);
    // Adds the remaining fields of the run; readRunRecord() is its counterpart in the decoder, so
    // the two have to agree.
    bj::writeRunRecord(j, r);
    j["deviceName"] = r.deviceName;
    j["deviceType"] = r.deviceType;
    return j;
}

std::optional<GPUWorkloadResult> gpuWorkloadResultFromJson(const Json& json) {
    return bj::decodeOrNone([&] { return decodeWorkload(json); });
}

std::optional<GPUBreakdown> gpuBreakdownFromJson(const Json& json) {
    return bj::decodeOrNone([&] { return decodeBreakdown(json); });
}

std::optional<GPUBenchmarkResult> gpuBenchmarkResultFromJson(const Json& json) {
    return bj::decodeOrNone([&] {
        if (!json.is_object()) throw bj::JsonDecodeError("not an object");
        GPUBenchmarkResult r;
        // Both copies of the total and of the workload list are read as written.
        r.totalScore = bj::requireInt(json, "totalScore");
        // A missing or malformed breakdown fails the whole result, even when the outer total and
        // workload list are fine.
        r.breakdown = decodeBreakdown(bj::field(json, "breakdown"));
        r.workloads = decodeWorkloads(json);
        bj::readRunRecord(json, r);
        // A result without the device's kind reads as an unknown device, never a GPU.
        r.deviceName = bj::optionalString(json, "deviceName");
        r.deviceType = bj::optionalString(json, "deviceType");
        return r;
    });
}

}  // namespace GpuBenchmarkKit
