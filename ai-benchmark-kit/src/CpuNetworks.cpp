#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <cblas.h>

#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "CpuKernels.hpp"
#include "HalfFloat.hpp"
#include "NetworkRunners.hpp"
#include "RowMajorProduct.hpp"

namespace AIBenchmarkKit {

using BenchmarkKit::BlasThreadScope;
using BenchmarkKit::ParallelTeam;

ClassifierOutput classifierOutputFrom(std::vector<float> probabilities) {
    ClassifierOutput out;
    const auto best = std::max_element(probabilities.begin(), probabilities.end());
    if (best != probabilities.end()) out.classLabel = classifierLabel(static_cast<int>(best - probabilities.begin()));
    out.probabilities = std::move(probabilities);
    return out;
}

namespace {

/// The classifier's first layer: 32 filters of 3 x 3 at stride 2 over the image.
const ConvShape stem{3, 224, 224, 32, 3, 2, 1};

/// The one pool of threads a network runs on. Two pools side by side (OpenBLAS's
/// threads in the products, a team of our own in the loops between them) would
/// each spin while the other works and fight over the same cores.
class ThreadPool {
  public:
    static constexpr std::int64_t rangesPerStep = 64;

    explicit ThreadPool(CpuThreading threading)
        : m_split(threading == CpuThreading::team),
          m_team(m_split ? BenchmarkKit::freeProcessorCount() : 1) {
        if (m_split) m_blas.emplace(1);
    }
    /// Splits [0, count) into ranges the team's threads take in turn: a single
    /// range, on the calling thread, when OpenBLAS holds the threads. The team has
    /// a thread per processor that was free when the network was loaded, and the
    /// ranges are many more than threads, so that a thread the system holds back (a
    /// busy machine) leaves its share to the others instead of keeping them all
    /// waiting. Their number does not depend on the team: the products, cut the same
    /// way whatever the threads, give the same bits on a busy machine and a quiet one.
    void ranges(std::int64_t count, const std::function<void(std::int64_t, std::int64_t)>& body) {
        const std::int64_t chunks = std::min<std::int64_t>(m_split ? rangesPerStep : 1, count);
        if (chunks <= 1) {
            body(0, count);
            return;
        }
        m_team.perform(chunks, [&](std::int64_t c) {
            const auto range = BenchmarkKit::spreadSplit(count, chunks, c);
            body(range.begin, range.end);
        });
    }

    /// c[m x n] = a[m x k] b[k x n], row-major: on OpenBLAS's threads when they hold
    /// the products, else on the calling thread with our own product, which takes no
    /// lock the team's other threads could wait on.
    void product(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c,
                 int ldc) const {
        if (m_split)
            multiplyRowMajor(m, n, k, a, lda, b, ldb, c, ldc);
        else
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a, lda, b, ldb, 0.0f, c,
                        ldc);
    }

  private:
    bool m_split;
    ParallelTeam m_team;
    std::optional<BlasThreadScope> m_blas;
};

/// A dense layer with its weights widened to single precision once, at load.
struct CpuDense {
    int out = 0;
    int in = 0;
    std::vector<float> weights;
    std::vector<float> bias;

