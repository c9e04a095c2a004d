/*
 * Times repeated 5x5 filtering of a float image, a four-layer perceptron on BLAS products,
 * shortest-path queries on a random graph, and video encoding with libavcodec. Inputs are prepared
 * before the clock starts, except that each video frame is altered and converted within the
 * measured time. Random draws come in a fixed order, so moving one changes the data that follows.
 * The encoder path sends one frame at a time, collects packets after each, then flushes and
 * requires one packet per frame.
 */
#include "BenchmarkKit/MediaWorkloads.hpp"

#include <cblas.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#if defined(__SSE__)
#include <immintrin.h>
#endif
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BlasThreads.hpp"

namespace BenchmarkKit {

namespace {

constexpr int imageSize = 2048;
constexpr int filterPasses = 15;
constexpr int mlpBatch = 1000;
constexpr int mlpIterations = 20;
// Neighbouring entries are the input and output widths of one layer, so these five widths describe
// four weight matrices, the first 512 x 256.
constexpr int mlpWidths[] = {512, 256, 128, 64, 10};
constexpr int graphNodes = 4096;
constexpr int edgesPerNode = 8;
constexpr int navigationQueries = 40;
constexpr int videoWidth = 1920;
constexpr int videoHeight = 1080;
constexpr int videoFrames = 200;
constexpr std::size_t videoStride = videoWidth * 4;

float floatSum(const std::vector<float>& values) {
    float sum = 0;
    for (float v : values) sum += v;
    return sum;
}

/// max(0, v) over `count` values. On x86 four at a time with the processor's vector
/// maximum: at our optimisation level the plain loop stays scalar and took a tenth of
/// the perceptron's time (the branch-free vector select the compiler makes otherwise
/// was slower still).
void reluInPlace(float* values, std::size_t count) {
    // Both loops share i, so the plain one finishes what the groups of eight leave over: with
    // count = 10 it handles 8 and 9, and without SSE it does everything.
    std::size_t i = 0;
#if defined(__SSE__)
    const __m128 zero = _mm_setzero_ps();
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_ps(values + i, _mm_max_ps(_mm_loadu_ps(values + i), zero));
        _mm_storeu_ps(values + i + 4, _mm_max_ps(_mm_loadu_ps(values + i + 4), zero));
    }
#endif
    for (; i < count; ++i) values[i] = std::max(values[i], 0.0f);
}

}  // namespace

// The row sums to 16, so the 25 products sum to 256, and 0.00390625 is 1/256: the weights add up
// to 1 and a flat area keeps its brightness. The centre is 6 x 6 / 256 = 0.140625.
std::vector<float> binomialKernel5x5() {
    constexpr float row[5] = {1, 4, 6, 4, 1};
    std::vector<float> kernel(25);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) kernel[i * 5 + j] = row[i] * row[j] * 0.00390625f;
    return kernel;
}

namespace {

/// One output row of a K x K filter: every output pixel sums its K x K products in
/// a register and is stored once, so the x loop runs on vector lanes (the taps are
/// unrolled at compile time). The order of the additions is that of the general
/// loop below, tap by tap.
template <int K>
__attribute__((target_clones("arch=x86-64-v3", "default"))) void convolveRowFixed(
    const float* const* rows, int columns, const float* kernel, float* out) {
    // Two versions of this function are built, and the one fitting the processor is chosen at run
    // time. Only pixels with h neighbours on both sides are written; the caller zeroes the rest.
    constexpr int h = K / 2;
    for (int x = h; x < columns - h; ++x) {
        float sum = 0;
#pragma GCC unroll 8
        for (int i = 0; i < K; ++i)
#pragma GCC unroll 8
            for (int j = 0; j < K; ++j) sum += rows[i][x + j - h] * kernel[i * K + j];
        out[x] = sum;
    }
}

}  // namespace

