#include "ComputeWorkloads.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <cblas.h>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "CpuKernels.hpp"

namespace AIBenchmarkKit {

using BenchmarkKit::BenchmarkRandom;
using BenchmarkKit::monotonicSeconds;
using BenchmarkKit::ParallelTeam;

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

void teamGemv(ParallelTeam& team, bool transposed, int rows, int cols, float alpha, const float* a, int lda,
              const float* x, float* y) {
    // Ranges of at least 16 outputs, so that neighbours do not write one cache line.
    constexpr std::int64_t rangesPerProduct = 64, leastOutputs = 16;
    const std::int64_t outputs = transposed ? cols : rows;
    const std::int64_t chunks = std::clamp<std::int64_t>(outputs / leastOutputs, 1, rangesPerProduct);
    team.perform(chunks, [&](std::int64_t c) {
        const auto r = BenchmarkKit::spreadSplit(outputs, chunks, c);
        const int n = static_cast<int>(r.size());
        if (transposed)
            cblas_sgemv(CblasRowMajor, CblasTrans, rows, n, alpha, a + r.begin, lda, x, 1, 0.0f, y + r.begin,
                        1);
        else
            cblas_sgemv(CblasRowMajor, CblasNoTrans, n, cols, alpha, a + r.begin * lda, lda, x, 1, 0.0f,
                        y + r.begin, 1);
    });
}

AIWorkloadResult llmPrefill(IterationCounts counts) {
    constexpr int tokens = 512, width = 1024, heads = 16, headWidth = 64;
    const auto q = seeded(std::size_t{tokens} * width, prefillQuerySeed, -0.05f, 0.05f);
    const auto k = seeded(std::size_t{tokens} * width, prefillKeySeed, -0.05f, 0.05f);
    const auto v = seeded(std::size_t{tokens} * width, prefillValueSeed, -0.05f, 0.05f);
    std::vector<float> out(std::size_t{tokens} * width, 0.0f);
    const float scale = 0.125f;  // 1 / sqrt(headWidth)

    // The heads are independent: each runs on one of the machine's threads with
    // its own scores, its products on that thread alone. Split among BLAS threads
    // instead, every head's softmax ran on one thread while the others waited.
    ParallelTeam team(BenchmarkKit::freeProcessorCount());
    const int lanes = team.threadCount();
    const BenchmarkKit::BlasThreadScope blasThreads(1);
    std::vector<std::vector<float>> scores(lanes, std::vector<float>(std::size_t{tokens} * tokens, 0.0f));

    auto attendHeads = [&](bool withSoftmaxAndValues) {
        std::atomic<int> next{0};
        team.perform(lanes, [&](std::int64_t lane) {
            float* s = scores[lane].data();
            for (int h = next.fetch_add(1); h < heads; h = next.fetch_add(1)) {
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, tokens, tokens, headWidth, scale,
                            q.data() + h * headWidth, width, k.data() + h * headWidth, width, 0.0f, s, tokens);
                if (!withSoftmaxAndValues) continue;
                for (int row = 0; row < tokens; ++row) softmaxRow(s + std::size_t(row) * tokens, tokens);
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, tokens, headWidth, tokens, 1.0f, s, tokens,
                            v.data() + h * headWidth, width, 0.0f, out.data() + h * headWidth, width);
            }
        });
    };

    for (int w = 0; w < counts.warmUp; ++w) attendHeads(false);

    std::vector<double> latencies;
    const double start = monotonicSeconds();
    for (int pass = 0; pass < counts.timed; ++pass) {
        if (aiBenchIsCancelled()) return zeroWorkloadResult(prefillLabels);
        const double passStart = monotonicSeconds();
        attendHeads(true);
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
    // The products run on a team of threads, as many as processors are free now,
    // that take their outputs in ranges. On OpenBLAS's own threads each product
    // was cut once per thread, so every step waited for a thread the system had
    // not run yet (a fifth less on some runs beside four busy processes).
    ParallelTeam team(BenchmarkKit::freeProcessorCount());
    const BenchmarkKit::BlasThreadScope blasThreads(1);
    const auto product = [&](int rows, int cols, float alpha, const float* a, const float* in, float* out) {
        teamGemv(team, false, rows, cols, alpha, a, cols, in, out);
    };

    // One decoder step at position p (the cached positions including this one).
    auto step = [&](int p) {
        std::vector<float> qv(width), kv(width), vv(width);
        product(width, width, 1.0f, wq.data(), x.data(), qv.data());
        product(width, width, 1.0f, wk.data(), x.data(), kv.data());
        product(width, width, 1.0f, wv.data(), x.data(), vv.data());
        cblas_scopy(width, kv.data(), 1, keyCache.data() + std::size_t(p - 1) * width, 1);
        cblas_scopy(width, vv.data(), 1, valueCache.data() + std::size_t(p - 1) * width, 1);
        std::vector<float> s(p);
        product(p, width, 0.022097087f, keyCache.data(), qv.data(), s.data());
        softmaxRow(s.data(), p);
        std::vector<float> a(width);
        teamGemv(team, true, p, width, 1.0f, valueCache.data(), width, s.data(), a.data());
        std::vector<float> o(width), h(hidden), activated(hidden);
        product(width, width, 1.0f, wo.data(), a.data(), o.data());
        product(hidden, width, 1.0f, w1.data(), o.data(), h.data());
        for (int i = 0; i < hidden; ++i) activated[i] = h[i] > 0.0f ? h[i] : 0.0f;
        product(width, hidden, 1.0f, w2.data(), activated.data(), x.data());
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

    // One image is 45 products of 32 x 1120 x 27, far too small to share among
    // BLAS threads (they were slower than one). The images go to the machine's
    // threads instead, each with its own scratch and output, its products on
    // its own thread only.
    ParallelTeam team(BenchmarkKit::freeProcessorCount());
    const int lanes = team.threadCount();
    const BenchmarkKit::BlasThreadScope blasThreads(1);
    std::vector<std::vector<float>> columns(lanes, std::vector<float>(im2colScratchSize(shape)));
    std::vector<std::vector<float>> outputs(lanes, std::vector<float>(std::size_t{32} * shape.outPixels(), 0.0f));
    std::atomic<bool> stopped{false};

    // Runs `images` convolutions over the team; the latency of image i lands in latencies[i].
    auto convolveImages = [&](int images, std::vector<double>* latencies) {
        std::atomic<int> next{0};
        team.perform(lanes, [&](std::int64_t lane) {
            for (int i = next.fetch_add(1); i < images; i = next.fetch_add(1)) {
                if (i % 8 == 0 && aiBenchIsCancelled()) {
                    stopped = true;
                    return;
                }
                const double applyStart = monotonicSeconds();
                convolveIm2Col(input.data(), weights.data(), bias.data(), shape, Activation::relu,
                               columns[lane].data(), outputs[lane].data());
                if (latencies) (*latencies)[i] = (monotonicSeconds() - applyStart) * 1000.0;
            }
        });
    };
    convolveImages(counts.warmUp, nullptr);

    std::vector<double> latencies(static_cast<std::size_t>(std::max(counts.timed, 0)));
    const double start = monotonicSeconds();
    convolveImages(counts.timed, &latencies);
    const double total = monotonicSeconds() - start;
    if (stopped) return zeroWorkloadResult(convolutionLabels);
    float sum = 0;
    for (const auto& output : outputs) sum += vectorSum(output.data(), output.size());
    if (!sinkChecksum(sum)) return zeroWorkloadResult(convolutionLabels);
    return timedWorkloadResult(convolutionLabels, double(counts.timed), total, latencies, 2300);
}

AIWorkloadResult llmPrefillWorkload() { return llmPrefill(prefillCounts); }
AIWorkloadResult llmDecodeWorkload() { return llmDecode(decodeCounts); }
AIWorkloadResult convolutionWorkload() { return convolution(convolutionCounts); }

}  // namespace AIBenchmarkKit
