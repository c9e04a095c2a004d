/*
 * Runs an image classifier and an attention encoder on an OpenCL device. Both runners upload their
 * weights and allocate their working buffers once, at construction, then reuse them for each
 * prediction. A prediction writes the input, queues one kernel launch per step and ends with a
 * blocking read. Launches carry no wait events, so the results depend on the queue running its
 * commands in order. Errors gather in one shared flag that is checked after construction and after
 * the final read.
 */
#include <cmath>
#include <map>
#include <string>

#include "HalfFloat.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "NetworkKernels.hpp"
#include "NetworkRunners.hpp"

namespace AIBenchmarkKit {

using GpuBenchmarkKit::ClMem;
using GpuBenchmarkKit::ComputeDevice;
using GpuBenchmarkKit::ComputeKernel;

namespace {

/// The compiled layer kernels on one device, and the launch helpers. Any failed
/// call clears `ok`; a prediction that ends with `ok` false reports failure.
class ClLayers {
  public:
    // An early return leaves ok false, so a program or kernel that cannot be built makes the
    // runner report that it is not ready.
    explicit ClLayers(std::shared_ptr<ComputeDevice> device) : m_device(std::move(device)) {
        auto program = m_device->buildProgram(networkKernelSource);
        if (!program) return;
        for (const char* name : {"dense_half", "gemm_float", "conv3x3_half", "depthwise3x3", "add_into",
                                 "average_rows", "softmax_rows", "add_norm"}) {
            auto kernel = m_device->makeKernel(*program, name);
            if (!kernel) return;
            m_kernels.emplace(name, std::move(*kernel));
        }
        ok = true;
    }

    // Set to true only at the end of the constructor and never restored after a failure, so one
    // failed call makes all later predictions of the same runner fail too.
    bool ok = false;

    ClMem upload(const std::vector<std::uint16_t>& halves) {
        return check(m_device->makeBuffer(halves.size() * sizeof(std::uint16_t), halves.data()));
    }
    ClMem floats(std::size_t count) { return check(m_device->makeBuffer(count * sizeof(float))); }

    /// Blocking: the caller's values may be a temporary that dies on return.
    void write(cl_mem buffer, const std::vector<float>& values) {
        if (ok && clEnqueueWriteBuffer(m_device->queue(), buffer, CL_TRUE, 0, values.size() * sizeof(float),
                                       values.data(), 0, nullptr, nullptr) != CL_SUCCESS)
            ok = false;
    }
    // Blocking, so it also waits for the launches queued before it on an in-order queue. The
    // vector has the full size even after a failure, so callers must check ok before using its
    // values.
    std::vector<float> read(cl_mem buffer, std::size_t count) {
        std::vector<float> values(count);
        if (ok && clEnqueueReadBuffer(m_device->queue(), buffer, CL_TRUE, 0, count * sizeof(float), values.data(), 0,
                                      nullptr, nullptr) != CL_SUCCESS)
            ok = false;
        return values;
    }

