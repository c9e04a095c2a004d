#include "CpuKernels.hpp"
#include "VectorLanes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <cblas.h>
#include <immintrin.h>

namespace AIBenchmarkKit {

// The copies and the bias-and-activation pass run on the widest vectors the
// processor has: copies for 512-bit and 256-bit vectors, picked at load.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void im2colRows(
    const float* input, const ConvShape& s, int firstRow, int rowCount, float* columns) {
    const int ow = s.outWidth();
    const std::size_t stripPixels = static_cast<std::size_t>(rowCount) * ow;
    std::size_t row = 0;
    for (int c = 0; c < s.channels; ++c) {
        const float* plane = input + static_cast<std::size_t>(c) * s.height * s.width;
        for (int ky = 0; ky < s.kernel; ++ky) {
            for (int kx = 0; kx < s.kernel; ++kx, ++row) {
                float* out = columns + row * stripPixels;
                for (int r = 0; r < rowCount; ++r) {
                    const int iy = (firstRow + r) * s.stride - s.padding + ky;
                    float* line = out + static_cast<std::size_t>(r) * ow;
                    if (iy < 0 || iy >= s.height) {
                        for (int ox = 0; ox < ow; ++ox) line[ox] = 0.0f;
                        continue;
                    }
                    const float* source = plane + static_cast<std::size_t>(iy) * s.width;
                    if (s.stride == 1) {
                        // Stride 1: one straight copy between the padding columns.
                        // Plain loops: the padding is a value or two, the copy a
                        // few hundred, both cheaper inline than through a call.
                        const int first = std::max(0, s.padding - kx);
                        const int last = std::max(first, std::min(ow, s.width + s.padding - kx));
                        const float* from = source - s.padding + kx;
                        for (int ox = 0; ox < first; ++ox) line[ox] = 0.0f;
                        for (int ox = first; ox < last; ++ox) line[ox] = from[ox];
                        for (int ox = last; ox < ow; ++ox) line[ox] = 0.0f;
                        continue;
                    }
                    for (int ox = 0; ox < ow; ++ox) {
                        const int ix = ox * s.stride - s.padding + kx;
                        line[ox] = (ix >= 0 && ix < s.width) ? source[ix] : 0.0f;
                    }
                }
            }
        }
    }
}

void im2col(const float* input, const ConvShape& s, float* columns) { im2colRows(input, s, 0, s.outHeight(), columns); }

int im2colStripRows(const ConvShape& s) {
    // About 128 KiB of columns a strip: with the strip's output and the matrix
    // product's packed copies it stays in a core's second-level cache, so the
    // columns are never written out to memory and read back.
    constexpr std::size_t stripBytes = 128 * 1024;
    const std::size_t rowBytes = s.columnRows() * static_cast<std::size_t>(s.outWidth()) * sizeof(float);
    const std::size_t rows = std::max<std::size_t>(1, stripBytes / std::max<std::size_t>(rowBytes, 1));
    return static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(std::max(s.outHeight(), 1))));
}

std::size_t im2colScratchSize(const ConvShape& s) {
    return s.columnRows() * static_cast<std::size_t>(im2colStripRows(s)) * s.outWidth();
}

float activate(float v, Activation activation) {
    switch (activation) {
        case Activation::none: return v;
        case Activation::relu: return v > 0.0f ? v : 0.0f;
        case Activation::relu6: return std::min(std::max(v, 0.0f), 6.0f);
        case Activation::gelu: {
            const float inner = 0.7978845608f * (v + 0.044715f * v * v * v);
            return 0.5f * v * (1.0f + std::tanh(inner));
        }
    }
    return v;
}

void applyActivation(float* values, std::size_t count, Activation activation) {
    if (activation == Activation::none) return;
    for (std::size_t i = 0; i < count; ++i) values[i] = activate(values[i], activation);
}

namespace {

/// Adds each filter's bias to its `count` values at `values + f x stride`
/// and applies the activation.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void biasAndActivate(
    float* values, std::size_t stride, int filters, int count, const float* bias, Activation activation) {
    for (int f = 0; f < filters; ++f) {
        float* plane = values + static_cast<std::size_t>(f) * stride;
        const float b = bias ? bias[f] : 0.0f;
        // One loop per activation, so that each runs on vector lanes.
        switch (activation) {
            case Activation::relu:
                for (int i = 0; i < count; ++i) {
                    const float v = plane[i] + b;
                    plane[i] = v > 0.0f ? v : 0.0f;
                }
                break;
            case Activation::relu6:
                for (int i = 0; i < count; ++i) {
                    const float v = plane[i] + b;
                    plane[i] = v < 0.0f ? 0.0f : (v > 6.0f ? 6.0f : v);
                }
                break;
            default:
                for (int i = 0; i < count; ++i) plane[i] = activate(plane[i] + b, activation);
                break;
        }
    }
}

}  // namespace