    explicit CpuDense(const DenseLayer& layer)
        : out(layer.out), in(layer.in), weights(halfToFloat(layer.weights)), bias(halfToFloat(layer.bias)) {}
};

/// y[out, n] = act(W x[in, n] + b), in blocks over the pool: blocks of columns when
/// the layer has more columns than rows (the classifier's early layers, a few
/// channels over many pixels), else blocks of rows.
void dense(ThreadPool& pool, const CpuDense& layer, const float* x, int n, Activation activation, float* y) {
    const auto finish = [&](std::int64_t r, std::int64_t first, std::int64_t last) {
        float* row = y + r * n;
        const float b = layer.bias[r];
        for (std::int64_t i = first; i < last; ++i) row[i] = activate(row[i] + b, activation);
    };
    if (n > layer.out) {
        pool.ranges(n, [&](std::int64_t begin, std::int64_t end) {
            pool.product(layer.out, static_cast<int>(end - begin), layer.in, layer.weights.data(), layer.in,
                         x + begin, n, y + begin, n);
            for (std::int64_t r = 0; r < layer.out; ++r) finish(r, begin, end);
        });
        return;
    }
    pool.ranges(layer.out, [&](std::int64_t begin, std::int64_t end) {
        pool.product(static_cast<int>(end - begin), n, layer.in, layer.weights.data() + begin * layer.in,
                     layer.in, x, n, y + begin * n, n);
        for (std::int64_t r = begin; r < end; ++r) finish(r, 0, n);
    });
}

class CpuClassifier final : public ClassifierRunner {
  public:
    explicit CpuClassifier(CpuThreading threading) : m_pool(threading) {
        const auto& net = ClassifierNetwork::shared();
        // The stem is a product over the unfolded image: its filters in OIHW order
        // are the rows, the unfolded (channel, ky, kx) the columns.
        DenseLayer stemLayer{stem.filters, static_cast<int>(stem.columnRows()), net.stemWeights, net.stemBias};
        m_stem.emplace(stemLayer);
        for (const auto& block : net.blocks) {
            Block b{block.expand ? std::optional<CpuDense>(CpuDense(*block.expand)) : std::nullopt,
                    halfToFloat(block.depthwise.weights),
                    halfToFloat(block.depthwise.bias),
                    block.depthwise.channels,
                    block.depthwise.stride,
                    CpuDense(block.project),
                    block.residual,
                    block.inSide,
                    block.outSide};
            m_blocks.push_back(std::move(b));
        }
        m_head.emplace(net.head);
        m_classifier.emplace(net.classifier);
        m_columns.resize(stem.columnRows() * stem.outPixels());
        // The widest activation: 96 x 112 x 112 after the second stage's expansion.
        for (auto& buffer : m_buffers) buffer.resize(std::size_t(96) * 112 * 112);
    }

    std::optional<ClassifierOutput> predict(const std::uint8_t* bgra, std::size_t rowBytes) override {
        const auto input = classifierInput(bgra, rowBytes);
        float* x = m_buffers[0].data();
        im2col(input.data(), stem, m_columns.data());
        dense(m_pool, *m_stem, m_columns.data(), static_cast<int>(stem.outPixels()), Activation::relu6, x);
        for (const auto& b : m_blocks) {
            float* expanded = m_buffers[1].data();
            float* filtered = m_buffers[2].data();
            float* projected = m_buffers[3].data();
            const int inPixels = b.inSide * b.inSide;
            const int outPixels = b.outSide * b.outSide;
            const float* dwInput = x;
            if (b.expand) {
                dense(m_pool, *b.expand, x, inPixels, Activation::relu6, expanded);
                dwInput = expanded;
            }
            depthwise(b, dwInput, filtered);
            dense(m_pool, b.project, filtered, outPixels, Activation::none, projected);
            if (b.residual) {
                const std::size_t count = std::size_t(b.project.out) * outPixels;
                for (std::size_t i = 0; i < count; ++i) projected[i] += x[i];
            }
            std::swap(m_buffers[0], m_buffers[3]);
            x = m_buffers[0].data();
        }
        const int pixels = m_blocks.back().outSide * m_blocks.back().outSide;
        float* features = m_buffers[1].data();
        dense(m_pool, *m_head, x, pixels, Activation::relu6, features);
        std::vector<float> pooled(m_head->out);
        for (int c = 0; c < m_head->out; ++c) {
            float sum = 0;
            for (int i = 0; i < pixels; ++i) sum += features[std::size_t(c) * pixels + i];
            pooled[c] = sum / static_cast<float>(pixels);
        }
        std::vector<float> logits(m_classifier->out);
        dense(m_pool, *m_classifier, pooled.data(), 1, Activation::none, logits.data());
        softmaxRow(logits.data(), static_cast<int>(logits.size()));
        return classifierOutputFrom(std::move(logits));
    }