// Applies the kernel without flipping it, and sets to 0 every pixel whose window would leave the
// image. output needs rows x columns floats and must not overlap image, since later rows still
// read the source rows above them.
void convolveImage(const float* image, int rows, int columns, const float* kernel, int kernelRows, int kernelColumns,
                   float* output) {
    const int hr = kernelRows / 2, hc = kernelColumns / 2;
    const bool fixed5 = kernelRows == 5 && kernelColumns == 5;
    std::vector<const float*> sources(static_cast<std::size_t>(kernelRows));
    for (int y = 0; y < rows; ++y) {
        float* out = output + static_cast<std::ptrdiff_t>(y) * columns;
        if (y < hr || y >= rows - hr) {
            for (int x = 0; x < columns; ++x) out[x] = 0;
            continue;
        }
        for (int x = 0; x < std::min(hc, columns); ++x) out[x] = 0;
        // Starting no earlier than hc keeps the index valid in images narrower than the kernel:
        // with 3 columns and hc = 2, the loop above clears 0 and 1, and this one clears 2.
        for (int x = std::max(columns - hc, hc); x < columns; ++x) out[x] = 0;
        for (int i = 0; i < kernelRows; ++i) sources[i] = image + static_cast<std::ptrdiff_t>(y + i - hr) * columns;
        if (fixed5) {
            convolveRowFixed<5>(sources.data(), columns, kernel, out);
            continue;
        }
        for (int x = hc; x < columns - hc; ++x) {
            float sum = 0;
            for (int i = 0; i < kernelRows; ++i)
                for (int j = 0; j < kernelColumns; ++j) sum += sources[i][x + j - hc] * kernel[i * kernelColumns + j];
            out[x] = sum;
        }
    }
}

std::vector<float> denseReluLayer(const std::vector<float>& in, const std::vector<float>& weights, int batch, int k,
                                  int m) {
    std::vector<float> out(static_cast<std::size_t>(batch) * m, 0.0f);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, batch, m, k, 1.0f, in.data(), k, weights.data(), m, 0.0f,
                out.data(), m);
    reluInPlace(out.data(), out.size());
    return out;
}

// Keeps each node's outgoing edges as a linked list through nextEdge, with -1 as the end. New
// edges go in front, so node 0 is walked from edge 7 down to edge 0. Targets are drawn
// independently, so self-loops and repeated targets can occur. Swapping the draws of target and
// weight would give another graph.
NavigationGraph NavigationGraph::generate(BenchmarkRandom& random) {
    NavigationGraph g;
    g.firstEdge.assign(graphNodes, -1);
    const std::size_t edges = static_cast<std::size_t>(graphNodes) * edgesPerNode;
    g.edgeTarget.reserve(edges);
    g.edgeWeight.reserve(edges);
    g.nextEdge.reserve(edges);
    for (int u = 0; u < graphNodes; ++u) {
        for (int k = 0; k < edgesPerNode; ++k) {
            const auto target = static_cast<std::int32_t>(random.nextBelow(graphNodes));
            const auto weight = static_cast<std::int32_t>(random.nextInRange(1, 100));
            const auto e = static_cast<std::int32_t>(g.edgeTarget.size());
            g.edgeTarget.push_back(target);
            g.edgeWeight.push_back(weight);
            g.nextEdge.push_back(g.firstEdge[u]);
            g.firstEdge[u] = e;
        }
    }
    return g;
}

// Dijkstra's algorithm with a binary heap in two parallel arrays; weights must not be negative. An
// improved node is queued again instead of having its old entry moved. Each node is expanded at
// most once, so a heapCapacity of the number of edges plus one is enough; it must be at least 1.
// Nodes that cannot be reached keep the largest int64. ops is added to, not reset, so a caller can
// total several queries.
std::vector<std::int64_t> shortestDistances(const NavigationGraph& graph, std::int32_t source, std::uint64_t& ops,
                                            std::int64_t heapCapacity) {
    constexpr std::int64_t unreached = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> dist(graph.firstEdge.size(), unreached);
    std::vector<std::int64_t> key(static_cast<std::size_t>(heapCapacity));
    std::vector<std::int32_t> node(static_cast<std::size_t>(heapCapacity));
    dist[source] = 0;
    key[0] = 0;
    node[0] = source;
    std::int64_t h = 1;
    while (h > 0) {
        const std::int64_t d = key[0];
        const std::int32_t u = node[0];
        --h;
        if (h > 0) {
            key[0] = key[h];
            node[0] = node[h];
            std::int64_t i = 0;
            for (;;) {
                const std::int64_t l = 2 * i + 1, r = 2 * i + 2;
                std::int64_t best = (l < h && key[l] < key[i]) ? l : i;
                if (r < h && key[r] < key[best]) best = r;
                if (best == i) break;
                std::swap(key[i], key[best]);
                std::swap(node[i], node[best]);
                ++ops;
                i = best;
            }
        }
        // Drops outdated entries: a node queued at 30 and later at 20 is expanded at 20, and when
        // the 30 comes up its distance is already smaller.
        if (dist[u] < d) continue;
        // The count rises for heap swaps, expanded nodes, pushes and edges walked. It is the
        // amount of work the workload reports, so adding or moving an increment changes the
        // result.
        ++ops;
        for (std::int32_t e = graph.firstEdge[u]; e != -1; e = graph.nextEdge[e]) {
            const std::int64_t nd = d + graph.edgeWeight[e];
            const std::int32_t v = graph.edgeTarget[e];
            if (nd < dist[v]) {
                dist[v] = nd;
                if (h >= heapCapacity) break;
                std::int64_t c = h;
                key[c] = nd;
                node[c] = v;
                // Lets the new entry rise past parents with larger keys; slot 6, for example, is
                // compared with slot (6 - 1) / 2 = 2.
                while (c > 0 && key[c] < key[(c - 1) / 2]) {
                    std::swap(key[c], key[(c - 1) / 2]);
                    std::swap(node[c], node[(c - 1) / 2]);
                    ++ops;
                    c = (c - 1) / 2;
                }
                ++ops;
                ++h;
            }
            ++ops;
        }
    }
    return dist;
}

