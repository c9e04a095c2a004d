/*
 * Converts benchmark records to JSON and back. The toJson overloads nest from result to breakdown
 * to workload to sample, and the readers in the json namespace follow the same path in reverse.
 * Those readers throw JsonDecodeError at the first missing or mistyped key, and the public
 * FromJson functions run them through decodeOrNone to return an optional. Both directions must
 * agree on key names and on the texts used for statuses, categories and non-finite numbers.
 */
#include "BenchmarkKit/BenchmarkJson.hpp"

#include <cmath>
#include <limits>

namespace BenchmarkKit {
namespace json {

// JSON has no literal for NaN or infinity, and dump would write null, which requireDouble refuses.
// As the strings "nan", "inf" and "-inf" they survive the round trip through doubleOf.
Json number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

// The reference points into the given object, so it must not outlive it. A key holding null counts
// as present here and is left to the caller's type check.
const Json& field(const Json& object, std::string_view key) {
    if (!object.is_object()) throw JsonDecodeError("not an object");
    const auto it = object.find(key);
    if (it == object.end()) throw JsonDecodeError("missing key " + std::string(key));
    return *it;
}

namespace {
// Whole numbers are accepted too, so 3 reads as 3.0. Of the strings, only the three that number
// writes are understood; "1.5" in quotes throws.
double doubleOf(const Json& value, std::string_view key) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s == "inf") return std::numeric_limits<double>::infinity();
        if (s == "-inf") return -std::numeric_limits<double>::infinity();
        if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    }
    throw JsonDecodeError("not a number: " + std::string(key));
}
}  // namespace

double requireDouble(const Json& object, std::string_view key) { return doubleOf(field(object, key), key); }

std::int64_t requireInt(const Json& object, std::string_view key) {
    const Json& v = field(object, key);
    // Unsigned values are tested first because is_number_integer is true for them as well, and
    // reading 9223372036854775808 as signed would wrap to a negative number.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonDecodeError("integer out of range: " + std::string(key));
        return static_cast<std::int64_t>(u);
    }
    // What remains is a value stored as signed, which always fits. A floating value such as 12.0
    // is refused rather than rounded.
    if (v.is_number_integer()) return v.get<std::int64_t>();
    throw JsonDecodeError("not an integer: " + std::string(key));
}

std::uint64_t requireUInt(const Json& object, std::string_view key) {
    const Json& v = field(object, key);
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // The parser stores non-negative integers as unsigned, but a Json built in memory from a
    // signed integer keeps the signed kind, so 5 may arrive either way. Negative values throw.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    throw JsonDecodeError("not an unsigned integer: " + std::string(key));
}

bool requireBool(const Json& object, std::string_view key) {
    const Json& v = field(object, key);
    if (!v.is_boolean()) throw JsonDecodeError("not a boolean: " + std::string(key));
    return v.get<bool>();
}

std::string requireString(const Json& object, std::string_view key) {
    const Json& v = field(object, key);
    if (!v.is_string()) throw JsonDecodeError("not a string: " + std::string(key));
    return v.get<std::string>();
}

// Missing and null both give an empty string, but a value of another type still throws instead of
// passing as absent.
std::string optionalString(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    return requireString(object, key);
}

// Only real JSON numbers pass, so the "inf" and "nan" strings that requireDouble takes are refused
// here. The comparison is negated so that a NaN, for which every comparison is false, also throws.
double requireDate(const Json& object, std::string_view key) {
    const Json& v = field(object, key);
    // Dates are finite seconds; anything beyond a few million years is not one.
    if (!v.is_number() || !(std::fabs(v.get<double>()) < 1e14)) throw JsonDecodeError("not a date: " + std::string(key));
    return v.get<double>();
}

WorkloadStatus requireStatus(const Json& object, std::string_view key) {
    const auto status = workloadStatusFromText(requireString(object, key));
    if (!status) throw JsonDecodeError("unknown status");
    return *status;
}

// Returns a reference into the object, so callers can loop over it without copying as long as the
// object stays alive.
const Json& requireArray(const Json& object, std::string_view key) {
    const Json& v = field(object, key);
    if (!v.is_array()) throw JsonDecodeError("not an array: " + std::string(key));
    return v;
}

// One element that is not a string rejects the whole list; an empty array gives an empty vector.
std::vector<std::string> requireStrings(const Json& object, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : requireArray(object, key)) {
        if (!v.is_string()) throw JsonDecodeError("not a string in " + std::string(key));
        out.push_back(v.get<std::string>());
    }
    return out;
}

