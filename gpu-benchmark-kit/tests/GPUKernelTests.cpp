/*
 * Runs the OpenCL kernels at small sizes and compares what they return with the same work redone
 * in plain C++. The inputs come from seeded fills, so a test can call the same fill function
 * itself and rebuild what the kernel was given. The scalar helpers near the top stand in for the
 * blur filter and the texture sampler, while the matrix and n-body tests carry their reference
 * loops inline. Further tests cover opening the device from many threads, a whole benchmark run on
 * the device, and a run with no platform to find. The cache folder variable is set during static
 * initialisation, before a test can open a device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "OpenCLRunner.hpp"

using namespace GpuBenchmarkKit;

namespace {

// PoCL keeps compiled kernels in a cache folder; tests give it one they may write.
const bool cacheSet = [] {
    // Failure to create the folder is ignored, so cacheSet reports just the result of setenv. The
    // last argument of 0 keeps a POCL_CACHE_DIR that the caller has already exported, and setenv
    // still returns 0 then.
    const auto dir = std::filesystem::temp_directory_path() / "zelkor-test-pocl-cache";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return setenv("POCL_CACHE_DIR", dir.c_str(), 0) == 0;
}();

// The reference loops are scalar and the n-body one is quadratic, so these sizes also bound how
// long the tests take. The tests read the counts back from here, except the matrix test, which
// repeats 64.
GPUWorkloadSizes smallSizes() {
    GPUWorkloadSizes s;
    s.matrixN = 64;
    s.matrixWarmup = 1;
    s.matrixDispatches = 2;
    s.blurWidth = 40;  // not a multiple of the 16 × 16 tile: edges of partial tiles
    // With 16 × 16 tiles, 40 columns leave 8 and 37 rows leave 5 beyond the second full tile, so
    // both directions end in a partial one.
    s.blurHeight = 37;
    s.blurWarmupPairs = 1;
    s.blurPairs = 2;
    s.bodies = 300;
    s.nbodyWarmupSteps = 3;
    s.nbodySteps = 3;
    s.textureSize = 48;
    s.textureWarmupDraws = 1;
    s.textureDraws = 3;
    return s;
}

// Run as its own process, this is the first OpenCL use: several screens may probe the
// device from pool threads at the same moment.
TEST(ComputeDeviceDiscovery, FirstOpensFromManyThreadsAtOnceAllSeeTheSameDevice) {
    ASSERT_TRUE(cacheSet);
    // The vector gets its full length before a thread starts. Growing it later would move the
    // slots that the lambdas hold by reference.
    std::vector<std::shared_ptr<ComputeDevice>> opened(8);
    std::vector<std::thread> threads;
    for (auto& slot : opened) threads.emplace_back([&slot] { slot = ComputeDevice::openDefault(); });
    // Joining comes before the assertions: it makes the slot writes visible here, and a fatal
    // assertion that returned with threads still joinable would end the process.
    for (auto& t : threads) t.join();
    for (const auto& device : opened) {
        ASSERT_TRUE(device) << "no OpenCL device: install pocl-opencl-icd";
        EXPECT_FALSE(device->name().empty());
        EXPECT_EQ(device->name(), opened.front()->name());
    }
}

// Opens the default device anew for each kernel test. A fatal failure in SetUp makes GoogleTest
// skip the test body, so the bodies can use device without a null check.
class GPUKernels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cacheSet);
        device = ComputeDevice::openDefault();
        ASSERT_TRUE(device) << "no OpenCL device: install pocl-opencl-icd";
    }
    std::shared_ptr<ComputeDevice> device;
};

// Computes one pixel of one pass of the 1-4-6-4-1 filter, along the row or the column. Coordinates
// beyond the edge are clamped, so at x = 0 the taps -2, -1 and 0 all read column 0, which then
// weighs 11/16. Three 8-bit channels are filtered and the top byte stays 0.
std::uint32_t blurPixel(const std::vector<std::uint32_t>& img, int w, int h, int x, int y, bool horizontal) {
    static const float weights[5] = {1.0f / 16, 4.0f / 16, 6.0f / 16, 4.0f / 16, 1.0f / 16};
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        float sum = 0;
        for (int o = -2; o <= 2; ++o) {
            const int xx = horizontal ? std::clamp(x + o, 0, w - 1) : x;
            const int yy = horizontal ? y : std::clamp(y + o, 0, h - 1);
            // The weights are sixteenths and the samples are whole numbers up to 255, so float
            // holds the sum without rounding. That is what lets the blur test demand exact
            // equality.
            sum += weights[o + 2] * static_cast<float>((img[yy * w + xx] >> shift) & 0xFF);
        }
        // The cast drops the fraction, so 1.9375 becomes 1. The weights add up to 1, which keeps
        // the sum at 255 or less and out of the next channel's bits.
        out |= static_cast<std::uint32_t>(sum) << shift;
    }
    return out;
}

// Reads one texel with repeat addressing and returns its four bytes, lowest first, scaled to 0..1.
std::array<float, 4> texel(const std::vector<std::uint32_t>& words, int size, int x, int y) {
    // In C++ the remainder keeps the sign of the dividend, hence the second step: for size 48, x =
    // -1 gives -1, then 47, then 47. A single % would index before the row.
    x = ((x % size) + size) % size;
    y = ((y % size) + size) % size;
    const std::uint32_t w = words[static_cast<std::size_t>(y) * size + x];
    return {(w & 0xFF) / 255.0f, ((w >> 8) & 0xFF) / 255.0f, ((w >> 16) & 0xFF) / 255.0f, (w >> 24) / 255.0f};
}

}  // namespace

TEST(GPUInputs, FillsRestartFromTheirSeedsAndHitTheUpperBound) {
    std::vector<float> a(1000), b(1000);
    fillUniformFloats(a.data(), a.size());
    fillUniformFloats(b.data(), b.size());
    // Equality shows that the second fill starts over and doesn't continue the first one's
    // sequence. The kernel tests depend on this to rebuild their inputs.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return v >= -1 && v <= 1; }));
    EXPECT_EQ(makeBodies(10), makeBodies(10));
    std::vector<std::uint32_t> pixels(1000);
    fillRandomPixels(pixels.data(), pixels.size());
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0; }));

    // From this seed the first bounded draw below 2^24 + 1 is exactly 2^24: the
    // draw then yields the range's upper end itself.
    constexpr std::uint64_t seed = 13133836;
    BenchmarkKit::BenchmarkRandom probe(seed), r1(seed), r2(seed);
    // Guards the two checks below: if the generator's sequence changes, this seed no longer
    // reaches the upper end and the test stops here. The probe is a separate generator because a
    // draw advances its state.
    ASSERT_EQ(probe.nextBelow32((1u << 24) + 1), 1u << 24);
    EXPECT_EQ(r1.nextFloat(-1.0f, 1.0f), 1.0f);
    EXPECT_EQ(r2.nextFloat(-0.01f, 0.01f), 0.01f);
}

TEST_F(GPUKernels, MatrixMultiplyMatchesTheScalarProduct) {
    const OpenCLRunner runner(device, smallSizes());
    GPUWorkloadOutput out;
    const auto sample = runner.measureMatrixMultiply(&out);
    ASSERT_GT(sample.score, 0);
    EXPECT_EQ(sample.unit, "GFLOPS");
    // Must equal matrixN in smallSizes; the size assertion below catches a mismatch before the
    // output is indexed.
    const std::uint32_t n = 64;
    std::vector<float> a(n * n);
    fillUniformFloats(a.data(), a.size());  // B equals A
    ASSERT_EQ(out.floats.size(), a.size());
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
            float expected = 0;
            // Row i of A times column j of B, both stored row by row. A kernel may add the 64
            // products in another order or fuse the multiply and add, so the comparison allows a
            // small difference.
            for (std::uint32_t k = 0; k < n; ++k) expected += a[i * n + k] * a[k * n + j];
            ASSERT_NEAR(out.floats[i * n + j], expected, 1e-4f) << i << "," << j;
        }
}

TEST_F(GPUKernels, BlurMatchesTheSeparableBinomialFilterExactly) {
    const auto sizes = smallSizes();
    const int w = static_cast<int>(sizes.blurWidth), h = static_cast<int>(sizes.blurHeight);
    const OpenCLRunner runner(device, sizes);
    GPUWorkloadOutput out;
    const auto sample = runner.measureImageBlur(&out);
    ASSERT_GT(sample.score, 0);

    std::vector<std::uint32_t> input(static_cast<std::size_t>(w) * h), middle(input.size());
    fillRandomPixels(input.data(), input.size());
    // The whole horizontal pass is finished and cut back to bytes before the vertical pass reads
    // it. Swapping the passes or keeping fractions between them would change the low bits. One
    // pair is computed here although smallSizes asks for two, so the expected output is that of a
    // single blur of the input.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) middle[y * w + x] = blurPixel(input, w, h, x, y, true);
    ASSERT_EQ(out.words.size(), input.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(out.words[y * w + x], blurPixel(middle, w, h, x, y, false)) << x << "," << y;
            ASSERT_EQ(out.words[y * w + x] >> 24, 0u);
        }
}

TEST_F(GPUKernels, NBodyStepsMatchTheDirectSum) {
    const auto sizes = smallSizes();
    const OpenCLRunner runner(device, sizes);
    GPUWorkloadOutput out;
    const auto sample = runner.measureNBody(&out);
    ASSERT_GT(sample.score, 0);

    // The timed steps start again from the initial bodies, whatever the warm-up did.
    const std::uint32_t n = sizes.bodies;
    // A body takes eight floats: position in 0 to 2, the factor that scales its pull in 3,
    // velocity in 4 to 6, and a last one that a step writes as 0.
    std::vector<float> bodies = makeBodies(n), next(bodies.size());
    for (int step = 0; step < sizes.nbodySteps; ++step) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const float* self = &bodies[i * 8];
            float acc[3] = {0, 0, 0};
            for (std::uint32_t j = 0; j < n; ++j) {
                // Skipping the body itself saves work but doesn't alter the sum, since its
                // distance vector is zero and the added 0.01 keeps inv finite.
                if (j == i) continue;
                const float* other = &bodies[j * 8];
                const float d[3] = {other[0] - self[0], other[1] - self[1], other[2] - self[2]};
                // The 0.01 bounds the force at close range: two bodies at the same point give inv
                // = 10 instead of a division by zero.
                const float distSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 0.01f;
                const float inv = 1.0f / std::sqrt(distSq);
                for (int k = 0; k < 3; ++k) acc[k] += d[k] * (inv * inv * inv) * other[3];
            }
            float* o = &next[i * 8];
            for (int k = 0; k < 3; ++k) {
                // Velocity is updated first because the position line below uses the new velocity.
                // Moving with the old one would be a different integrator and would drift from the
                // kernel.
                o[4 + k] = self[4 + k] + acc[k] * 0.001f;
                o[k] = self[k] + o[4 + k] * 0.001f;
            }
            o[3] = self[3];
            o[7] = 0;
        }
        // Swapping after the inner loops means that all bodies in a step are computed from the
        // same earlier state, not from neighbours already moved.
        bodies.swap(next);
    }
    ASSERT_EQ(out.floats.size(), bodies.size());
    // The tolerance is absolute up to magnitude 1 and relative above it: a value of 50 may differ
    // by 0.005.
    for (std::size_t i = 0; i < bodies.size(); ++i)
        ASSERT_NEAR(out.floats[i], bodies[i], 1e-4f * std::max(1.0f, std::fabs(bodies[i]))) << i;
}

TEST_F(GPUKernels, TextureDrawsBlendLinearRepeatSamplesOverTheClearedTarget) {
    const auto sizes = smallSizes();
    const int size = static_cast<int>(sizes.textureSize);
    const OpenCLRunner runner(device, sizes);
    GPUWorkloadOutput out;
    const auto sample = runner.measureTextureSampling(&out);
    ASSERT_GT(sample.score, 0);
    EXPECT_EQ(sample.unit, "MPix/s");

    const auto words = makeTextureWords(static_cast<std::size_t>(size) * size);
    ASSERT_EQ(out.words.size(), words.size());
    int worst = 0;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            // Row 0 of the target is the top, where v is near 1.
            const float u = (px + 0.5f) / size, v = 1.0f - (py + 0.5f) / size;
            // The target is as large as the texture, so samples fall on texel centres: tu is about
            // px and tv about 47 - py. Rounding may put tu just below 0; then i0 is -1, texel
            // wraps to column 47, and that texel gets almost no weight.
            const float tu = u * size - 0.5f, tv = v * size - 0.5f;
            const int i0 = static_cast<int>(std::floor(tu)), j0 = static_cast<int>(std::floor(tv));
            const float a = tu - i0, b = tv - j0;
            std::array<float, 4> src{};
            const auto t00 = texel(words, size, i0, j0), t10 = texel(words, size, i0 + 1, j0);
            const auto t01 = texel(words, size, i0, j0 + 1), t11 = texel(words, size, i0 + 1, j0 + 1);
            for (int c = 0; c < 4; ++c)
                src[c] = (1 - a) * (1 - b) * t00[c] + a * (1 - b) * t10[c] + (1 - a) * b * t01[c] + a * b * t11[c];
            std::array<float, 4> dst{0, 0, 0, 0};
            // Repeats source-alpha blending for the timed draws, alpha channel included, rounding
            // to whole steps after each draw as an 8-bit target does. With all channels at 0.5,
            // three draws give 64, 96 and 112. The warm-up draw isn't counted, so the target has
            // to be cleared after it.
            for (int draw = 0; draw < sizes.textureDraws; ++draw)
                for (int c = 0; c < 4; ++c)
                    dst[c] = std::round((src[c] * src[3] + dst[c] / 255.0f * (1 - src[3])) * 255.0f);
            const std::uint32_t got = out.words[static_cast<std::size_t>(py) * size + px];
            // Channel c sits at bit 8 × c, the same order texel uses. Keeping the largest error
            // gives one verdict for the image instead of a failure per channel.
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(static_cast<int>((got >> (8 * c)) & 0xFF) - static_cast<int>(dst[c])));
        }
    // Filtering hardware rounds its weights; a few steps of 1/255 stay within that.
    EXPECT_LE(worst, 3);
}

TEST_F(GPUKernels, ReducedRunCompletesOnTheDeviceAndNamesIt) {
    GPUBenchmark bench(deviceInfo(*device), openCLWorkloads(device, smallSizes()));
    ASSERT_TRUE(bench.isAvailable());
    bench.run();
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    EXPECT_GT(result->totalScore, 0);
    EXPECT_EQ(result->deviceName, device->name());
    EXPECT_EQ(result->deviceType, device->type());
    // Where the device is a processor, as with PoCL, the run still completes and scores but must
    // not count as official.
    if (device->type() == "CPU") {
        EXPECT_FALSE(result->isOfficial());
    }
}

TEST(GPUBenchmarkNoDevice, WithoutAnInstalledPlatformTheRunFails) {
    // The loader reads its vendor list once per process, so the check runs in a
    // fresh one that sees an empty vendor folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the changed variable doesn't reach the other
    // tests. The child reports its verdict through the exit code: 0 when the benchmark is
    // unavailable and its state is the matching failure.
    EXPECT_EXIT(
        {
            const auto empty = std::filesystem::temp_directory_path() / "zelkor-test-no-icd";
            std::filesystem::create_directories(empty);
            setenv("OCL_ICD_VENDORS", empty.c_str(), 1);
            GPUBenchmark bench;
            bench.run();
            const bool ok = !bench.isAvailable() &&
                            bench.state() == GPUBenchmarkState::failed(GPUBenchmark::unavailableMessage);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