Measurement PhotoFilterWorkload::measure() const {
    // The kernel needs five rows; a scaled image keeps its width.
    const int rows = static_cast<int>(scale().of(imageSize, 5));
    const std::size_t pixels = static_cast<std::size_t>(rows) * imageSize;
    std::vector<float> image(pixels);
    BenchmarkRandom random(cpuWorkloadSeed);
    for (float& v : image) v = random.nextFloat(0, 1);
    std::vector<float> output(pixels, 0.0f);
    const auto kernel = binomialKernel5x5();
    const double t0 = monotonicSeconds();
    // Every pass filters the same source into the same output, so the passes are equal work and
    // the image is not blurred further.
    for (int pass = 0; pass < filterPasses; ++pass) {
        if (benchmarkIsCancelled()) return noWork();
        convolveImage(image.data(), rows, imageSize, kernel.data(), 5, 5, output.data());
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(std::bit_cast<std::uint32_t>(floatSum(output)));
    return finished(static_cast<double>(pixels) * filterPasses / 1e6, t0, t1);
}

// On a 5 x 5 image only the centre has a full window, and a field of ones must give the kernel's
// sum there, 1.
bool PhotoFilterWorkload::validate() const {
    const std::vector<float> ones(25, 1.0f);
    std::vector<float> out(25, 0.0f);
    const auto kernel = binomialKernel5x5();
    convolveImage(ones.data(), 5, 5, kernel.data(), 5, 5, out.data());
    return std::fabs(out[2 * 5 + 2] - 1.0f) < 1e-6f;
}

Measurement ObjectDetectionWorkload::measure() const {
    BenchmarkRandom random(cpuWorkloadSeed);
    std::vector<std::vector<float>> weights;
    for (int l = 0; l < 4; ++l) {
        std::vector<float> w(static_cast<std::size_t>(mlpWidths[l]) * mlpWidths[l + 1]);
        for (float& v : w) v = random.nextFloat(-0.1f, 0.1f);
        weights.push_back(std::move(w));
    }
    const int batch = static_cast<int>(scale().of(mlpBatch));
    std::vector<float> input(static_cast<std::size_t>(batch) * mlpWidths[0]);
    for (float& v : input) v = random.nextFloat(0, 1);
    // Two activation buffers used in turn: the products overwrite them (beta 0),
    // so the timed loop neither allocates nor clears.
    std::vector<float> ping(static_cast<std::size_t>(batch) * mlpWidths[1]);
    std::vector<float> pong(static_cast<std::size_t>(batch) * mlpWidths[1]);
    // Each copy of a multi-core sample runs its products on its own thread: the
    // runner decides how many threads work, and copies must not oversubscribe.
    const BlasThreadScope blasThreads(1);
    const double t0 = monotonicSeconds();
    const float* last = nullptr;
    for (int it = 0; it < mlpIterations; ++it) {
        const float* in = input.data();
        for (int l = 0; l < 4; ++l) {
            // Even layers write ping and odd ones pong, so a product never reads the buffer it is
            // writing. Both are as wide as the widest output, 256; the fourth layer ends in pong,
            // where last then points.
            float* out = (l % 2 == 0) ? ping.data() : pong.data();
            const int k = mlpWidths[l], m = mlpWidths[l + 1];
            // The whole batch in one product: blocks of rows measured slower, each
            // call packing the weights again.
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, batch, m, k, 1.0f, in, k, weights[l].data(), m,
                        0.0f, out, m);
            reluInPlace(out, static_cast<std::size_t>(batch) * m);
            in = out;
        }
        last = in;
    }
    const double t1 = monotonicSeconds();
    float sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(batch) * mlpWidths[4]; ++i) sum += last[i];
    benchmarkSink(std::bit_cast<std::uint32_t>(sum));
    return finished(static_cast<double>(batch) * mlpIterations / 1e6, t0, t1);
}