    /// C[M, N] = act(W[M, K] B[K, N] + bias).
    void dense(cl_mem w, cl_mem bias, cl_mem b, cl_mem c, int m, int n, int k, int act) {
        // The global size is padded to whole 16 x 16 groups, while the real m and n travel as
        // arguments.
        launch("dense_half", {roundUp(n), roundUp(m)}, {16, 16}, w, bias, b, c, m, n, k, act);
    }
    // Offsets and row strides count floats, not bytes, which lets one buffer hold several
    // matrices. The transpose flags are passed as int because OpenCL does not allow bool kernel
    // arguments.
    void gemm(cl_mem a, int aOffset, int lda, bool transA, cl_mem b, int bOffset, int ldb, bool transB, cl_mem c,
              int cOffset, int ldc, int m, int n, int k, float alpha) {
        launch("gemm_float", {roundUp(n), roundUp(m)}, {16, 16}, a, aOffset, lda, int(transA), b, bOffset, ldb,
               int(transB), c, cOffset, ldc, m, n, k, alpha);
    }
    void conv3x3(cl_mem x, cl_mem w, cl_mem bias, cl_mem y, int channels, int filters, int side, int outSide,
                 int stride, int act) {
        // One work item per output value. The filter count reaches the kernel only as the third
        // global dimension.
        launch("conv3x3_half", {std::size_t(outSide), std::size_t(outSide), std::size_t(filters)}, {}, x, w, bias, y,
               channels, side, outSide, stride, act);
    }
    void depthwise(cl_mem x, cl_mem w, cl_mem bias, cl_mem y, int channels, int side, int outSide, int stride) {
        launch("depthwise3x3", {std::size_t(outSide), std::size_t(outSide), std::size_t(channels)}, {}, x, w, bias, y,
               side, outSide, stride);
    }
    void addInto(cl_mem y, cl_mem x, std::size_t count) { launch("add_into", {count}, {}, y, x); }
    void averageRows(cl_mem x, cl_mem y, int rows, int n) { launch("average_rows", {std::size_t(rows)}, {}, x, y, n); }
    void softmaxRows(cl_mem s, int rows, int width) { launch("softmax_rows", {std::size_t(rows)}, {}, s, width); }
    void addNorm(cl_mem x, cl_mem y, cl_mem gain, cl_mem bias, int tokens, int width, float epsilon) {
        launch("add_norm", {std::size_t(tokens)}, {}, x, y, gain, bias, tokens, width, epsilon);
    }

  private:
    // Rounds up to a multiple of 16: 1 becomes 16, 1000 becomes 1008 and 1280 stays 1280.
    static std::size_t roundUp(int n) { return (std::size_t(n) + 15) / 16 * 16; }

    // Records a failed allocation but still returns the empty buffer, so constructors can run on
    // and test ok once at the end.
    ClMem check(ClMem buffer) {
        if (!buffer) ok = false;
        return buffer;
    }

    // Sets the arguments in the order given, then queues the kernel without waiting for it. Each
    // argument is passed as the raw bytes of its C++ type, so the types and their order must match
    // the kernel's parameters exactly. After an earlier failure it does nothing.
    template <class... Args>
    void launch(const char* name, std::vector<std::size_t> global, std::vector<std::size_t> local,
                const Args&... args) {
        if (!ok) return;
        cl_kernel kernel = m_kernels.at(name).get();
        cl_uint index = 0;
        // The fold runs left to right and stops at the first failure, so index follows the
        // argument order.
        const bool set = ((clSetKernelArg(kernel, index++, sizeof(Args), &args) == CL_SUCCESS) && ...);
        // An empty local size passes null, which leaves the group size to the OpenCL runtime.
        if (!set || clEnqueueNDRangeKernel(m_device->queue(), kernel, cl_uint(global.size()), nullptr, global.data(),
                                           local.empty() ? nullptr : local.data(), 0, nullptr,
                                           nullptr) != CL_SUCCESS)
            ok = false;
    }