BenchmarkSample sample(const Json& j) {
    BenchmarkSample s;
    s.raw = requireDouble(j, "raw");
    s.elapsedSeconds = requireDouble(j, "elapsedSeconds");
    s.score = requireInt(j, "score");
    s.status = requireStatus(j, "status");
    return s;
}

BenchmarkEnvironment environment(const Json& j) {
    BenchmarkEnvironment e;
    e.lowPowerMode = requireBool(j, "lowPowerMode");
    e.thermalState = requireString(j, "thermalState");
    e.activeProcessorCount = requireInt(j, "activeProcessorCount");
    e.physicalMemory = requireUInt(j, "physicalMemory");
    e.osVersion = requireString(j, "osVersion");
    e.isDebug = requireBool(j, "isDebug");
    // Kept since runs knew the processors they were given; older records lack them.
    if (j.contains("machineProcessorCount")) e.machineProcessorCount = requireInt(j, "machineProcessorCount");
    // Absent in older records, where it becomes empty, meaning that no limit is named.
    e.processorLimit = optionalString(j, "processorLimit");
    if (j.contains("processorsWorth")) e.processorsWorth = requireDouble(j, "processorsWorth");
    e.machineModel = optionalString(j, "machineModel");
    return e;
}

namespace {

// Takes the value itself and not an object with a key, because breakdown reads categories straight
// from array elements.
WorkloadCategory category(const Json& v) {
    if (!v.is_string()) throw JsonDecodeError("category is not a string");
    const auto c = workloadCategoryFromText(v.get_ref<const std::string&>());
    if (!c) throw JsonDecodeError("unknown category");
    return *c;
}

// A single bad sample throws out of here, so a workload is never returned with part of its
// samples.
WorkloadResult workload(const Json& j) {
    WorkloadResult w;
    w.name = requireString(j, "name");
    w.category = category(field(j, "category"));
    w.elapsedSeconds = requireDouble(j, "elapsedSeconds");
    w.score = requireInt(j, "score");
    w.raw = requireDouble(j, "raw");
    w.unit = requireString(j, "unit");
    for (const auto& s : requireArray(j, "samples")) w.samples.push_back(sample(s));
    w.status = requireStatus(j, "status");
    w.sampleCV = requireDouble(j, "sampleCV");
    w.medianRaw = requireDouble(j, "medianRaw");
    w.madRaw = requireDouble(j, "madRaw");
    w.p10Raw = requireDouble(j, "p10Raw");
    w.p90Raw = requireDouble(j, "p90Raw");
    w.isOfficial = requireBool(j, "isOfficial");
    // Results saved before the load was measured have none.
    if (j.contains("otherLoad")) w.otherLoad = requireDouble(j, "otherLoad");
    return w;
}

BenchmarkBreakdown breakdown(const Json& j) {
    BenchmarkBreakdown b;
    b.totalScore = requireInt(j, "totalScore");
    const Json& pairs = requireArray(j, "perCategory");
    // Categories and scores alternate in one flat array, as in ["Integer", 1200, "Memory", 900].
    // An odd length would leave a category without a score and make the read of i + 1 run past the
    // end.
    if (pairs.size() % 2 != 0) throw JsonDecodeError("perCategory has an odd length");
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        // The score is wrapped in a small object so that requireInt can apply its type and range
        // checks to a bare array element. If a category appears twice, the later score wins.
        const Json holder = Json::object({{"score", pairs[i + 1]}});
        b.perCategory[category(pairs[i])] = requireInt(holder, "score");
    }
    for (const auto& w : requireArray(j, "workloads")) b.workloads.push_back(workload(w));
    return b;
}

BenchmarkResult result(const Json& j) {
    BenchmarkResult r;
    r.singleCore = breakdown(field(j, "singleCore"));
    r.multiCore = breakdown(field(j, "multiCore"));
    // Called once both breakdowns are filled in. It is the counterpart of writeRunRecord in
    // toJson, so a change to one needs the matching change in the other.
    readRunRecord(j, r);
    return r;
}

}  // namespace
}  // namespace json

// The offset is subtracted in whole microseconds before the conversion to double, which keeps the
// subtraction exact. A date 2,500,000 microseconds past the offset gives 2.5.
double secondsSince2001(BenchmarkDate date) {
    const auto micros = date.time_since_epoch().count() - unixSecondsAt2001 * 1'000'000;
    return static_cast<double>(micros) / 1e6;
}