  private:
    struct Block {
        std::optional<CpuDense> expand;
        std::vector<float> dwWeights;
        std::vector<float> dwBias;
        int channels;
        int stride;
        CpuDense project;
        bool residual;
        int inSide;
        int outSide;
    };

    void depthwise(const Block& b, const float* x, float* y) {
        const int in = b.inSide, out = b.outSide;
        m_pool.ranges(b.channels, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t c = begin; c < end; ++c) {
                const float* plane = x + c * in * in;
                const float* w = b.dwWeights.data() + c * 9;
                float* target = y + c * out * out;
                for (int oy = 0; oy < out; ++oy)
                    for (int ox = 0; ox < out; ++ox) {
                        float sum = b.dwBias[c];
                        for (int ky = 0; ky < 3; ++ky) {
                            const int iy = oy * b.stride - 1 + ky;
                            if (iy < 0 || iy >= in) continue;
                            for (int kx = 0; kx < 3; ++kx) {
                                const int ix = ox * b.stride - 1 + kx;
                                if (ix < 0 || ix >= in) continue;
                                sum += w[ky * 3 + kx] * plane[iy * in + ix];
                            }
                        }
                        target[oy * out + ox] = activate(sum, Activation::relu6);
                    }
            }
        });
    }

    ThreadPool m_pool;
    std::optional<CpuDense> m_stem;
    std::vector<Block> m_blocks;
    std::optional<CpuDense> m_head, m_classifier;
    std::vector<float> m_columns;
    std::vector<float> m_buffers[4];
};

class CpuEncoder final : public EncoderRunner {
  public:
    explicit CpuEncoder(CpuThreading threading) : m_pool(threading) {
        for (const auto& layer : EncoderNetwork::shared().layers) {
            m_layers.push_back(Layer{CpuDense(layer.qkv), CpuDense(layer.out), CpuDense(layer.ffn1),
                                     CpuDense(layer.ffn2), halfToFloat(layer.norm1Gain), halfToFloat(layer.norm1Bias),
                                     halfToFloat(layer.norm2Gain), halfToFloat(layer.norm2Bias)});
        }
        constexpr std::size_t t = EncoderNetwork::tokens;
        m_x.resize(EncoderNetwork::width * t);
        m_qkv.resize(3 * EncoderNetwork::width * t);
        m_attention.resize(EncoderNetwork::width * t);
        m_scores.resize(EncoderNetwork::heads * t * t);
        m_y.resize(EncoderNetwork::width * t);
        m_hidden.resize(EncoderNetwork::hidden * t);
    }

    std::optional<std::vector<float>> predict(const std::vector<std::uint16_t>& input) override {
        constexpr int t = EncoderNetwork::tokens, w = EncoderNetwork::width;
        if (input.size() != std::size_t(t) * w) return std::nullopt;
        // Token-major in, feature-major inside.
        for (int token = 0; token < t; ++token)
            for (int f = 0; f < w; ++f) m_x[std::size_t(f) * t + token] = halfToFloat(input[std::size_t(token) * w + f]);

        for (const auto& layer : m_layers) {
            dense(m_pool, layer.qkv, m_x.data(), t, Activation::none, m_qkv.data());
            attention();
            dense(m_pool, layer.out, m_attention.data(), t, Activation::none, m_y.data());
            addAndNormalise(layer.norm1Gain, layer.norm1Bias);
            dense(m_pool, layer.ffn1, m_x.data(), t, Activation::gelu, m_hidden.data());
            dense(m_pool, layer.ffn2, m_hidden.data(), t, Activation::none, m_y.data());
            addAndNormalise(layer.norm2Gain, layer.norm2Bias);
        }

        std::vector<float> out(std::size_t(t) * w);
        for (int token = 0; token < t; ++token)
            for (int f = 0; f < w; ++f) out[std::size_t(token) * w + f] = m_x[std::size_t(f) * t + token];
        return out;
    }