void convolveIm2Col(const float* input, const float* weights, const float* bias, const ConvShape& s,
                    Activation activation, float* columns, float* output) {
    const int ow = s.outWidth(), oh = s.outHeight();
    const int pixels = static_cast<int>(s.outPixels());
    const int depth = static_cast<int>(s.columnRows());
    const int stripRows = im2colStripRows(s);
    // A strip of output rows at a time: its columns, its product into the
    // strip's place in every filter's plane, then the bias and activation
    // while the strip is still in cache.
    for (int firstRow = 0; firstRow < oh; firstRow += stripRows) {
        const int rows = std::min(stripRows, oh - firstRow);
        const int count = rows * ow;
        im2colRows(input, s, firstRow, rows, columns);
        float* strip = output + static_cast<std::size_t>(firstRow) * ow;
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.filters, count, depth, 1.0f, weights, depth, columns,
                    count, 0.0f, strip, pixels);
        biasAndActivate(strip, pixels, s.filters, count, bias, activation);
    }
}

std::vector<float> convolveNaive(const std::vector<float>& input, const std::vector<float>& weights,
                                 const std::vector<float>& bias, const ConvShape& s, Activation activation) {
    const int oh = s.outHeight(), ow = s.outWidth();
    std::vector<float> out(static_cast<std::size_t>(s.filters) * oh * ow);
    for (int f = 0; f < s.filters; ++f)
        for (int oy = 0; oy < oh; ++oy)
            for (int ox = 0; ox < ow; ++ox) {
                double sum = bias.empty() ? 0.0 : bias[f];
                for (int c = 0; c < s.channels; ++c)
                    for (int ky = 0; ky < s.kernel; ++ky)
                        for (int kx = 0; kx < s.kernel; ++kx) {
                            const int iy = oy * s.stride - s.padding + ky;
                            const int ix = ox * s.stride - s.padding + kx;
                            if (iy < 0 || iy >= s.height || ix < 0 || ix >= s.width) continue;
                            sum += static_cast<double>(
                                       weights[((static_cast<std::size_t>(f) * s.channels + c) * s.kernel + ky) *
                                                   s.kernel +
                                               kx]) *
                                   input[(static_cast<std::size_t>(c) * s.height + iy) * s.width + ix];
                        }
                out[(static_cast<std::size_t>(f) * oh + oy) * ow + ox] = activate(static_cast<float>(sum), activation);
            }
    return out;
}