bool ObjectDetectionWorkload::validate() const {
    const BlasThreadScope blasThreads(1);
    // By hand, 1 x 0.5 + 1 x 0.5 = 1 and 1 x -0.5 + 1 x 0.5 = 0, both exact in float, so the
    // comparison needs no tolerance.
    const auto out = denseReluLayer({1, 1}, {0.5f, -0.5f, 0.5f, 0.5f}, 1, 2, 2);
    return out.size() == 2 && out[0] == 1.0f && out[1] == 0.0f;
}

Measurement NavigationWorkload::measure() const {
    BenchmarkRandom random(cpuWorkloadSeed);
    const NavigationGraph graph = NavigationGraph::generate(random);
    const std::int64_t queries = scale().of(navigationQueries);
    const double t0 = monotonicSeconds();
    std::uint64_t ops = 0;
    std::int64_t total = 0;
    for (std::int64_t q = 0; q < queries; ++q) {
        const auto source = static_cast<std::int32_t>(random.nextBelow(graphNodes));
        // Unreached nodes carry the largest int64, and adding those to the total would overflow
        // it.
        for (auto d : shortestDistances(graph, source, ops))
            if (d != std::numeric_limits<std::int64_t>::max()) total += d;
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(static_cast<std::uint64_t>(total));
    return finished(static_cast<double>(ops) / 1e6, t0, t1);
}

// Edge 0 leads from node 0 to node 1 with weight 10, and edge 1 from node 1 to node 2 with weight
// 20, so node 2 must lie at 30.
bool NavigationWorkload::validate() const {
    NavigationGraph g;
    g.firstEdge = {0, 1, -1};
    g.edgeTarget = {1, 2};
    g.edgeWeight = {10, 20};
    g.nextEdge = {-1, -1};
    std::uint64_t ops = 0;
    return shortestDistances(g, 0, ops)[2] == 30;
}

namespace {

// The libav free functions take the address of the pointer in order to null it; here that only
// clears the local copy c.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

/// Opens the first of `names` that works: one thread, fastest preset, no
/// B-frames (no reordering), no real-time pacing.
CodecContext openEncoder(const std::vector<std::string>& names, int width, int height) {
    for (const auto& name : names) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec) continue;
        CodecContext ctx(avcodec_alloc_context3(codec));
        if (!ctx) continue;
        ctx->width = width;
        ctx->height = height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, 30};
        ctx->framerate = AVRational{30, 1};
        ctx->max_b_frames = 0;
        ctx->thread_count = 1;
        // The return value is ignored, so an encoder without this option can still be opened.
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        // x264 prints statistics for every stream it closes; this encoder keeps
        // only its errors. The log level of libav itself is the process's, left
        // as the application set it. Other encoders do not know the option.
        av_opt_set(ctx->priv_data, "x264-params", "log=0", 0);
        // When opening fails, ctx goes out of scope and is freed before the next name is tried.
        if (avcodec_open2(ctx.get(), codec, nullptr) == 0) return ctx;
    }
    return nullptr;
}

/// What the encoder handed back: one packet per encoded frame.
struct EncodeTally {
    int completedFrames = 0;
    bool didFail = false;
};

void collectPackets(AVCodecContext* ctx, AVPacket* packet, EncodeTally& tally) {
    for (;;) {
        // EAGAIN means that the encoder wants another frame first, and EOF that it has been
        // flushed completely; neither is a failure. Other negative codes and empty packets mark
        // the tally as failed.
        const int rc = avcodec_receive_packet(ctx, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        if (rc < 0) {
            tally.didFail = true;
            return;
        }
        if (packet->size > 0)
            ++tally.completedFrames;
        else
            tally.didFail = true;
        av_packet_unref(packet);
    }
}

}  // namespace

