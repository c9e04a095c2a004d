#include <algorithm>
#include <cmath>
#include <functional>

#include <cblas.h>

#include "BenchmarkKit/WorkSplit.hpp"
#include "CpuKernels.hpp"
#include "HalfFloat.hpp"
#include "NetworkRunners.hpp"

namespace AIBenchmarkKit {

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

/// A dense layer with its weights widened to single precision once, at load.
struct CpuDense {
    int out = 0;
    int in = 0;
    std::vector<float> weights;
    std::vector<float> bias;

    explicit CpuDense(const DenseLayer& layer)
        : out(layer.out), in(layer.in), weights(halfToFloat(layer.weights)), bias(halfToFloat(layer.bias)) {}
};

/// Splits [0, count) into one range per thread of the team.
void parallelRanges(ParallelTeam& team, std::int64_t count, const std::function<void(std::int64_t, std::int64_t)>& body) {
    const std::int64_t chunks = std::min<std::int64_t>(team.threadCount(), count);
    if (chunks <= 1) {
        body(0, count);
        return;
    }
    team.perform(chunks, [&](std::int64_t c) {
        const auto range = BenchmarkKit::spreadSplit(count, chunks, c);
        body(range.begin, range.end);
    });
}

/// y[out, n] = act(W x[in, n] + b).
void dense(ParallelTeam& team, const CpuDense& layer, const float* x, int n, Activation activation, float* y) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, layer.out, n, layer.in, 1.0f, layer.weights.data(),
                layer.in, x, n, 0.0f, y, n);
    parallelRanges(team, layer.out, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            float* row = y + r * n;
            const float b = layer.bias[r];
            for (int i = 0; i < n; ++i) row[i] = activate(row[i] + b, activation);
        }
    });
}

class CpuClassifier final : public ClassifierRunner {
  public:
    CpuClassifier() : m_team(0) {
        const auto& net = ClassifierNetwork::shared();
        m_stemWeights = halfToFloat(net.stemWeights);
        m_stemBias = halfToFloat(net.stemBias);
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
        m_columns.resize(im2colScratchSize(stem));
        // The widest activation: 96 x 112 x 112 after the second stage's expansion.
        for (auto& buffer : m_buffers) buffer.resize(std::size_t(96) * 112 * 112);
    }

    std::optional<ClassifierOutput> predict(const std::uint8_t* bgra, std::size_t rowBytes) override {
        const auto input = classifierInput(bgra, rowBytes);
        float* x = m_buffers[0].data();
        convolveIm2Col(input.data(), m_stemWeights.data(), m_stemBias.data(), stem, Activation::relu6,
                       m_columns.data(), x);
        for (const auto& b : m_blocks) {
            float* expanded = m_buffers[1].data();
            float* filtered = m_buffers[2].data();
            float* projected = m_buffers[3].data();
            const int inPixels = b.inSide * b.inSide;
            const int outPixels = b.outSide * b.outSide;
            const float* dwInput = x;
            if (b.expand) {
                dense(m_team, *b.expand, x, inPixels, Activation::relu6, expanded);
                dwInput = expanded;
            }
            depthwise(b, dwInput, filtered);
            dense(m_team, b.project, filtered, outPixels, Activation::none, projected);
            if (b.residual) {
                const std::size_t count = std::size_t(b.project.out) * outPixels;
                for (std::size_t i = 0; i < count; ++i) projected[i] += x[i];
            }
            std::swap(m_buffers[0], m_buffers[3]);
            x = m_buffers[0].data();
        }
        const int pixels = m_blocks.back().outSide * m_blocks.back().outSide;
        float* features = m_buffers[1].data();
        dense(m_team, *m_head, x, pixels, Activation::relu6, features);
        std::vector<float> pooled(m_head->out);
        for (int c = 0; c < m_head->out; ++c) {
            float sum = 0;
            for (int i = 0; i < pixels; ++i) sum += features[std::size_t(c) * pixels + i];
            pooled[c] = sum / static_cast<float>(pixels);
        }
        std::vector<float> logits(m_classifier->out);
        dense(m_team, *m_classifier, pooled.data(), 1, Activation::none, logits.data());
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
        parallelRanges(m_team, b.channels, [&](std::int64_t begin, std::int64_t end) {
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

    ParallelTeam m_team;
    std::vector<float> m_stemWeights, m_stemBias;
    std::vector<Block> m_blocks;
    std::optional<CpuDense> m_head, m_classifier;
    std::vector<float> m_columns;
    std::vector<float> m_buffers[4];
};

class CpuEncoder final : public EncoderRunner {
  public:
    CpuEncoder() : m_team(0) {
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
            dense(m_team, layer.qkv, m_x.data(), t, Activation::none, m_qkv.data());
            attention();
            dense(m_team, layer.out, m_attention.data(), t, Activation::none, m_y.data());
            addAndNormalise(layer.norm1Gain, layer.norm1Bias);
            dense(m_team, layer.ffn1, m_x.data(), t, Activation::gelu, m_hidden.data());
            dense(m_team, layer.ffn2, m_hidden.data(), t, Activation::none, m_y.data());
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
        for (int h = 0; h < EncoderNetwork::heads; ++h) {
            const float* q = m_qkv.data() + std::size_t(h) * d * t;
            const float* k = m_qkv.data() + std::size_t(w + h * d) * t;
            float* s = m_scores.data() + std::size_t(h) * t * t;
            // scores[query, key] = scale x sum over the head's features.
            cblas_sgemm(CblasRowMajor, CblasTrans, CblasNoTrans, t, t, d, scale, q, t, k, t, 0.0f, s, t);
        }
        parallelRanges(m_team, std::int64_t(EncoderNetwork::heads) * t, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t row = begin; row < end; ++row) softmaxRow(m_scores.data() + row * t, t);
        });
        for (int h = 0; h < EncoderNetwork::heads; ++h) {
            const float* v = m_qkv.data() + std::size_t(2 * w + h * d) * t;
            const float* s = m_scores.data() + std::size_t(h) * t * t;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, d, t, t, 1.0f, v, t, s, t, 0.0f,
                        m_attention.data() + std::size_t(h) * d * t, t);
        }
    }

    /// x = norm(x + y) over each token's features.
    void addAndNormalise(const std::vector<float>& gain, const std::vector<float>& bias) {
        constexpr int t = EncoderNetwork::tokens, w = EncoderNetwork::width;
        parallelRanges(m_team, t, [&](std::int64_t begin, std::int64_t end) {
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

    ParallelTeam m_team;
    std::vector<Layer> m_layers;
    std::vector<float> m_x, m_qkv, m_attention, m_scores, m_y, m_hidden;
};

}  // namespace

std::unique_ptr<ClassifierRunner> makeCpuClassifier() { return std::make_unique<CpuClassifier>(); }
std::unique_ptr<EncoderRunner> makeCpuEncoder() { return std::make_unique<CpuEncoder>(); }

}  // namespace AIBenchmarkKit
