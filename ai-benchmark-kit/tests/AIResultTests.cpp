/*
 * Checks how a list of scored workloads becomes one benchmark result: the score per compute unit
 * and the total, the failed names, the capability estimates, the official verdict and the JSON
 * form. No workload runs here. The helpers make up inputs whose defaults give an official result
 * for a CPU workload, and the tests spoil single fields before build() hands everything to
 * makeAIBenchmarkResult. Official verdicts are mostly checked on the built result and again on the
 * one read back from JSON, since a stored result is judged from its stored fields alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "AIBenchmarkKit/AIBenchmarkResult.hpp"

using namespace AIBenchmarkKit;
using BenchmarkKit::BenchmarkEnvironment;
using BenchmarkKit::WorkloadStatus;

namespace {

constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;

// The single sample repeats the given raw and score, so it agrees with the workload's own figures.
// The load is set to 0.0 because a load left unmeasured would keep the result from being official.
// A score of 0 is what makes a workload count as failed here; the sample still says success.
AIWorkloadResult workload(std::string name, std::string unit, std::int64_t score, double raw = 10) {
    AIWorkloadResult w;
    w.name = std::move(name);
    w.computeUnit = std::move(unit);
    w.score = score;
    w.raw = raw;
    w.unit = "tok/s";
    w.backend = "OpenBLAS";
    w.precision = "FP32";
    w.samples = {{raw, 0, score, WorkloadStatus::success}};
    w.otherLoad = 0.0;
    return w;
}

// A debug build or low power mode is enough on its own to make a result unofficial, so both are
// off unless a test asks for them.
BenchmarkEnvironment environment(bool debug = false, bool lowPower = false) {
    BenchmarkEnvironment e;
    e.isDebug = debug;
    e.lowPowerMode = lowPower;
    e.activeProcessorCount = 8;
    e.physicalMemory = 16 * GiB;
    e.osVersion = "Debian 12 (Linux 6.1)";
    return e;
}

AIBenchmarkResult build(std::vector<AIWorkloadResult> workloads, std::string thermal = "nominal",
                        BenchmarkEnvironment env = environment()) {
    // The fraction .25 is exact in a double, which suits the tests that compare a result with ==
    // after a JSON round trip. The memory passed on its own is 32 GiB and differs from the
    // environment's 16 GiB.
    return makeAIBenchmarkResult(std::move(workloads), std::move(thermal), std::move(env),
                                 BenchmarkKit::dateFromSecondsSince2001(800000000.25), 32 * GiB);
}

}  // namespace

TEST(AIResult, GeometricMeanRoundsHalfAwayAndZeroWins) {
    struct Case {
        std::vector<std::int64_t> scores;
        std::int64_t expected;
    };
    // The square root of 3 x 5 is 3.87 and rounds up to 4, while that of 2 x 3 is 2.45 and rounds
    // down to 2. An empty list gives 0, and a single 0 pulls the whole mean to 0 however good the
    // other scores are.
    const Case cases[] = {
        {{100, 400}, 200}, {{3, 5}, 4}, {{2, 3}, 2}, {{}, 0}, {{7, 0, 9}, 0}, {{1}, 1}, {{5, 5, 5}, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(geometricMeanScore(c.scores), c.expected) << ::testing::PrintToString(c.scores);
}

TEST(AIResult, ScoresPerComputeUnitFailedNamesAndDecodeRate) {
    // Each unit takes the mean of its own workloads, so the 0 beside 50 zeroes the GPU score and
    // the 0 beside 9 zeroes the ANE score. Both decode entries count towards the CPU score
    // although they share a name.
    auto r = build({workload("LLM Prefill", "CPU", 100), workload("LLM Decode", "CPU", 400, 100),
                    workload("Core ML (GPU)", "GPU", 0), workload("Transformer (GPU)", "GPU", 50),
                    workload("Core ML (ANE)", "ANE", 9), workload("Transformer (ANE)", "ANE", 0),
                    workload("LLM Decode", "CPU", 400, 999)},
                   "serious");
    EXPECT_EQ(r.cpuScore, 252);  // cube root of 100 x 400 x 400
    EXPECT_EQ(r.gpuScore, 0);
    EXPECT_EQ(r.aneScore, 0);
    EXPECT_EQ(r.totalScore, 0);
    EXPECT_EQ(r.failedWorkloadNames, (std::vector<std::string>{"Core ML (GPU)", "Transformer (ANE)"}));
    EXPECT_FALSE(r.isComplete());
    EXPECT_FALSE(r.isOfficial());
    // The first "LLM Decode" gives the rate: 100 tok/s on the 1B model is 151.2.
    ASSERT_EQ(r.capability.estimates.size(), 6u);
    // The factor for this model is 1.512 per tok/s of decode. The later decode entry with a raw of
    // 999 has no effect on it.
    EXPECT_NEAR(r.capability.estimates[0].estimatedTokensPerSec, 151.2, 1e-9);
    EXPECT_EQ(r.thermalState, "serious");
    // The environment passed in had no thermal state of its own; building the result copies the
    // separate argument into it, so the two agree.
    EXPECT_EQ(r.environment.thermalState, "serious");
    EXPECT_EQ(r.benchmarkVersion, "4.1");

    // The square root of 3 x 5 rounds to 4. Units without a workload score 0 but do not pull the
    // total down, unlike a unit whose workload failed. With no decode workload the estimated rates
    // are 0, yet whether a model fits in memory is still worked out.
    const auto cpuOnly = build({workload("LLM Prefill", "CPU", 3), workload("Conv2D (BNNS)", "CPU", 5)});
    EXPECT_EQ(cpuOnly.totalScore, 4);
    EXPECT_EQ(cpuOnly.cpuScore, 4);
    EXPECT_EQ(cpuOnly.gpuScore, 0);  // no workload on that unit
    EXPECT_EQ(cpuOnly.aneScore, 0);
    for (const auto& m : cpuOnly.capability.estimates) EXPECT_EQ(m.estimatedTokensPerSec, 0.0) << m.name;
    EXPECT_TRUE(cpuOnly.capability.estimates[0].fitsInMemory);
}

TEST(AIResult, OfficialOnlyWhenCompleteAndTheEnvironmentAllows) {
    // A scattered workload loses its own official mark, but the verdict on the whole result does
    // not depend on that mark: the first two cases below stay official with it.
    auto unsteady = workload("LLM Decode", "CPU", 40);
    unsteady.sampleCV = 0.3;
    unsteady.isOfficial = false;
    struct Case {
        std::string thermal;
        bool debug, lowPower;
        bool official;
    };
    const Case cases[] = {{"fair", false, false, true},    {"nominal", false, false, true},
                          {"serious", false, false, false}, {"critical", false, false, false},
                          {"nominal", true, false, false},  {"nominal", false, true, false}};
    for (const auto& c : cases) {
        const auto r = build({unsteady}, c.thermal, environment(c.debug, c.lowPower));
        EXPECT_EQ(r.isOfficial(), c.official) << c.thermal << c.debug << c.lowPower;
    }
}

TEST(AIResult, JsonRoundTripAndEveryKeyRequired) {
    // The helper copies this NaN into the first sample as well, and the next line adds an
    // infinity. JSON numbers can express neither, so both must survive the round trip in another
    // form.
    auto decode = workload("LLM Decode", "CPU", 12, std::nan(""));
    decode.samples.push_back({INFINITY, 0, 0, WorkloadStatus::failed});
    decode.status = WorkloadStatus::cancelled;
    decode.isOfficial = false;
    const auto r = build({workload("LLM Prefill", "CPU", 30, 1234.5), decode});

    const auto json = toJson(r);
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // The comparison is of ordered lists, so moving a key fails the test just as dropping one
    // does.
    EXPECT_EQ(keys, (std::vector<std::string>{"totalScore", "cpuScore", "gpuScore", "aneScore", "workloads", "capability",
                                              "timestamp", "thermalState", "failedWorkloadNames", "benchmarkVersion",
                                              "environment"}));
    std::vector<std::string> workloadKeys;
    for (auto it = json["workloads"][0].begin(); it != json["workloads"][0].end(); ++it) workloadKeys.push_back(it.key());
    // There is no failureReason here because this workload has none; the key is written only when
    // there is a reason to keep.
    EXPECT_EQ(workloadKeys,
              (std::vector<std::string>{"name", "score", "raw", "unit", "backend", "computeUnit", "precision",
                                        "firstLatency", "p50Latency", "p95Latency", "sampleCV", "sampleMAD",
                                        "sampleP10", "sampleP90", "samples", "status", "isOfficial",
                                        "otherLoad", "takeSpread"}));
    EXPECT_EQ(json["workloads"][1]["raw"], "nan");

    const auto text = BenchmarkKit::encodePayload(json);
    const auto back = aiBenchmarkResultFromJson(*BenchmarkKit::parsePayload(text));
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isnan(back->workloads[1].raw));
    // NaN never equals itself; compare the rest by re-encoding.
    EXPECT_EQ(BenchmarkKit::encodePayload(toJson(*back)), text);
    // Without a NaN in it, a result can be compared directly with the one read back.
    const auto steady = build({workload("LLM Prefill", "CPU", 30, 1234.5)});
    EXPECT_EQ(aiBenchmarkResultFromJson(toJson(steady)), steady);
    // Why a workload failed, the load it met and its spread are kept; a result saved
    // before they were recorded reads without them.
    auto absent = workload("Core ML (GPU)", "GPU", 0, 0);
    absent.failureReason = std::string(noComputeDeviceReason);
    absent.otherLoad = 0.27;
    absent.takeSpread = 0.31;
    const auto failed = build({absent});
    EXPECT_EQ(aiBenchmarkResultFromJson(toJson(failed)), failed);
    auto old = toJson(failed);
    // These three keys are the exceptions to the rule that a missing key fails the read. Without
    // them the reason is empty, the load is unknown rather than 0, and the spread is 0.
    for (const char* key : {"failureReason", "otherLoad", "takeSpread"}) old["workloads"][0].erase(key);
    const auto oldBack = aiBenchmarkResultFromJson(old);
    ASSERT_TRUE(oldBack);
    EXPECT_EQ(oldBack->workloads[0].failureReason, "");
    EXPECT_FALSE(oldBack->workloads[0].otherLoad);
    EXPECT_EQ(oldBack->workloads[0].takeSpread, 0);

    // Keys in another order are read; a missing key at any level fails the whole.
    auto reordered = BenchmarkKit::Json::object();
    // Walking the keys backwards gives the reverse order, and the added key shows that an unknown
    // one is ignored.
    for (auto it = json.rbegin(); it != json.rend(); ++it) reordered[it.key()] = it.value();
    reordered["extra"] = 1;
    EXPECT_TRUE(aiBenchmarkResultFromJson(reordered));
    // Works on a copy of the JSON, so each removal is tried alone. It returns true when the reader
    // rejects the result.
    auto missing = [&](auto&& strip) {
        auto j = json;
        strip(j);
        return !aiBenchmarkResultFromJson(j).has_value();
    };
    EXPECT_TRUE(missing([](auto& j) { j.erase("aneScore"); }));
    EXPECT_TRUE(missing([](auto& j) { j["workloads"][0].erase("samples"); }));
    EXPECT_TRUE(missing([](auto& j) { j["workloads"][1]["samples"][0].erase("status"); }));
    EXPECT_TRUE(missing([](auto& j) { j["capability"]["estimates"][2].erase("fitsInMemory"); }));
    EXPECT_TRUE(missing([](auto& j) { j["environment"].erase("isDebug"); }));
    // A value of the wrong type is rejected like a missing key: a score written as text is not
    // converted, even though raw may hold the text "nan".
    EXPECT_TRUE(missing([](auto& j) { j["workloads"][0]["score"] = "12"; }));
}

TEST(AIResult, GpuWorkloadsRunOnAProcessorDeviceAreNeverOfficial) {
    // The device type reaches the result only through the backend label. That label is stored,
    // which is why the verdict can be repeated after reading the JSON.
    auto onDevice = [](const std::string& type) {
        auto w = workload("Core ML (GPU)", "GPU", 90);
        w.backend = openCLBackendLabel("pthread-AMD Ryzen 7", type);
        return w;
    };
    struct Case {
        std::string deviceType;
        bool official;
    };
    for (const auto& c : {Case{"GPU", true}, Case{"CPU", false}}) {
        const auto r = build({workload("LLM Decode", "CPU", 40), onDevice(c.deviceType)});
        EXPECT_EQ(r.isOfficial(), c.official) << c.deviceType;
        // A stored result is judged by the same rule when it is read back.
        EXPECT_EQ(aiBenchmarkResultFromJson(toJson(r))->isOfficial(), c.official) << c.deviceType;
    }
    // The processor kernels of the CPU unit are the processor's own score.
    auto cpuKernels = workload("Core ML (CPU)", "CPU", 90);
    // This label does not name an OpenCL device, so the rule against processor devices leaves it
    // alone.
    cpuKernels.backend = "CPU kernels";
    EXPECT_TRUE(build({cpuKernels}).isOfficial());
}

// A score taken beside other normal-priority work above the limit, or under a load
// nobody measured, is not the machine's own: not official, and said so when read back.
TEST(AIResult, OfficialOnlyUnderAMeasuredLoadWithinTheLimit) {
    struct Case {
        std::vector<std::optional<double>> loads;
        bool official;
        std::optional<double> highest;
    };
    const std::optional<double> unknown;
    // The limit itself is still allowed. One unknown load makes the highest load unknown, not 0.0,
    // because the unmeasured workload may have met more than any measured one.
    const Case cases[] = {
        {{0.0, 0.0}, true, 0.0},          {{0.02, officialLoadLimit}, true, officialLoadLimit},
        {{0.0, 0.11}, false, 0.11},       {{0.6, 0.0}, false, 0.6},
        {{0.0, unknown}, false, unknown},
    };
    for (const Case& c : cases) {
        std::vector<AIWorkloadResult> workloads;
        for (const auto& load : c.loads) {
            workloads.push_back(workload("LLM Decode", "CPU", 40));
            workloads.back().otherLoad = load;
        }
        const auto r = build(workloads);
        EXPECT_EQ(r.highestOtherLoad(), c.highest);
        EXPECT_EQ(r.isOfficial(), c.official) << ::testing::PrintToString(c.loads);
        EXPECT_EQ(aiBenchmarkResultFromJson(toJson(r))->isOfficial(), c.official);
    }
}