BenchmarkDate dateFromSecondsSince2001(double seconds) {
    // Rounds instead of truncating, since a decimal fraction is seldom exact in a double: a
    // product just below 2,500,000 must still return to that microsecond.
    const auto micros = std::llround(seconds * 1e6) + unixSecondsAt2001 * 1'000'000;
    return BenchmarkDate(std::chrono::microseconds(micros));
}

Json toJson(const BenchmarkSample& s) {
    Json j = Json::object();
    j["raw"] = json::number(s.raw);
    j["elapsedSeconds"] = json::number(s.elapsedSeconds);
    j["score"] = s.score;
    j["status"] = std::string(workloadStatusText(s.status));
    return j;
}

Json toJson(const BenchmarkEnvironment& e) {
    Json j = Json::object();
    j["lowPowerMode"] = e.lowPowerMode;
    j["thermalState"] = e.thermalState;
    j["activeProcessorCount"] = e.activeProcessorCount;
    j["physicalMemory"] = e.physicalMemory;
    j["osVersion"] = e.osVersion;
    j["isDebug"] = e.isDebug;
    j["machineProcessorCount"] = e.machineProcessorCount;
    j["processorLimit"] = e.processorLimit;
    // Goes through number like the other doubles here, while integers, booleans and strings are
    // stored directly.
    j["processorsWorth"] = json::number(e.processorsWorth);
    j["machineModel"] = e.machineModel;
    return j;
}

Json toJson(const WorkloadResult& w) {
    Json j = Json::object();
    j["name"] = w.name;
    j["category"] = std::string(workloadCategoryText(w.category));
    j["elapsedSeconds"] = json::number(w.elapsedSeconds);
    j["score"] = w.score;
    j["raw"] = json::number(w.raw);
    j["unit"] = w.unit;
    Json samples = Json::array();
    for (const auto& s : w.samples) samples.push_back(toJson(s));
    j["samples"] = std::move(samples);
    j["status"] = std::string(workloadStatusText(w.status));
    j["sampleCV"] = json::number(w.sampleCV);
    j["medianRaw"] = json::number(w.medianRaw);
    j["madRaw"] = json::number(w.madRaw);
    j["p10Raw"] = json::number(w.p10Raw);
    j["p90Raw"] = json::number(w.p90Raw);
    j["isOfficial"] = w.isOfficial;
    // The key is left out when the load was not measured, so that decoding gives an empty optional
    // again. Writing 0 instead would claim an idle machine and could let the result count as
    // official.
    if (w.otherLoad) j["otherLoad"] = json::number(*w.otherLoad);
    return j;
}

Json toJson(const BenchmarkBreakdown& b) {
    Json j = Json::object();
    j["totalScore"] = b.totalScore;
    // The flat layout must stay in step with breakdown, which expects each category text directly
    // before its score.
    Json pairs = Json::array();
    for (const auto& [category, score] : b.perCategory) {
        pairs.push_back(std::string(workloadCategoryText(category)));
        pairs.push_back(score);
    }
    j["perCategory"] = std::move(pairs);
    Json workloads = Json::array();
    for (const auto& w : b.workloads) workloads.push_back(toJson(w));
    j["workloads"] = std::move(workloads);
    return j;
}

Json toJson(const BenchmarkResult& r) {
    Json j = Json::object();
    j["singleCore"] = toJson(r.singleCore);
    j["multiCore"] = toJson(r.multiCore);
    json::writeRunRecord(j, r);
    return j;
}

std::optional<BenchmarkSample> benchmarkSampleFromJson(const Json& j) {
    return json::decodeOrNone([&] { return json::sample(j); });
}
std::optional<BenchmarkEnvironment> benchmarkEnvironmentFromJson(const Json& j) {
    return json::decodeOrNone([&] { return json::environment(j); });
}
std::optional<WorkloadResult> workloadResultFromJson(const Json& j) {
    return json::decodeOrNone([&] { return json::workload(j); });
}
std::optional<BenchmarkBreakdown> benchmarkBreakdownFromJson(const Json& j) {
    return json::decodeOrNone([&] { return json::breakdown(j); });
}
std::optional<BenchmarkResult> benchmarkResultFromJson(const Json& j) {
    return json::decodeOrNone([&] { return json::result(j); });
}

// Without an indent argument dump writes the compact form, with no line breaks between elements.
std::string encodePayload(const Json& j) { return j.dump(); }

std::optional<Json> parsePayload(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which becomes nullopt. The
    // valid text "null" is not malformed and returns a null Json.
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace BenchmarkKit
