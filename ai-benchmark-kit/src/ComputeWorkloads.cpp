#include "ComputeWorkloads.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cblas.h>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "CpuKernels.hpp"

namespace AIBenchmarkKit {

using BenchmarkKit::BenchmarkRandom;
using BenchmarkKit::monotonicSeconds;

namespace {

void fill(std::vector<float>& values, BenchmarkRandom& random, float lo, float hi) {
    for (auto& v : values) v = aiUniformDraw(random, lo, hi);
}

std::vector<float> seeded(std::size_t count, std::uint64_t seed, float lo, float hi) {
    std::vector<float> values(count);
    BenchmarkRandom random(seed);
    fill(values, random, lo, hi);
    return values;
}

const WorkloadLabels prefillLabels{"LLM Prefill", "tok/s", "OpenBLAS", "CPU", "FP32"};
const WorkloadLabels decodeLabels{"LLM Decode", "tok/s", "OpenBLAS", "CPU", "FP32"};
const WorkloadLabels convolutionLabels{"Conv2D (BNNS)", "img/s", "OpenBLAS (im2col)", "CPU", "FP32"};

}  // namespace

AIWorkloadResult llmPrefill(IterationCounts counts) {
    constexpr int tokens = 512, width = 1024, heads = 16, headWidth = 64;
    const auto q = seeded(std::size_t{tokens} * width, prefillQuerySeed, -0.05f, 0.05f);
    const auto k = seeded(std::size_t{tokens} * width, prefillKeySeed, -0.05f, 0.05f);
    const auto v = seeded(std::size_t{tokens} * width, prefillValueSeed, -0.05f, 0.05f);
    std::vector<float> scores(std::size_t{tokens} * tokens, 0.0f);
    std::vector<float> out(std::size_t{tokens} * width, 0.0f);
    const float scale = 0.125f;  // 1 / sqrt(headWidth)

    auto scoreProducts = [&](int h) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, tokens, tokens, headWidth, scale, q.data() + h * headWidth,
                    width, k.data() + h * headWidth, width, 0.0f, scores.data(), tokens);
    };

    for (int w = 0; w < counts.warmUp; ++w)
        for (int h = 0; h < heads; ++h) scoreProducts(h);

    std::vector<double> latencies;
    const double start = monotonicSeconds();
    for (int pass = 0; pass < counts.timed; ++pass) {
        if (aiBenchIsCancelled()) return zeroWorkloadResult(prefillLabels);
        const double passStart = monotonicSeconds();
        for (int h = 0; h < heads; ++h) {
            scoreProducts(h);
            for (int row = 0; row < tokens; ++row) softmaxRow(scores.data() + std::size_t(row) * tokens, tokens);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, tokens, headWidth, tokens, 1.0f, scores.data(),
                        tokens, v.data() + h * headWidth, width, 0.0f, out.data() + h * headWidth, width);
        }
        latencies.push_back((monotonicSeconds() - passStart) * 1000.0);
    }
    const double total = monotonicSeconds() - start;
    if (!sinkChecksum(vectorSum(out.data(), out.size()))) return zeroWorkloadResult(prefillLabels);
    return timedWorkloadResult(prefillLabels, double{tokens} * counts.timed, total, latencies, 45000);
}