namespace {

/// e^x for x <= 0, one float or a vector at a time with the same arithmetic.
/// e^x = 2^n e^r with n the nearest integer to x / ln 2 and |r| <= ln 2 / 2;
/// e^r from a degree-6 polynomial (relative error about 1e-7). Branch-free.
/// Arguments below -87.3 would leave the normal range of 2^n and are clamped
/// there; e^-87.3 is far below any weight a softmax keeps.
template <class F, class I>
[[gnu::always_inline]] inline F expForSoftmax(F x) {
    const F floor = F{} + -87.3f;
    x = x < floor ? floor : x;
    constexpr float roundingShift = 12582912.0f;  // 1.5 x 2^23: the sum rounds to an integer
    const F shifted = x * 1.44269504088896341f + roundingShift;
    const F n = shifted - roundingShift;
    const I exponent = std::bit_cast<I>(shifted) - std::bit_cast<std::int32_t>(roundingShift);
    const F r = x - n * 0.693359375f - n * -2.12194440e-4f;
    F p = F{} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    return p * std::bit_cast<F>((exponent + 127) << 23);
}

/// e^x on one vector of N lanes: the form above, except where a processor has
/// instructions that do parts of it in one step.
template <int N>
inline FloatLanes<N> expOnVector(FloatLanes<N> x) {
    return expForSoftmax<FloatLanes<N>, IntLanes<N>>(x);
}

/// 512-bit vectors: rounding to the nearest integer and scaling by 2^n are one
/// instruction each, and the clamp a maximum; about a fifth fewer steps than the
/// portable form, for the same polynomial (relative error about 1e-7).
template <>
[[gnu::target("arch=x86-64-v4")]] inline FloatLanes<16> expOnVector<16>(FloatLanes<16> x) {
    // The zero-masked forms with every lane selected: the same instructions,
    // without the unmasked forms' undefined start value that this compiler
    // warns about.
    constexpr __mmask16 all = 0xFFFF;
    x = _mm512_maskz_max_ps(all, x, _mm512_set1_ps(-87.3f));
    const FloatLanes<16> n =
        _mm512_maskz_roundscale_ps(all, x * 1.44269504088896341f, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const FloatLanes<16> r = x - n * 0.693359375f - n * -2.12194440e-4f;
    FloatLanes<16> p = _mm512_set1_ps(1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    return _mm512_maskz_scalef_ps(all, p, n);
}

template <int N>
[[gnu::always_inline]] inline void expOnLanes(const float* in, float* out, int count) {
    int i = 0;
    for (; i + N <= count; i += N)
        storeLanes<N>(out + i, expOnVector<N>(loadLanes<N>(in + i)));
    for (; i < count; ++i) out[i] = expForSoftmax<float, std::int32_t>(in[i]);
}

template <int N>
[[gnu::always_inline]] inline void softmaxOnLanes(float* row, int width, float floor) {
    // N running lanes for the maximum and the sum, so that both reductions run
    // on vector registers instead of one long chain of dependent steps; the
    // lanes are combined in a fixed order, so every run gives the same bits.
    const int whole = width / N * N;
    float maximum = row[0];
    if (whole > 0) {
        FloatLanes<N> maxima = loadLanes<N>(row);
        for (int i = N; i < whole; i += N) {
            const FloatLanes<N> v = loadLanes<N>(row + i);
            maxima = v > maxima ? v : maxima;
        }
        for (int j = 0; j < N; ++j) maximum = std::max(maximum, maxima[j]);
    }
    for (int i = whole; i < width; ++i) maximum = std::max(maximum, row[i]);

    FloatLanes<N> sums{};
    for (int i = 0; i < whole; i += N) {
        const FloatLanes<N> e = expOnVector<N>(loadLanes<N>(row + i) - maximum);
        storeLanes<N>(row + i, e);
        sums += e;
    }
    float sum = 0;
    for (int j = 0; j < N; ++j) sum += sums[j];
    for (int i = whole; i < width; ++i) {
        row[i] = expForSoftmax<float, std::int32_t>(row[i] - maximum);
        sum += row[i];
    }

    const float scale = 1.0f / std::max(sum, floor);
    for (int i = 0; i < whole; i += N) storeLanes<N>(row + i, loadLanes<N>(row + i) * scale);
    for (int i = whole; i < width; ++i) row[i] *= scale;
}

[[gnu::target("arch=x86-64-v4")]] void softmaxRow16(float* row, int width, float floor) {
    softmaxOnLanes<16>(row, width, floor);
}
[[gnu::target("arch=x86-64-v3")]] void softmaxRow8(float* row, int width, float floor) {
    softmaxOnLanes<8>(row, width, floor);
}
void softmaxRow4(float* row, int width, float floor) { softmaxOnLanes<4>(row, width, floor); }

[[gnu::target("arch=x86-64-v4")]] void expLanes16(const float* in, float* out, int count) {
    expOnLanes<16>(in, out, count);
}
[[gnu::target("arch=x86-64-v3")]] void expLanes8(const float* in, float* out, int count) {
    expOnLanes<8>(in, out, count);
}
void expLanes4(const float* in, float* out, int count) { expOnLanes<4>(in, out, count); }

struct SoftmaxCopy {
    int lanes;
    void (*row)(float*, int, float);
    void (*exp)(const float*, float*, int);
};

/// The copies this processor can run, widest first, found once. softmaxRow
/// always takes the first, so every run on one machine gives the same bits.
const std::vector<SoftmaxCopy>& softmaxCopies() {
    static const std::vector<SoftmaxCopy> copies = [] {
        __builtin_cpu_init();
        std::vector<SoftmaxCopy> out;
        if (__builtin_cpu_supports("x86-64-v4")) out.push_back({16, softmaxRow16, expLanes16});
        if (__builtin_cpu_supports("x86-64-v3")) out.push_back({8, softmaxRow8, expLanes8});
        out.push_back({4, softmaxRow4, expLanes4});
        return out;
    }();
    return copies;
}

const SoftmaxCopy& softmaxCopy(int lanes) {
    for (const auto& c : softmaxCopies())
        if (c.lanes == lanes) return c;
    return softmaxCopies().back();
}

}  // namespace

float softmaxExp(float x) { return expForSoftmax<float, std::int32_t>(x); }

std::vector<int> softmaxLaneWidths() {
    std::vector<int> widths;
    for (const auto& c : softmaxCopies()) widths.push_back(c.lanes);
    return widths;
}

void softmaxExpOnLanes(int lanes, const float* in, float* out, int count) { softmaxCopy(lanes).exp(in, out, count); }

void softmaxRowOnLanes(int lanes, float* row, int width, float floor) { softmaxCopy(lanes).row(row, width, floor); }

void softmaxRow(float* row, int width, float floor) { softmaxCopies().front().row(row, width, floor); }

}  // namespace AIBenchmarkKit