    // Declared before the kernels so that it is destroyed after them.
    std::shared_ptr<ComputeDevice> m_device;
    std::map<std::string, ComputeKernel> m_kernels;
};

// A matrix of out rows and in columns, which dense takes as m and k.
struct ClDense {
    int out = 0, in = 0;
    ClMem weights, bias;
};

ClDense upload(ClLayers& layers, const DenseLayer& layer) {
    return {layer.out, layer.in, layers.upload(layer.weights), layers.upload(layer.bias)};
}

// Keeps activations as one row per channel and one column per pixel. A convolution with a 1 x 1
// filter is then a plain matrix product, which is why the expand, project and head steps all go
// through dense.
class ClClassifier final : public ClassifierRunner {
  public:
    explicit ClClassifier(std::shared_ptr<ComputeDevice> device) : m_layers(std::move(device)) {
        if (!m_layers.ok) return;
        const auto& net = ClassifierNetwork::shared();
        m_stemWeights = m_layers.upload(net.stemWeights);
        m_stemBias = m_layers.upload(net.stemBias);
        for (const auto& block : net.blocks) {
            Block b;
            // Stays empty for a block without an expansion step; predict then feeds the block's
            // input straight to the depthwise filter.
            if (block.expand) b.expand = upload(m_layers, *block.expand);
            b.dwWeights = m_layers.upload(block.depthwise.weights);
            b.dwBias = m_layers.upload(block.depthwise.bias);
            b.channels = block.depthwise.channels;
            b.stride = block.depthwise.stride;
            b.project = upload(m_layers, block.project);
            b.residual = block.residual;
            b.inSide = block.inSide;
            b.outSide = block.outSide;
            m_blocks.push_back(std::move(b));
        }
        m_head = upload(m_layers, net.head);
        m_classifier = upload(m_layers, net.classifier);
        m_input = m_layers.floats(3 * 224 * 224);
        // All four buffers share one size, 96 x 112 x 112 = 1,204,224 floats, because their roles
        // rotate from block to block. It must cover the largest output of any step that writes to
        // them.
        for (auto& buffer : m_buffers) buffer = m_layers.floats(std::size_t(96) * 112 * 112);
        // Must hold one value per head output, since averageRows writes that many.
        m_pooled = m_layers.floats(1280);
        m_logits = m_layers.floats(ClassifierNetwork::classes);
    }

    bool ready() const { return m_layers.ok; }

    // Queues the whole network, then reads the probabilities. Errors on the way are not reported
    // one by one: the remaining calls turn into no-ops and the check after the read returns
    // nullopt.
    std::optional<ClassifierOutput> predict(const std::uint8_t* bgra, std::size_t rowBytes) override {
        m_layers.write(m_input.get(), classifierInput(bgra, rowBytes));
        cl_mem x = m_buffers[0].get();
        m_layers.conv3x3(m_input.get(), m_stemWeights.get(), m_stemBias.get(), x, 3, 32, 224, 112, 2, 1);
        // Index of the buffer that x points to; the two must change together.
        int current = 0;
        for (const auto& b : m_blocks) {
            // Three scratch buffers besides the block's input.
            int scratch[3], n = 0;
            // Collects the three buffers that do not hold the input. From current 0 they are 1, 2
            // and 3 and the output lands in 3; the next block gets 0, 1 and 2 and its output lands
            // in 2.
            for (int i = 0; i < 4; ++i)
                if (i != current) scratch[n++] = i;
            cl_mem expanded = m_buffers[scratch[0]].get();
            cl_mem filtered = m_buffers[scratch[1]].get();
            cl_mem projected = m_buffers[scratch[2]].get();
            cl_mem dwInput = x;
            if (b.expand) {
                m_layers.dense(b.expand->weights.get(), b.expand->bias.get(), x, expanded, b.expand->out,
                               b.inSide * b.inSide, b.expand->in, 1);
                dwInput = expanded;
            }
            m_layers.depthwise(dwInput, b.dwWeights.get(), b.dwBias.get(), filtered, b.channels, b.inSide, b.outSide,
                               b.stride);
            const int pixels = b.outSide * b.outSide;
            m_layers.dense(b.project.weights.get(), b.project.bias.get(), filtered, projected, b.project.out, pixels,
                           b.project.in, 0);
            // The input is added into the projection, which becomes the next x. This is why the
            // input's buffer must not be reused within the block, and it needs both to have the
            // same shape.
            if (b.residual) m_layers.addInto(projected, x, std::size_t(b.project.out) * pixels);
            current = scratch[2];
            x = projected;
        }
        const int side = m_blocks.back().outSide;
        // Any buffer other than the one holding x will do; the modulo wraps 3 round to 0.
        cl_mem features = m_buffers[(current + 1) % 4].get();
        m_layers.dense(m_head.weights.get(), m_head.bias.get(), x, features, m_head.out, side * side, m_head.in, 1);
        m_layers.averageRows(features, m_pooled.get(), m_head.out, side * side);
        // The pooled values form a single column, hence n = 1.
        m_layers.dense(m_classifier.weights.get(), m_classifier.bias.get(), m_pooled.get(), m_logits.get(),
                       m_classifier.out, 1, m_classifier.in, 0);
        m_layers.softmaxRows(m_logits.get(), 1, m_classifier.out);
        auto probabilities = m_layers.read(m_logits.get(), ClassifierNetwork::classes);
        // Covers every step above, because each failure leaves ok false.
        if (!m_layers.ok) return std::nullopt;
        return classifierOutputFrom(std::move(probabilities));
    }