AIWorkloadResult llmDecode(IterationCounts counts) {
    constexpr int width = 2048, hidden = 5120, cacheRows = 336, firstPosition = 65;
    // The timed steps rewrite the cache rows from the warm-up's first one on; the
    // cache has room for 256 of them.
    counts.warmUp = std::min(counts.warmUp, cacheRows - firstPosition + 1);
    counts.timed = std::min(counts.timed, cacheRows - firstPosition + 1);
    std::vector<std::vector<float>> square;
    for (std::uint64_t i = 0; i < 4; ++i)
        square.push_back(seeded(std::size_t{width} * width, decodeWeightSeed + i, -0.05f, 0.05f));
    const auto& wq = square[0];
    const auto& wk = square[1];
    const auto& wv = square[2];
    const auto& wo = square[3];
    const auto w1 = seeded(std::size_t{hidden} * width, decodeWeightSeed + 4, -0.05f, 0.05f);
    const auto w2 = seeded(std::size_t{width} * hidden, decodeWeightSeed + 5, -0.05f, 0.05f);
    auto keyCache = seeded(std::size_t{cacheRows} * width, decodeKeyCacheSeed, -0.05f, 0.05f);
    auto valueCache = seeded(std::size_t{cacheRows} * width, decodeValueCacheSeed, -0.05f, 0.05f);
    std::vector<float> x(width, 0.01f);

    // One decoder step at position p (the cached positions including this one).
    auto step = [&](int p) {
        std::vector<float> qv(width), kv(width), vv(width);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, width, width, 1.0f, wq.data(), width, x.data(), 1, 0.0f, qv.data(), 1);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, width, width, 1.0f, wk.data(), width, x.data(), 1, 0.0f, kv.data(), 1);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, width, width, 1.0f, wv.data(), width, x.data(), 1, 0.0f, vv.data(), 1);
        cblas_scopy(width, kv.data(), 1, keyCache.data() + std::size_t(p - 1) * width, 1);
        cblas_scopy(width, vv.data(), 1, valueCache.data() + std::size_t(p - 1) * width, 1);
        std::vector<float> s(p);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, p, width, 0.022097087f, keyCache.data(), width, qv.data(), 1, 0.0f,
                    s.data(), 1);
        softmaxRow(s.data(), p);
        std::vector<float> a(width);
        cblas_sgemv(CblasRowMajor, CblasTrans, p, width, 1.0f, valueCache.data(), width, s.data(), 1, 0.0f, a.data(),
                    1);
        std::vector<float> o(width), h(hidden), activated(hidden);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, width, width, 1.0f, wo.data(), width, a.data(), 1, 0.0f, o.data(), 1);
        cblas_sgemv(CblasRowMajor, CblasNoTrans, hidden, width, 1.0f, w1.data(), width, o.data(), 1, 0.0f, h.data(), 1);
        for (int i = 0; i < hidden; ++i) activated[i] = h[i] > 0.0f ? h[i] : 0.0f;
        cblas_sgemv(CblasRowMajor, CblasNoTrans, width, hidden, 1.0f, w2.data(), hidden, activated.data(), 1, 0.0f,
                    x.data(), 1);
    };

    for (int i = 0; i < counts.warmUp; ++i) step(firstPosition + i);

    std::vector<double> latencies;
    const double start = monotonicSeconds();
    for (int i = 0; i < counts.timed; ++i) {
        if (aiBenchIsCancelled()) return zeroWorkloadResult(decodeLabels);
        const double stepStart = monotonicSeconds();
        step(firstPosition + i);
        latencies.push_back((monotonicSeconds() - stepStart) * 1000.0);
    }
    const double total = monotonicSeconds() - start;
    if (!sinkChecksum(vectorSum(x.data(), x.size()))) return zeroWorkloadResult(decodeLabels);
    return timedWorkloadResult(decodeLabels, double(counts.timed), total, latencies, 140);
}

AIWorkloadResult convolution(IterationCounts counts) {
    const ConvShape shape{3, 224, 224, 32, 3, 1, 1};
    BenchmarkRandom random(convolutionSeed);
    std::vector<float> weights(864), input(150528);
    fill(weights, random, -0.1f, 0.1f);
    fill(input, random, 0.0f, 1.0f);
    const std::vector<float> bias(32, 0.0f);
    std::vector<float> columns(im2colScratchSize(shape));
    std::vector<float> output(std::size_t{32} * shape.outPixels(), 0.0f);

    auto apply = [&] {
        convolveIm2Col(input.data(), weights.data(), bias.data(), shape, Activation::relu, columns.data(),
                       output.data());
    };
    for (int i = 0; i < counts.warmUp; ++i) apply();

    std::vector<double> latencies;
    const double start = monotonicSeconds();
    for (int n = 0; n < counts.timed; ++n) {
        if (n % 8 == 0 && aiBenchIsCancelled()) return zeroWorkloadResult(convolutionLabels);
        const double applyStart = monotonicSeconds();
        apply();
        latencies.push_back((monotonicSeconds() - applyStart) * 1000.0);
    }
    const double total = monotonicSeconds() - start;
    if (!sinkChecksum(vectorSum(output.data(), output.size()))) return zeroWorkloadResult(convolutionLabels);
    return timedWorkloadResult(convolutionLabels, double(counts.timed), total, latencies, 2300);
}

AIWorkloadResult llmPrefillWorkload() { return llmPrefill(prefillCounts); }
AIWorkloadResult llmDecodeWorkload() { return llmDecode(decodeCounts); }
AIWorkloadResult convolutionWorkload() { return convolution(convolutionCounts); }

}  // namespace AIBenchmarkKit
