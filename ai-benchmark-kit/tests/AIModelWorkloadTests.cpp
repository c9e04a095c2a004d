#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "ModelWorkloads.hpp"
#include "NetworkRunners.hpp"
#include "WorkloadTiming.hpp"
#include "ZelkorTest/CpuQuotaGroup.hpp"

using namespace AIBenchmarkKit;

namespace {

class AIModels : public ::testing::Test {
  protected:
    void SetUp() override { aiBenchCancellation.store(false); }
    void TearDown() override { aiBenchCancellation.store(false); }

    /// The machine's OpenCL device (PoCL here), opened once for all tests.
    static std::shared_ptr<GpuBenchmarkKit::ComputeDevice> device() {
        static const auto opened = GpuBenchmarkKit::ComputeDevice::openDefault();
        return opened;
    }
};

bool allFinite(const std::vector<float>& values) {
    for (const float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

/// `body` run with this thread (and the threads it starts) held to one processor, so a
/// network it loads has a team of one; the thread's processors are given back after.
template <class Body>
auto onOneProcessor(Body body) {
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    auto result = body();
    sched_setaffinity(0, sizeof all, &all);
    return result;
}

}  // namespace

TEST_F(AIModels, ClassifierOutputsAreFiniteRepeatableAndAgreeAcrossUnits) {
    const auto image = classifierImage();
    auto cpu = makeCpuClassifier();
    const auto first = cpu->predict(image.data(), 896);
    ASSERT_TRUE(first && first->probabilities && first->classLabel);
    ASSERT_EQ(first->probabilities->size(), 1000u);
    EXPECT_TRUE(allFinite(*first->probabilities));
    float total = 0;
    for (const float p : *first->probabilities) total += p;
    EXPECT_NEAR(total, 1.0f, 1e-4);
    // A second prediction and a second load give the same bits.
    const auto again = cpu->predict(image.data(), 896);
    EXPECT_EQ(*again->probabilities, *first->probabilities);
    EXPECT_EQ(*makeCpuClassifier()->predict(image.data(), 896)->probabilities, *first->probabilities);
    // A network loaded where one processor is free computes the same bits as on many.
    EXPECT_EQ(*onOneProcessor([&] { return makeCpuClassifier()->predict(image.data(), 896); })->probabilities,
              *first->probabilities);

    if (!device()) GTEST_SKIP() << "no OpenCL device";
    auto cl = makeClClassifier(device());
    ASSERT_TRUE(cl);
    const auto onDevice = cl->predict(image.data(), 896);
    ASSERT_TRUE(onDevice && onDevice->probabilities);
    EXPECT_TRUE(allFinite(*onDevice->probabilities));
    EXPECT_EQ(*cl->predict(image.data(), 896)->probabilities, *onDevice->probabilities);
    // Both units compute the same network in single precision: only the order
    // of the sums differs.
    EXPECT_LT(largestDifference(*onDevice->probabilities, *first->probabilities), 1e-4f);
    EXPECT_EQ(onDevice->classLabel, first->classLabel);
}

TEST_F(AIModels, EncoderOutputsAreFiniteRepeatableAndAgreeAcrossUnits) {
    const auto input = encoderInput();
    ASSERT_EQ(input.size(), 98304u);
    auto cpu = makeCpuEncoder();
    const auto first = cpu->predict(input);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 98304u);
    EXPECT_TRUE(allFinite(*first));
    EXPECT_EQ(*cpu->predict(input), *first);
    EXPECT_EQ(*makeCpuEncoder()->predict(input), *first);
    EXPECT_EQ(*onOneProcessor([&] { return makeCpuEncoder()->predict(input); }), *first);
    std::uint64_t checksum = 0;
    EXPECT_TRUE(checkEncoderOutput(*first, checksum));

    if (!device()) GTEST_SKIP() << "no OpenCL device";
    auto cl = makeClEncoder(device());
    ASSERT_TRUE(cl);
    const auto onDevice = cl->predict(input);
    ASSERT_TRUE(onDevice);
    EXPECT_TRUE(allFinite(*onDevice));
    EXPECT_EQ(*cl->predict(input), *onDevice);
    EXPECT_LT(largestDifference(*onDevice, *first), 2e-3f);
}

// Each network runs on one pool of threads: on its own team, OpenBLAS is held at one
// thread for as long as the network lives; on OpenBLAS's threads, the count the runner
// set stays. Both compute the same outputs up to the order of the sums.
TEST_F(AIModels, EachThreadingUsesOnePoolAndComputesTheSameNetwork) {
    const BenchmarkKit::BlasThreadScope runner(BenchmarkKit::BlasThreadScope::machineThreads());
    const int machine = BenchmarkKit::BlasThreadScope::currentThreads();
    const auto image = classifierImage();
    const auto input = encoderInput();
    std::vector<float> probabilities[2], encoded[2];
    for (const CpuThreading threading : {CpuThreading::blas, CpuThreading::team}) {
        const int i = threading == CpuThreading::team;
        const int expected = threading == CpuThreading::team ? 1 : machine;
        {
            auto classifier = makeCpuClassifier(threading);
            EXPECT_EQ(BenchmarkKit::BlasThreadScope::currentThreads(), expected) << i;
            probabilities[i] = *classifier->predict(image.data(), 896)->probabilities;
            EXPECT_EQ(*classifier->predict(image.data(), 896)->probabilities, probabilities[i]) << i;
        }
        EXPECT_EQ(BenchmarkKit::BlasThreadScope::currentThreads(), machine);
        {
            auto encoder = makeCpuEncoder(threading);
            EXPECT_EQ(BenchmarkKit::BlasThreadScope::currentThreads(), expected) << i;
            encoded[i] = *encoder->predict(input);
            EXPECT_EQ(*encoder->predict(input), encoded[i]) << i;
        }
        EXPECT_EQ(BenchmarkKit::BlasThreadScope::currentThreads(), machine);
    }
    EXPECT_LT(largestDifference(probabilities[0], probabilities[1]), 1e-5f);
    EXPECT_LT(largestDifference(encoded[0], encoded[1]), 1e-3f);
}

TEST_F(AIModels, EncoderOutputCheckSamplesEvery997thValue) {
    std::vector<float> output(98304, 0.5f);
    std::uint64_t checksum = 0;
    EXPECT_TRUE(checkEncoderOutput(output, checksum));
    EXPECT_EQ(checksum, 99u * 500u);

    struct Case {
        std::size_t size;
        std::size_t badIndex;
        float bad;
        bool accepted;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {98303, 0, 0.5f, false}, {98305, 0, 0.5f, false}, {98304, 997, nan, false},
        {98304, 998, nan, true}, {98304, 97706, INFINITY, false}, {98304, 0, 1e30f, false},
    };
    for (const auto& c : cases) {
        std::vector<float> values(c.size, 0.5f);
        values[c.badIndex] = c.bad;
        std::uint64_t sum = 0;
        EXPECT_EQ(checkEncoderOutput(values, sum), c.accepted) << c.size << " at " << c.badIndex;
    }

    ClassifierOutput infinite{std::string("class 3"), std::vector<float>{0.5f, INFINITY}};
    EXPECT_FALSE(checkClassifierOutput(infinite, checksum));
    ClassifierOutput bare;  // both outputs missing: nothing to check
    EXPECT_TRUE(checkClassifierOutput(bare, checksum));
}

TEST_F(AIModels, WorkloadsScoreOnTheProcessorAndOnTheDeviceAndNameWhatRan) {
    const auto cpuTarget = modelTargetFor(0);
    ASSERT_TRUE(cpuTarget);
    const auto c = imageClassifier("Core ML (CPU)", "CPU", cpuTarget, {1, 2});
    EXPECT_GT(c.score, 0);
    EXPECT_EQ(c.unit, "pred/s");
    EXPECT_EQ(c.precision, "FP16");
    EXPECT_EQ(c.backend, "CPU kernels");
    const auto t = transformerEncoder("Transformer (CPU)", "CPU", cpuTarget, {1, 2, 3, 0.0});
    EXPECT_GT(t.score, 0);
    EXPECT_GT(t.raw, 0);
    EXPECT_EQ(t.unit, "tok/s");

    const auto all = modelTargetFor(2);
    ASSERT_TRUE(all);
    EXPECT_NE(all->backend.find("no neural engine"), std::string::npos);

    EXPECT_FALSE(modelTargetFor(3));
    const auto invalid = imageClassifierWorkload("Core ML (X)", 7, "CPU");
    EXPECT_EQ(invalid.score, 0);
    EXPECT_EQ(invalid.name, "Core ML (X)");

    if (!device()) GTEST_SKIP() << "no OpenCL device";
    const auto gpuTarget = deviceTarget(device());
    EXPECT_NE(gpuTarget.backend.find(device()->name()), std::string::npos);
    const auto cg = imageClassifier("Core ML (GPU)", "GPU", gpuTarget, {1, 2});
    EXPECT_GT(cg.score, 0);
    EXPECT_EQ(cg.computeUnit, "GPU");
    EXPECT_EQ(cg.backend, gpuTarget.backend);
    const auto tg = transformerEncoder("Transformer (GPU)", "GPU", gpuTarget, {1, 2, 3, 0.0});
    EXPECT_GT(tg.score, 0);
}

// A network made for a device that is not there fails, says why and measures nothing
// else in its place, whatever the machine has: the target of setting 1 without a
// device is what this builds.
TEST_F(AIModels, ANetworkForAnAbsentDeviceFailsWithItsReason) {
    const ModelTarget absent = deviceTarget(nullptr);
    EXPECT_EQ(absent.backend, "OpenCL (no device)");
    const AIWorkloadResult results[] = {
        imageClassifier("Core ML (GPU)", "GPU", absent, {1, 2}),
        transformerEncoder("Transformer (GPU)", "GPU", absent, {1, 2, 3, 0.0}),
    };
    for (const auto& r : results) {
        EXPECT_EQ(r.score, 0) << r.name;
        EXPECT_EQ(r.raw, 0) << r.name;
        EXPECT_EQ(r.p50Latency, 0) << r.name;
        EXPECT_EQ(r.computeUnit, "GPU") << r.name;
        EXPECT_EQ(r.backend, "OpenCL (no device)") << r.name;
        EXPECT_EQ(r.failureReason, noComputeDeviceReason) << r.name;
    }
    // The processor kernels, and the best unit present, always have a unit to run on.
    for (const int units : {0, 2}) {
        const auto target = modelTargetFor(units);
        ASSERT_TRUE(target);
        EXPECT_TRUE(target->device || target->processorKernels) << units;
    }
}

TEST_F(AIModels, ACancelGivesTheZeroResultWithTheLabels) {
    aiBenchCancellation.store(true);
    const auto c = imageClassifier("Core ML (CPU)", "CPU", processorTarget(), {0, 2});
    EXPECT_EQ(c.score, 0);
    EXPECT_EQ(c.raw, 0);
    EXPECT_EQ(c.name, "Core ML (CPU)");
    EXPECT_EQ(c.backend, "CPU kernels");
    const auto t = transformerEncoder("Transformer (ANE)", "ANE", processorTarget(), {0, 2, 5, 0.0});
    EXPECT_EQ(t.score, 0);
    EXPECT_EQ(t.computeUnit, "ANE");
}

// Inside a control group granted two processors' worth of time on a machine of more, an
// AI run on the processor is a two-processor run: its environment records two
// processors, its network's team and OpenBLAS are sized by them, and neither the waits
// its own quota imposes nor a machine busy elsewhere are blamed on other work.
TEST_F(AIModels, ARunInsideATwoProcessorQuotaIsATwoProcessorRun) {
    if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs three processors to hold a run to two";
    ZelkorTest::CpuQuotaGroup group(2.0);
    if (!group.made()) GTEST_SKIP() << "no control group could be made: " << group.reason();
    const auto environment = BenchmarkKit::BenchmarkEnvironment::capture();
    EXPECT_EQ(environment.activeProcessorCount, 2);
    EXPECT_EQ(environment.processorLimit, BenchmarkKit::processorLimitQuota);
    EXPECT_FALSE(environment.isOfficial());
    EXPECT_LE(BenchmarkKit::BlasThreadScope::machineThreads(), 2);

    const auto target = modelTargetFor(0);
    ASSERT_TRUE(target);
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread watcher([&] {
        // Sleeps between looks: a watcher that spun would share the run's processors.
        while (!done.load()) {
            most = std::max(most.load(), BenchmarkKit::gaugedThreadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Measured as the runner measures it: its load gauged around each take.
    AIWorkloadResult result;
    const double keptWaiting = group.waitsBeyondQuotaDuring([&] {
        result = agreeingTake([&] { return imageClassifier("Core ML (CPU)", "CPU", target, {1, 2}); });
    });
    done = true;
    watcher.join();
    EXPECT_GT(result.score, 0);
    // At most a team of two (one worker beside the thread that runs the network); fewer
    // when the machine had fewer processors free.
    EXPECT_LE(most.load(), 1);

    // A machine busy elsewhere takes nothing from a run that gets its quota's time; one
    // too full to give it that kept the run's threads waiting, which the kernel's own
    // counts of the run tell: that is other work for real. Waits under the limit (a quiet
    // machine still shows a few per cent: wake-ups, the quota's own period edges) must not
    // read as other work over it: the rows blame no more than the kernel saw the machine
    // take, give or take what one gauge's sampling of a short run can miss.
    // The figure is the highest of the takes, and the kernel's count is the whole run's
    // mean: where the machine's other work is real it comes and goes, and one take meets
    // more of it than the mean says. The two compare only where the kernel saw the
    // machine take no more than the margin.
    constexpr double gaugeMargin = 0.05;
    if (keptWaiting > gaugeMargin)
        GTEST_SKIP() << "the machine kept the run's threads waiting " << keptWaiting * 100
                     << " % of their runnable time beyond the quota's hold: its other work is real";
    ASSERT_TRUE(result.otherLoad);
    EXPECT_LE(*result.otherLoad, keptWaiting + gaugeMargin);
}