  private:
    struct Block {
        std::optional<ClDense> expand;
        ClMem dwWeights, dwBias;
        int channels = 0, stride = 1;
        ClDense project;
        bool residual = false;
        int inSide = 0, outSide = 0;
    };

    // Declared first, so the buffers below are released before this object lets go of the device.
    ClLayers m_layers;
    ClMem m_stemWeights, m_stemBias;
    std::vector<Block> m_blocks;
    ClDense m_head, m_classifier;
    ClMem m_input, m_buffers[4], m_pooled, m_logits;
};

// Keeps activations as one row per feature and one column per token, the transpose of the caller's
// layout, so that dense can treat all tokens as columns of one product.
class ClEncoder final : public EncoderRunner {
  public:
    explicit ClEncoder(std::shared_ptr<ComputeDevice> device) : m_layers(std::move(device)) {
        if (!m_layers.ok) return;
        for (const auto& layer : EncoderNetwork::shared().layers) {
            m_net.push_back(Layer{upload(m_layers, layer.qkv), upload(m_layers, layer.out), upload(m_layers, layer.ffn1),
                                  upload(m_layers, layer.ffn2), m_layers.upload(layer.norm1Gain),
                                  m_layers.upload(layer.norm1Bias), m_layers.upload(layer.norm2Gain),
                                  m_layers.upload(layer.norm2Bias)});
        }
        constexpr std::size_t t = EncoderNetwork::tokens;
        m_x = m_layers.floats(EncoderNetwork::width * t);
        // Holds queries, keys and values one after another, each width rows of t floats.
        m_qkv = m_layers.floats(3 * EncoderNetwork::width * t);
        m_scores = m_layers.floats(EncoderNetwork::heads * t * t);
        m_attention = m_layers.floats(EncoderNetwork::width * t);
        m_y = m_layers.floats(EncoderNetwork::width * t);
        m_hidden = m_layers.floats(EncoderNetwork::hidden * t);
    }

    bool ready() const { return m_layers.ok; }

