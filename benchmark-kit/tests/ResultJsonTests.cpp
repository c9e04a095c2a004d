/*
 * Pins down the JSON form of benchmark results and the rules that decide whether a result counts
 * as official. Two builders make a small result that meets those rules; the tests turn such values
 * into JSON, in several cases through encoded text as well, read them back and compare. A
 * rejection case copies a good value or JSON tree, changes one thing and expects an empty optional
 * or a false verdict, so a failure points at a single rule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BenchmarkKit/BenchmarkJson.hpp"

using namespace BenchmarkKit;

namespace {

// Builds a successful result whose steadiness is set by cv alone. The isOfficial flag follows from
// it: 0.05 still gives true, 0.0501 gives false, and so does NaN, because a comparison with NaN is
// false.
WorkloadResult workload(std::string name, WorkloadCategory category, double cv) {
    WorkloadResult w;
    w.name = std::move(name);
    w.category = category;
    w.elapsedSeconds = 0.5;
    w.score = 120;
    w.raw = 3.6;
    w.unit = "GFLOPS";
    w.samples = {{3.6, 0.5, 120, WorkloadStatus::success}, {3.5, 0.51, 116, WorkloadStatus::success}};
    w.status = WorkloadStatus::success;
    w.sampleCV = cv;
    w.medianRaw = 3.55;
    w.madRaw = 0.05;
    w.p10Raw = 3.51;
    w.p90Raw = 3.59;
    w.isOfficial = cv <= 0.05;
    w.otherLoad = 0.02;
    return w;
}

BenchmarkResult officialResult() {
    BenchmarkResult r;
    r.singleCore.totalScore = 812;
    r.singleCore.perCategory = {{WorkloadCategory::integer, 812}, {WorkloadCategory::memory, 655}};
    // Sort sits exactly on the 0.05 limit, so the official checks below also prove that the limit
    // is inclusive.
    r.singleCore.workloads = {workload("Sort", WorkloadCategory::integer, 0.05),
                              workload("Stream copy", WorkloadCategory::memory, 0.03)};
    // A full copy, so a test can spoil one pass and leave the other good.
    r.multiCore = r.singleCore;
    // The quarter second has an exact binary form, so the date can be compared after a round trip
    // without rounding trouble.
    r.timestamp = dateFromSecondsSince2001(787'654'321.25);
    r.thermalState = "nominal";
    r.benchmarkVersion = "4.1";
    r.environment = {false, "nominal", 8, 17'000'000'000ULL, "Debian GNU/Linux 12", false};
    return r;
}

}  // namespace

TEST(ResultJson, SampleStatusTextIsExact) {
    const BenchmarkSample cancelled{12.5, 0.25, 7, WorkloadStatus::cancelled};
    const Json j = toJson(cancelled);
    // Comparing the dumped text fixes key order, spacing and number format, which a comparison of
    // JSON values would not all catch.
    EXPECT_EQ(j.dump(), R"({"raw":12.5,"elapsedSeconds":0.25,"score":7,"status":"cancelled"})");
    // An empty optional never equals a value, so this fails both on a refused parse and on a wrong
    // field.
    EXPECT_EQ(benchmarkSampleFromJson(j), cancelled);

    Json wrongCase = j;
    wrongCase["status"] = "Cancelled";
    EXPECT_FALSE(benchmarkSampleFromJson(wrongCase));
    Json missing = j;
    missing.erase("score");
    EXPECT_FALSE(benchmarkSampleFromJson(missing));
    Json boolForNumber = j;
    boolForNumber["raw"] = true;
    EXPECT_FALSE(benchmarkSampleFromJson(boolForNumber));
    // Unknown keys are skipped while missing ones are refused, so a record with added fields stays
    // readable.
    Json extra = j;
    extra["note"] = "ignored";
    EXPECT_EQ(benchmarkSampleFromJson(extra), cancelled);
}

// JSON numbers cannot express infinity or NaN, so these values travel as strings in fields that
// otherwise hold numbers.
TEST(ResultJson, NonFiniteNumbersAreStrings) {
    const BenchmarkSample odd{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0,
                              WorkloadStatus::failed};
    const Json j = toJson(odd);
    EXPECT_EQ(j["raw"], "inf");
    EXPECT_EQ(j["elapsedSeconds"], "-inf");
    EXPECT_EQ(benchmarkSampleFromJson(j), odd);

    WorkloadResult w = workload("Sort", WorkloadCategory::integer, std::nan(""));
    const Json wj = toJson(w);
    EXPECT_EQ(wj["sampleCV"], "nan");
    // Goes through real text and not just the JSON tree. The whole struct cannot be compared here,
    // since NaN is unequal to itself, hence the isnan check on the one field.
    const auto back = workloadResultFromJson(parsePayload(encodePayload(wj)).value());
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->sampleCV));
    Json bad = wj;
    // Accepting strings for numbers does not extend to other spellings: "inf" is read, "infinity"
    // is refused.
    bad["raw"] = "infinity";
    EXPECT_FALSE(workloadResultFromJson(bad));
}

TEST(ResultJson, CategoriesAndWorkloadResults) {
    EXPECT_EQ(toJson(workload("M", WorkloadCategory::float_, 0.01))["category"], "Floating point");
    for (auto c : allWorkloadCategories) EXPECT_EQ(workloadCategoryFromText(workloadCategoryText(c)), c);
    EXPECT_FALSE(workloadCategoryFromText("Float"));

    WorkloadResult empty = workload("M", WorkloadCategory::float_, 0);
    empty.samples.clear();
    Json j = toJson(empty);
    // An empty sample list must still be written as an array, not as null or a missing key, and
    // must read back as empty.
    EXPECT_TRUE(j["samples"].is_array() && j["samples"].empty());
    EXPECT_EQ(workloadResultFromJson(j), empty);
    j.erase("isOfficial");
    EXPECT_FALSE(workloadResultFromJson(j));

    Json badCategory = toJson(empty);
    badCategory["category"] = "Float";
    EXPECT_FALSE(workloadResultFromJson(badCategory));

    WorkloadResult other = workload("M", WorkloadCategory::float_, 0);
    // Equality has to reach into the samples: here a single status differs and the summary fields
    // are the same.
    other.samples[1].status = WorkloadStatus::failed;
    EXPECT_NE(other, workload("M", WorkloadCategory::float_, 0));
}

TEST(ResultJson, ResultRoundTripsWithPairsAndDatesFrom2001) {
    const BenchmarkResult r = officialResult();
    const Json j = toJson(r);
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    // The keys are not in alphabetical order, so the JSON object must keep the order of insertion
    // for this to hold.
    EXPECT_EQ(keys, (std::vector<std::string>{"singleCore", "multiCore", "timestamp", "thermalState",
                                              "failedWorkloadNames", "benchmarkVersion", "environment"}));
    EXPECT_DOUBLE_EQ(j["timestamp"].get<double>(), 787'654'321.25);
    // 2001-01-01 00:00:00 UTC is 978307200 on the Unix clock.
    EXPECT_DOUBLE_EQ(secondsSince2001(BenchmarkDate(std::chrono::seconds(978'307'200))), 0);

    const Json& pairs = j["singleCore"]["perCategory"];
    // The category map is written as one flat array that alternates name and score, so two
    // categories give four entries.
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], "Integer");
    EXPECT_EQ(pairs[1], 812);
    EXPECT_EQ(pairs[2], "Memory");
    EXPECT_EQ(pairs[3], 655);

    const auto back = benchmarkResultFromJson(parsePayload(encodePayload(j)).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);

    Json farDate = j;
    // A finite number, but far more seconds than a 64-bit tick count can hold. The reader has to
    // check the range before it converts.
    farDate["timestamp"] = 1e300;
    EXPECT_FALSE(benchmarkResultFromJson(farDate));
    Json noVersion = j;
    noVersion.erase("benchmarkVersion");
    EXPECT_FALSE(benchmarkResultFromJson(noVersion));
    Json oddPairs = j;
    // Leaves five entries, a name with no score after it. An odd length is refused, not cut down
    // to the complete pairs.
    oddPairs["multiCore"]["perCategory"].push_back("Memory");
    EXPECT_FALSE(benchmarkResultFromJson(oddPairs));
    Json unknownPair = j;
    // An unknown category name refuses the whole result; dropping just that pair would silently
    // change the scores.
    unknownPair["multiCore"]["perCategory"][0] = "GPU";
    EXPECT_FALSE(benchmarkResultFromJson(unknownPair));
    EXPECT_FALSE(parsePayload("{not json"));
}

TEST(ResultJson, EnvironmentKeepsLargeMemoryAndRequiresEveryKey) {
    // This value needs all 64 bits: it is above the signed maximum, and a trip through double,
    // with its 53 bits of precision, would lose the final 5.
    const BenchmarkEnvironment e{true, "fair", 12, (1ULL << 63) + 5, "Linux", false};
    const Json j = toJson(e);
    EXPECT_EQ(benchmarkEnvironmentFromJson(parsePayload(encodePayload(j)).value()), e);
    for (const char* key : {"lowPowerMode", "thermalState", "activeProcessorCount", "physicalMemory", "osVersion",
                            "isDebug"}) {
        Json missing = j;
        missing.erase(key);
        EXPECT_FALSE(benchmarkEnvironmentFromJson(missing)) << key;
    }
    Json extra = j;
    extra["gpu"] = "none";
    EXPECT_EQ(benchmarkEnvironmentFromJson(extra), e);
    Json negative = j;
    // Without a sign check, -1 converted to an unsigned 64-bit integer would become the largest
    // possible memory size.
    negative["physicalMemory"] = -1;
    EXPECT_FALSE(benchmarkEnvironmentFromJson(negative));

    // What held a run below the machine travels with it; a record saved before it was
    // kept reads as unknown, not as limited.
    BenchmarkEnvironment held = e;
    held.machineProcessorCount = 15;
    held.processorLimit = processorLimitQuota;
    held.processorsWorth = 1.5;
    held.machineModel = "AMD EPYC";
    EXPECT_EQ(benchmarkEnvironmentFromJson(parsePayload(encodePayload(toJson(held))).value()), held);
    Json older = toJson(held);
    for (const char* key : {"machineProcessorCount", "processorLimit", "processorsWorth", "machineModel"}) older.erase(key);
    // With the four keys gone the fields fall back to their defaults, which is what e holds, so
    // the two compare equal.
    EXPECT_EQ(benchmarkEnvironmentFromJson(older), e);
    EXPECT_FALSE(benchmarkEnvironmentFromJson(older)->limitedBelowMachine());
}

TEST(ResultJson, OfficialAndStableRules) {
    BenchmarkResult r = officialResult();
    EXPECT_TRUE(r.isOfficial());
    EXPECT_TRUE(r.isComplete());
    EXPECT_TRUE(r.singleCore.isStable());

    BenchmarkResult unsteady = r;
    // The workload's own isOfficial flag stays true here, so the verdict on the result must come
    // from sampleCV and not from that stored flag.
    unsteady.multiCore.workloads[1].sampleCV = 0.0501;
    EXPECT_FALSE(unsteady.isOfficial());
    EXPECT_FALSE(unsteady.multiCore.isStable());
    BenchmarkResult notANumber = r;
    // A test written as "cv above the limit" would let NaN pass, because that comparison is false.
    // The rule must ask whether the value is within the limit.
    notANumber.singleCore.workloads[0].sampleCV = std::nan("");
    EXPECT_FALSE(notANumber.isOfficial());

    BenchmarkResult hot = r;
    hot.environment.thermalState = "serious";
    EXPECT_FALSE(hot.isOfficial());
    BenchmarkResult warm = r;
    warm.environment.thermalState = "fair";
    EXPECT_TRUE(warm.isOfficial());
    BenchmarkResult failed = r;
    // A failed workload makes the result incomplete as well as unofficial; the other spoiled
    // copies are only checked for the official verdict or stability.
    failed.failedWorkloadNames = {"Sort"};
    EXPECT_FALSE(failed.isOfficial());
    EXPECT_FALSE(failed.isComplete());
    BenchmarkResult debug = r;
    debug.environment.isDebug = true;
    EXPECT_FALSE(debug.isOfficial());

    // Beside other work above the limit, or under a load nobody measured: not official.
    BenchmarkResult atLimit = r;
    atLimit.multiCore.workloads[0].otherLoad = officialLoadLimit;
    EXPECT_TRUE(atLimit.isOfficial());
    BenchmarkResult loaded = r;
    loaded.multiCore.workloads[0].otherLoad = 0.27;
    EXPECT_FALSE(loaded.isOfficial());
    EXPECT_EQ(loaded.highestOtherLoad(), 0.27);
    // The result's JSON has no key for its verdict, so the answer is worked out again after
    // loading and depends on otherLoad surviving the trip.
    EXPECT_FALSE(benchmarkResultFromJson(toJson(loaded))->isOfficial());
    BenchmarkResult unmeasured = r;
    // Clears the optional. An unmeasured load must not be treated as a load of zero, which would
    // pass.
    unmeasured.singleCore.workloads[1].otherLoad.reset();
    EXPECT_FALSE(unmeasured.isOfficial());
    auto saved = toJson(r);
    // Unlike isOfficial, this key may be absent: the record still loads, but the load reads as
    // unknown and the result is not official.
    saved["singleCore"]["workloads"][0].erase("otherLoad");
    const auto old = benchmarkResultFromJson(saved);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->singleCore.workloads[0].otherLoad);
    EXPECT_FALSE(old->isOfficial());

    // With no workloads and no failed names, nothing breaks a rule, so both answers are true. They
    // do not prove that anything ran.
    BenchmarkResult empty;
    empty.environment = r.environment;
    EXPECT_TRUE(empty.isOfficial());
    EXPECT_TRUE(empty.isComplete());
}
