#include <gtest/gtest.h>

#include <cstdio>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "MetalBenchmarkKit/ComputeDevice.hpp"
#include "ModelWorkloads.hpp"

using namespace AIBenchmarkKit;

namespace {
void print(const AIWorkloadResult& r) {
    std::printf("%-20s %-4s score %8lld  raw %12.2f %-6s p50 %9.3f ms  [%s]\n", r.name.c_str(), r.computeUnit.c_str(),
                static_cast<long long>(r.score), r.raw, r.unit.c_str(), r.p50Latency, r.backend.c_str());
}
}  // namespace

// Each of the nine workloads once at its full size, as the runner calls it.
TEST(AIFullWorkloads, EveryWorkloadScoresAtItsFullSize) {
    aiBenchCancellation.store(false);
    for (const auto& entry : AIBenchmark::defaultWorkloadTable()) {
        const auto r = entry.workload();
        print(r);
        EXPECT_EQ(r.name, entry.label);
        EXPECT_GT(r.score, 0) << entry.label;
        EXPECT_GT(r.raw, 0) << entry.label;
    }
}

// The two networks at full size on the machine's OpenCL device, whatever its
// kind (PoCL on the processor where no graphics driver is installed).
TEST(AIFullWorkloads, NetworksScoreOnTheOpenCLDevice) {
    auto device = MetalBenchmarkKit::ComputeDevice::openDefault();
    if (!device) GTEST_SKIP() << "no OpenCL device";
    aiBenchCancellation.store(false);
    const auto target = deviceTarget(device);
    const auto c = imageClassifier("Core ML (GPU)", "GPU", target);
    const auto t = transformerEncoder("Transformer (GPU)", "GPU", target);
    print(c);
    print(t);
    EXPECT_GT(c.score, 0);
    EXPECT_GT(t.score, 0);
}