    // Input and output are laid out token by token. An input of the wrong size is rejected before
    // any device work.
    std::optional<std::vector<float>> predict(const std::vector<std::uint16_t>& input) override {
        constexpr int t = EncoderNetwork::tokens, w = EncoderNetwork::width, d = EncoderNetwork::headWidth;
        if (input.size() != std::size_t(t) * w) return std::nullopt;
        // Transposes while widening to float: feature 5 of token 2 moves from index 2 * w + 5 to 5
        // * t + 2.
        std::vector<float> x(std::size_t(t) * w);
        for (int token = 0; token < t; ++token)
            for (int f = 0; f < w; ++f) x[std::size_t(f) * t + token] = halfToFloat(input[std::size_t(token) * w + f]);
        m_layers.write(m_x.get(), x);

        // Keeps the dot products from growing with the head width, which would push the softmax
        // towards a single token. A head width of 64 would give 0.125.
        const float scale = 1.0f / std::sqrt(static_cast<float>(d));
        for (const auto& layer : m_net) {
            m_layers.dense(layer.qkv.weights.get(), layer.qkv.bias.get(), m_x.get(), m_qkv.get(), layer.qkv.out, t,
                           layer.qkv.in, 0);
            // For each head, multiplies transposed queries by keys into its own t x t block, so
            // row i holds the scores of token i against all tokens. Keys start w rows into the
            // buffer.
            for (int h = 0; h < EncoderNetwork::heads; ++h)
                m_layers.gemm(m_qkv.get(), h * d * t, t, true, m_qkv.get(), (w + h * d) * t, t, false, m_scores.get(),
                              h * t * t, t, t, t, d, scale);
            // All heads are normalised in one launch, as heads * t rows of t scores.
            m_layers.softmaxRows(m_scores.get(), EncoderNetwork::heads * t, t);
            // Values start 2 * w rows in. The scores are transposed here because values have
            // tokens as columns; column i of the product is the weighted sum for token i. Head h
            // fills rows h * d to (h + 1) * d - 1 of the attention buffer.
            for (int h = 0; h < EncoderNetwork::heads; ++h)
                m_layers.gemm(m_qkv.get(), (2 * w + h * d) * t, t, false, m_scores.get(), h * t * t, t, true,
                              m_attention.get(), h * d * t, t, d, t, t, 1.0f);
            m_layers.dense(layer.out.weights.get(), layer.out.bias.get(), m_attention.get(), m_y.get(), layer.out.out,
                           t, layer.out.in, 0);
            // Leaves its result in m_x, which the feed-forward step reads next. After this m_y is
            // free to be overwritten.
            m_layers.addNorm(m_x.get(), m_y.get(), layer.norm1Gain.get(), layer.norm1Bias.get(), t, w,
                             EncoderNetwork::normEpsilon);
            m_layers.dense(layer.ffn1.weights.get(), layer.ffn1.bias.get(), m_x.get(), m_hidden.get(), layer.ffn1.out,
                           t, layer.ffn1.in, 2);
            m_layers.dense(layer.ffn2.weights.get(), layer.ffn2.bias.get(), m_hidden.get(), m_y.get(), layer.ffn2.out,
                           t, layer.ffn2.in, 0);
            m_layers.addNorm(m_x.get(), m_y.get(), layer.norm2Gain.get(), layer.norm2Bias.get(), t, w,
                             EncoderNetwork::normEpsilon);
        }
        const auto result = m_layers.read(m_x.get(), std::size_t(t) * w);
        if (!m_layers.ok) return std::nullopt;
        std::vector<float> out(std::size_t(t) * w);
        // Transposes back to the caller's layout of one row per token.
        for (int token = 0; token < t; ++token)
            for (int f = 0; f < w; ++f) out[std::size_t(token) * w + f] = result[std::size_t(f) * t + token];
        return out;
    }

  private:
    // The constructor fills this by position, so the order of the fields must match the order of
    // its uploads.
    struct Layer {
        ClDense qkv, out, ffn1, ffn2;
        ClMem norm1Gain, norm1Bias, norm2Gain, norm2Bias;
    };

    ClLayers m_layers;
    std::vector<Layer> m_net;
    ClMem m_x, m_qkv, m_scores, m_attention, m_y, m_hidden;
};

}  // namespace

// Returns null for a missing device or a failed setup, so a runner that is handed out has its
// kernels and buffers. Later failures show up as nullopt from predict.
std::unique_ptr<ClassifierRunner> makeClClassifier(std::shared_ptr<ComputeDevice> device) {
    if (!device) return nullptr;
    auto runner = std::make_unique<ClClassifier>(std::move(device));
    if (!runner->ready()) return nullptr;
    return runner;
}

// Follows the same contract as makeClClassifier.
std::unique_ptr<EncoderRunner> makeClEncoder(std::shared_ptr<ComputeDevice> device) {
    if (!device) return nullptr;
    auto runner = std::make_unique<ClEncoder>(std::move(device));
    if (!runner->ready()) return nullptr;
    return runner;
}

}  // namespace AIBenchmarkKit
