/*
 * Checks the rules of the GPU result type without a device: when a run counts as official, how a
 * result survives JSON, and how states compare. The tests start from one hand-built result that
 * just meets the official limits, then change a copy and look at the outcome. A result holds its
 * workloads twice, at the top level and inside the breakdown, and several tests make the two
 * differ to show which one a rule reads. Decoding yields an empty optional for malformed input,
 * while older results without device or load fields still load.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GpuBenchmarkKit/GPUResult.hpp"

using namespace GpuBenchmarkKit;
using BenchmarkKit::WorkloadStatus;

namespace {

// Builds a successful workload with a single sample. The raw value follows from the score, so 118
// gives 2454.4, and the stability flag from cv, with 0.05 itself still stable.
GPUWorkloadResult workload(const char* name, GPUWorkloadCategory category, std::int64_t score, double cv) {
    return GPUWorkloadResult{name,
                             category,
                             score,
                             score * 20.8,
                             "GFLOPS",
                             cv,
                             0.5,
                             1.0,
                             2.0,
                             {{score * 20.8, 0, score, WorkloadStatus::success}},
                             WorkloadStatus::success,
                             cv <= 0.05,
                             0.02};
}

// The baseline for the tests below. It has to be official as it stands, or the cases that spoil
// one property would prove nothing.
GPUBenchmarkResult officialResult() {
    GPUBreakdown breakdown;
    breakdown.workloads = {workload("GPU Matrix Multiply", GPUWorkloadCategory::compute, 118, 0.05),
                           workload("GPU Image Blur", GPUWorkloadCategory::imageProcessing, 97, 0.05),
                           workload("GPU N-Body Gravity", GPUWorkloadCategory::simulation, 100, 0.05),
                           workload("GPU Texture Sampling", GPUWorkloadCategory::rendering, 90, 0.05)};
    // There is one workload per category, so the category scores repeat the workload scores.
    breakdown.perCategory = {{GPUWorkloadCategory::compute, 118},
                             {GPUWorkloadCategory::imageProcessing, 97},
                             {GPUWorkloadCategory::simulation, 100},
                             {GPUWorkloadCategory::rendering, 90}};
    // Set by hand; the plain mean of the four scores would be 101.25.
    breakdown.totalScore = 104;
    BenchmarkKit::BenchmarkEnvironment environment;
    environment.thermalState = "fair";
    environment.osVersion = "Debian 12 (Linux 6.1)";
    // The time ends in 456 microseconds, so the round-trip test also covers digits finer than a
    // millisecond.
    return GPUBenchmarkResult(breakdown, BenchmarkKit::BenchmarkDate(std::chrono::microseconds(1'765'000'000'123'456)),
                              "fair", {}, "4.1", environment, "Radeon", "GPU");
}

}  // namespace

TEST(GPUResult, InitialiserTakesTotalAndWorkloadsFromTheBreakdown) {
    const auto r = officialResult();
    EXPECT_EQ(r.totalScore, 104);
    // Right after construction the two workload lists are equal. They are separate copies from
    // then on, and later edits to one don't reach the other.
    EXPECT_EQ(r.workloads, r.breakdown.workloads);
}

TEST(GPUResult, OfficialNeedsCompleteStableOfficialEnvironmentAndAGraphicsDevice) {
    // All four at exactly 0.05 in the "fair" state is still official.
    EXPECT_TRUE(officialResult().isOfficial());

    // Pairs a label for the failure message with one edit. The lambdas capture nothing, so they
    // convert to plain function pointers.
    struct Case {
        const char* what;
        void (*spoil)(GPUBenchmarkResult&);
    };
    // The cases change one property apiece. The unsteady one raises sampleCV but leaves the
    // stability flag as built, so the verdict has to come from the number, not the flag.
    const Case cases[] = {
        {"failed workload", [](GPUBenchmarkResult& r) { r.failedWorkloadNames = {"GPU Image Blur"}; }},
        {"debug build", [](GPUBenchmarkResult& r) { r.environment.isDebug = true; }},
        {"low power", [](GPUBenchmarkResult& r) { r.environment.lowPowerMode = true; }},
        {"serious", [](GPUBenchmarkResult& r) { r.environment.thermalState = "serious"; }},
        {"critical", [](GPUBenchmarkResult& r) { r.environment.thermalState = "critical"; }},
        {"unsteady", [](GPUBenchmarkResult& r) { r.breakdown.workloads[2].sampleCV = 0.0500001; }},
        {"processor device", [](GPUBenchmarkResult& r) { r.deviceType = "CPU"; }},
        {"unknown device", [](GPUBenchmarkResult& r) { r.deviceType.clear(); }},
        {"other work on the processors",
         [](GPUBenchmarkResult& r) { r.breakdown.workloads[1].otherLoad = 0.11; }},
        {"load not measured", [](GPUBenchmarkResult& r) { r.breakdown.workloads[3].otherLoad.reset(); }},
    };
    for (const auto& c : cases) {
        // A fresh result per case keeps an earlier edit from causing the rejection that a later
        // case is meant to show.
        auto r = officialResult();
        c.spoil(r);
        EXPECT_FALSE(r.isOfficial()) << c.what;
    }
    // Only the breakdown's copy of the workloads decides steadiness.
    auto r = officialResult();
    // Here 0.9 goes into the top-level copy and is ignored, while the breakdown's load is put
    // exactly at the limit, which is still accepted.
    r.workloads[0].sampleCV = 0.9;
    r.breakdown.workloads[0].otherLoad = BenchmarkKit::officialLoadLimit;
    EXPECT_TRUE(r.isOfficial());
    EXPECT_EQ(r.highestOtherLoad(), BenchmarkKit::officialLoadLimit);
    // With no workloads there is none that could be unsteady, so an empty breakdown counts as
    // stable.
    EXPECT_TRUE(GPUBreakdown{}.isStable());
}

TEST(GPUResult, JsonRoundTripWithBothWorkloadCopiesAndFlatCategoryPairs) {
    auto r = officialResult();
    r.workloads[1].score = 5;  // the two copies differ and are kept as written
    r.totalScore = 7;
    // JSON has no number for NaN, so the value is written as the text "nan" and has to be turned
    // back when read.
    r.breakdown.workloads[0].raw = std::nan("");
    const auto json = toJson(r);

    const auto& pairs = json["breakdown"]["perCategory"];
    // The map is written as one flat array in which names and scores alternate, so four categories
    // make eight elements.
    ASSERT_EQ(pairs.size(), 8u);
    EXPECT_EQ(pairs[0], "Compute");
    EXPECT_EQ(pairs[1], 118);
    EXPECT_EQ(json["workloads"][0]["category"], "Compute");
    EXPECT_EQ(json["breakdown"]["workloads"][0]["raw"], "nan");
    // The verdict is worked out from the other fields on demand; storing it would allow a file to
    // contradict itself.
    EXPECT_FALSE(json.contains("isOfficial"));

    const auto back = gpuBenchmarkResultFromJson(json);
    ASSERT_TRUE(back);
    // The two totals, 7 and 104, come back as they were written; decoding must not derive one from
    // the other.
    EXPECT_EQ(back->totalScore, 7);
    EXPECT_EQ(back->breakdown.totalScore, 104);
    // The top-level list can be compared as a whole. The breakdown's list now holds a NaN, which
    // isn't equal to itself, so that value is checked on its own below.
    EXPECT_EQ(back->workloads, r.workloads);
    EXPECT_EQ(back->timestamp, r.timestamp);
    EXPECT_EQ(back->deviceName, "Radeon");
    EXPECT_EQ(back->deviceType, "GPU");
    EXPECT_EQ(back->breakdown.perCategory, r.breakdown.perCategory);
    EXPECT_TRUE(std::isnan(back->breakdown.workloads[0].raw));
}

TEST(GPUResult, DecodingAcceptsPairsInAnyOrderAndRejectsBrokenInput) {
    auto json = toJson(officialResult());
    // The same four pairs as in the baseline, in another order. The decoded category scores must
    // still equal the original ones.
    json["breakdown"]["perCategory"] = BenchmarkKit::Json::array({"Rendering", 90, "Simulation", 100,
                                                                  "Compute", 118, "Image Processing", 97});
    const auto reordered = gpuBenchmarkResultFromJson(json);
    ASSERT_TRUE(reordered);
    EXPECT_EQ(reordered->breakdown.perCategory, officialResult().breakdown.perCategory);

    // A result written without the device reads as an unknown, non-GPU device.
    auto noDevice = toJson(officialResult());
    // Both keys are optional when reading. Without them the result loads, but it can't be official
    // because nothing says that it ran on a GPU.
    noDevice.erase("deviceType");
    noDevice.erase("deviceName");
    const auto old = gpuBenchmarkResultFromJson(noDevice);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isOfficial());

    // A result saved before the load was kept reads as one whose load nobody measured.
    auto noLoad = toJson(officialResult());
    // The loop goes over pointers so that the erasing happens in noLoad itself, and it covers both
    // workload copies.
    for (auto* list : {&noLoad["workloads"], &noLoad["breakdown"]["workloads"]})
        for (auto& w : *list) w.erase("otherLoad");
    const auto older = gpuBenchmarkResultFromJson(noLoad);
    ASSERT_TRUE(older);
    // With no load measured there is no highest value either, and a missing value must not be read
    // as zero load, which would pass the limit.
    EXPECT_FALSE(older->highestOtherLoad());
    EXPECT_FALSE(older->isOfficial());

    struct Case {
        const char* what;
        void (*spoil)(BenchmarkKit::Json&);
    };
    // Each edit breaks one rule of the format: erasing one element leaves seven, which can't form
    // pairs, and names must match in case. Both workload lists are decoded strictly, and a number
    // given as text isn't converted.
    const Case cases[] = {
        {"odd pairs", [](BenchmarkKit::Json& j) { j["breakdown"]["perCategory"].erase(0); }},
        {"unknown category",
         [](BenchmarkKit::Json& j) { j["breakdown"]["perCategory"][0] = "Ray Tracing"; }},
        {"category case", [](BenchmarkKit::Json& j) { j["workloads"][0]["category"] = "compute"; }},
        {"status", [](BenchmarkKit::Json& j) { j["workloads"][0]["status"] = "done"; }},
        {"missing key", [](BenchmarkKit::Json& j) { j["breakdown"]["workloads"][1].erase("sampleP90"); }},
        {"missing workloads", [](BenchmarkKit::Json& j) { j.erase("workloads"); }},
        {"wrong type", [](BenchmarkKit::Json& j) { j["totalScore"] = "104"; }},
    };
    for (const auto& c : cases) {
        auto broken = toJson(officialResult());
        c.spoil(broken);
        EXPECT_FALSE(gpuBenchmarkResultFromJson(broken)) << c.what;
    }
}

TEST(GPUResult, StateEquality) {
    // The progress value is part of the comparison, so moving from 0.25 to 0.5 within one workload
    // is a new state.
    EXPECT_NE(GPUBenchmarkState::running("GPU Image Blur", 0.25), GPUBenchmarkState::running("GPU Image Blur", 0.5));
    EXPECT_EQ(GPUBenchmarkState::failed("x"), GPUBenchmarkState::failed("x"));
    EXPECT_NE(GPUBenchmarkState::idle(), GPUBenchmarkState::failed(""));
    // Zero progress already counts as running; the kind of state decides, not the number.
    EXPECT_TRUE(GPUBenchmarkState::running("a", 0).isRunning());
    EXPECT_FALSE(GPUBenchmarkState::completed(officialResult()).isRunning());
}