  private:
    struct Layer {
        CpuDense qkv, out, ffn1, ffn2;
        std::vector<float> norm1Gain, norm1Bias, norm2Gain, norm2Bias;
    };

    void attention() {
        constexpr int t = EncoderNetwork::tokens, w = EncoderNetwork::width, d = EncoderNetwork::headWidth;
        const float scale = 1.0f / std::sqrt(static_cast<float>(d));
        m_pool.ranges(EncoderNetwork::heads, [&](std::int64_t first, std::int64_t last) {
            // The queries and the scores are stored the other way round from what the
            // products take: each head's are turned into a scratch of the thread's own
            // first (a few thousand values against the products' million steps), so that
            // both are plain products the team's own product can run.
            thread_local std::vector<float> queries, scoresTurned;
            queries.resize(std::size_t(t) * d);
            scoresTurned.resize(std::size_t(t) * t);
            for (std::int64_t h = first; h < last; ++h) {
                const float* q = m_qkv.data() + std::size_t(h) * d * t;
                const float* k = m_qkv.data() + std::size_t(w + h * d) * t;
                const float* v = m_qkv.data() + std::size_t(2 * w + h * d) * t;
                float* s = m_scores.data() + std::size_t(h) * t * t;
                // scores[query, key] = sum over the head's features of scale x q times k.
                for (int f = 0; f < d; ++f)
                    for (int token = 0; token < t; ++token)
                        queries[std::size_t(token) * d + f] = scale * q[std::size_t(f) * t + token];
                m_pool.product(t, t, d, queries.data(), d, k, t, s, t);
                for (int row = 0; row < t; ++row) softmaxRow(s + std::size_t(row) * t, t);
                for (int row = 0; row < t; ++row)
                    for (int key = 0; key < t; ++key)
                        scoresTurned[std::size_t(key) * t + row] = s[std::size_t(row) * t + key];
                m_pool.product(d, t, t, v, t, scoresTurned.data(), t,
                               m_attention.data() + std::size_t(h) * d * t, t);
            }
        });
    }

    /// x = norm(x + y) over each token's features.
    void addAndNormalise(const std::vector<float>& gain, const std::vector<float>& bias) {
        constexpr int t = EncoderNetwork::tokens, w = EncoderNetwork::width;
        m_pool.ranges(t, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t token = begin; token < end; ++token) {
                float mean = 0;
                for (int f = 0; f < w; ++f) {
                    float& v = m_x[std::size_t(f) * t + token];
                    v += m_y[std::size_t(f) * t + token];
                    mean += v;
                }
                mean /= static_cast<float>(w);
                float variance = 0;
                for (int f = 0; f < w; ++f) {
                    const float centred = m_x[std::size_t(f) * t + token] - mean;
                    variance += centred * centred;
                }
                variance /= static_cast<float>(w);
                const float inverse = 1.0f / std::sqrt(variance + EncoderNetwork::normEpsilon);
                for (int f = 0; f < w; ++f) {
                    float& v = m_x[std::size_t(f) * t + token];
                    v = (v - mean) * inverse * gain[f] + bias[f];
                }
            }
        });
    }

    ThreadPool m_pool;
    std::vector<Layer> m_layers;
    std::vector<float> m_x, m_qkv, m_attention, m_scores, m_y, m_hidden;
};

}  // namespace

std::unique_ptr<ClassifierRunner> makeCpuClassifier(CpuThreading threading) {
    return std::make_unique<CpuClassifier>(threading);
}
std::unique_ptr<EncoderRunner> makeCpuEncoder(CpuThreading threading) { return std::make_unique<CpuEncoder>(threading); }

}  // namespace AIBenchmarkKit