// Fills the buffer in groups of 16 bytes, four pixels of one colour: a diagonal ramp from y + o,
// its low five bits disturbed by noise. Sums wrap in a byte, so v = 240 gives 240, 14 and 44.
VideoFrameSource::VideoFrameSource() : m_bgra(stride * height) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = m_bgra.data() + static_cast<std::size_t>(y) * stride;
        for (int o = 0; o < static_cast<int>(stride); o += 16) {
            const auto v = static_cast<std::uint8_t>(((y + o) % 256) ^ ((m_random.next() >> 3) & 31));
            for (int p = 0; p < 4; ++p) {
                row[o + 4 * p] = v;
                row[o + 4 * p + 1] = static_cast<std::uint8_t>(v + 30);
                row[o + 4 * p + 2] = static_cast<std::uint8_t>(v + 60);
                row[o + 4 * p + 3] = 255;
            }
        }
    }
}

// Changes only row index, and in it only the first pixel of each group of four, so successive
// frames are almost alike. index must be below height, or the write leaves the buffer. Every call
// returns the same vector, so a frame must be used before the next is requested, and the noise
// depends on the order of calls.
const std::vector<std::uint8_t>& VideoFrameSource::frame(int index) {
    std::uint8_t* row = m_bgra.data() + static_cast<std::size_t>(index) * stride;
    for (int o = 0; o < static_cast<int>(stride); o += 16) {
        const auto v = static_cast<std::uint8_t>(((2 * index + o) % 256) ^ ((m_random.next() >> 3) & 31));
        row[o] = v;
        row[o + 1] = static_cast<std::uint8_t>(v + 30);
        row[o + 2] = static_cast<std::uint8_t>(v + 60);
    }
    return m_bgra;
}

Measurement VideoEncodingWorkload::measure() const {
    const Measurement failed = noWork(1);
    CodecContext ctx = openEncoder(m_encoders, videoWidth, videoHeight);
    if (!ctx) return failed;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // Source and target sizes are equal, so the scaler only converts BGRA to planar YUV 4:2:0, the
    // format the encoder was opened with.
    std::unique_ptr<SwsContext, ScaleFree> scaler(sws_getContext(videoWidth, videoHeight, AV_PIX_FMT_BGRA, videoWidth,
                                                                 videoHeight, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                                                 nullptr, nullptr));
    if (!frame || !packet || !scaler) return failed;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = videoWidth;
    frame->height = videoHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return failed;

    VideoFrameSource source;

    const int frames = static_cast<int>(scale().of(videoFrames));
    EncodeTally tally;
    const double t0 = monotonicSeconds();
    for (int f = 0; f < frames; ++f) {
        if (benchmarkIsCancelled()) return failed;
        const std::vector<std::uint8_t>& bgra = source.frame(f);
        // The encoder may still hold a reference to the previous picture; in that case this gives
        // the frame a new buffer, so the conversion does not overwrite data in use.
        if (av_frame_make_writable(frame.get()) < 0) return failed;
        const std::uint8_t* const sources[1] = {bgra.data()};
        const int strides[1] = {static_cast<int>(videoStride)};
        if (sws_scale(scaler.get(), sources, strides, 0, videoHeight, frame->data, frame->linesize) != videoHeight)
            return failed;
        // The encoder's time base is 1/30 s, so the frame number serves as the timestamp.
        frame->pts = f;
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0) return failed;
        // Taking packets after each frame keeps pending output from making the encoder refuse the
        // next one.
        collectPackets(ctx.get(), packet.get(), tally);
    }
    // A null frame tells the encoder that no more will come and makes it release the packets it
    // still holds.
    if (avcodec_send_frame(ctx.get(), nullptr) < 0) return failed;
    collectPackets(ctx.get(), packet.get(), tally);
    // The reported amount assumes that every frame was encoded, so a missing or surplus packet
    // voids the run.
    if (tally.didFail || tally.completedFrames != frames) return failed;
    const double t1 = monotonicSeconds();
    benchmarkSink(static_cast<std::uint64_t>(frames));
    return finished(frames, t0, t1);
}

// Checks only that one of the encoders can be opened at 16 x 16; nothing is encoded.
bool VideoEncodingWorkload::validate() const { return openEncoder(m_encoders, 16, 16) != nullptr; }

}  // namespace BenchmarkKit
