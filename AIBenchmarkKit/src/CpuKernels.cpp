/*
 * Computes convolutions, activations and softmax on plain float arrays. A convolution goes through
 * im2col, which unrolls the input into a matrix with one column per output pixel; convolveIm2Col
 * multiplies the weights by it with BLAS, then adds the bias and activates in place. convolveNaive
 * works out the same result straight from the definition, as a reference to compare with.
 * softmaxRow normalises a row in place with a fast exponential, which softmaxExp exposes. No state
 * is kept between calls, and callers own the buffers passed by pointer.
 */
#include "CpuKernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <cblas.h>

namespace AIBenchmarkKit {

// Row (c * kernel + ky) * kernel + kx of the result holds what that kernel cell sees at each
// output pixel; with a 3x3 kernel, c = 1, ky = 2, kx = 0 is row 15. `columns` needs room for
// columnRows() * outPixels() floats.
void im2col(const float* input, const ConvShape& s, float* columns) {
    const int oh = s.outHeight(), ow = s.outWidth();
    std::size_t row = 0;
    for (int c = 0; c < s.channels; ++c) {
        const float* plane = input + static_cast<std::size_t>(c) * s.height * s.width;
        for (int ky = 0; ky < s.kernel; ++ky) {
            for (int kx = 0; kx < s.kernel; ++kx, ++row) {
                float* out = columns + row * static_cast<std::size_t>(oh) * ow;
                for (int oy = 0; oy < oh; ++oy) {
                    // With stride 2 and padding 1, oy = 0 and ky = 0 give -1, a row in the
                    // padding, so the whole line becomes zero.
                    const int iy = oy * s.stride - s.padding + ky;
                    float* line = out + static_cast<std::size_t>(oy) * ow;
                    if (iy < 0 || iy >= s.height) {
                        std::fill(line, line + ow, 0.0f);
                        continue;
                    }
                    const float* source = plane + static_cast<std::size_t>(iy) * s.width;
                    if (s.stride == 1) {
                        // Stride 1: one straight copy between the padding columns.
                        const int first = std::max(0, s.padding - kx);
                        // `first` and `last` bound the output pixels whose source column exists.
                        // With width 5, padding 1 and ow 5, kx = 0 gives 1 and 5, and kx = 2 gives
                        // 0 and 4, so one zero lands on the left or on the right.
                        const int last = std::min(ow, s.width + s.padding - kx);
                        std::fill(line, line + first, 0.0f);
                        // `last` can fall to `first` or below when the input is narrow; the copy
                        // is then skipped, and the max below keeps the right-hand fill from
                        // starting before `first`.
                        if (last > first) std::copy(source + first - s.padding + kx, source + last - s.padding + kx, line + first);
                        std::fill(line + std::max(first, last), line + ow, 0.0f);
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

float activate(float v, Activation activation) {
    switch (activation) {
        case Activation::none: return v;
        case Activation::relu: return v > 0.0f ? v : 0.0f;
        case Activation::relu6: return std::min(std::max(v, 0.0f), 6.0f);
        case Activation::gelu: {
            // The tanh approximation of GELU; 0.79788 is sqrt(2 / pi).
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

// `weights` is ordered by filter, channel, ky and kx, matching the row order im2col writes;
// changing one without the other would pair weights with the wrong inputs. `columns` is scratch
// space from the caller, and `output` receives one plane per filter. A null `bias` counts as zero.
void convolveIm2Col(const float* input, const float* weights, const float* bias, const ConvShape& s,
                    Activation activation, float* columns, float* output) {
    im2col(input, s, columns);
    const int pixels = static_cast<int>(s.outPixels());
    const int depth = static_cast<int>(s.columnRows());
    // Beta is 0, so the product replaces whatever `output` held and the buffer needs no clearing.
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.filters, pixels, depth, 1.0f, weights, depth, columns,
                pixels, 0.0f, output, pixels);
    for (int f = 0; f < s.filters; ++f) {
        float* plane = output + static_cast<std::size_t>(f) * pixels;
        const float b = bias ? bias[f] : 0.0f;
        // One loop per activation, so that each runs on vector lanes.
        switch (activation) {
            case Activation::relu:
                for (int i = 0; i < pixels; ++i) {
                    const float v = plane[i] + b;
                    plane[i] = v > 0.0f ? v : 0.0f;
                }
                break;
            case Activation::relu6:
                for (int i = 0; i < pixels; ++i) {
                    const float v = plane[i] + b;
                    plane[i] = v < 0.0f ? 0.0f : (v > 6.0f ? 6.0f : v);
                }
                break;
            default:
                // Activation::none needs this pass too, because the bias is added here.
                for (int i = 0; i < pixels; ++i) plane[i] = activate(plane[i] + b, activation);
                break;
        }
    }
}

// Accumulates in double, so its own rounding stays small beside that of the float product. An
// empty `bias` counts as zero.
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
                            // A cell in the padding would add a zero product, so skipping it
                            // matches the zero fill in im2col.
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

// Only the low end is clamped, so x must stay small enough for 2^n to fit a float; softmaxRow
// ensures this by subtracting the row's maximum first.
inline float expForSoftmax(float x) {
    // e^x = 2^n e^r with n the nearest integer to x / ln 2 and |r| <= ln 2 / 2;
    // e^r from a degree-6 polynomial (relative error about 1e-7). Branch-free, so
    // a row's loop runs on vector lanes. Arguments below -87.3 would leave the
    // normal range of 2^n; e^-87.3 is far below any weight a softmax keeps.
    x = x < -87.3f ? -87.3f : x;
    constexpr float roundingShift = 12582912.0f;  // 1.5 x 2^23: the sum rounds to an integer
    const float shifted = x * 1.44269504088896341f + roundingShift;
    const float n = shifted - roundingShift;
    // Floats of this size are 1 apart, so the difference of the bit patterns is n as an integer.
    // For x = -1, x / ln 2 is about -1.44, n is -1, r is about -0.307, and e^r times 2^-1 gives
    // 0.368.
    const std::int32_t exponent = std::bit_cast<std::int32_t>(shifted) - std::bit_cast<std::int32_t>(roundingShift);
    // ln 2 is subtracted in two parts: the first has so few bits that n times it is exact, and the
    // second corrects the remainder, which keeps r accurate.
    const float r = x - n * 0.693359375f - n * -2.12194440e-4f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;
    // n + 127 is the exponent field of a float; the clamp keeps n at -126 or above, so the field
    // is at least 1.
    return p * std::bit_cast<float>((exponent + 127) << 23);
}

}  // namespace

float softmaxExp(float x) { return expForSoftmax(x); }

// A second copy for processors with 256-bit vectors, picked when the library
// loads; both copies do the same arithmetic element by element, in the same order.
__attribute__((target_clones("avx2", "default"))) void softmaxRow(float* row, int width, float floor) {
    // Eight running lanes for the maximum and the sum, so that both reductions
    // run on vector registers instead of one long chain of dependent adds. The
    // lanes are combined in a fixed order: every run gives the same bits.
    constexpr int lanes = 8;
    // A width of 19 gives 16, leaving three elements to the tail loops; a width below 8 uses the
    // tail loops alone.
    const int whole = width / lanes * lanes;
    float maxima[lanes];
    // Reads row[0], so the row must hold at least one element.
    for (int j = 0; j < lanes; ++j) maxima[j] = row[0];
    for (int i = 0; i < whole; i += lanes)
        for (int j = 0; j < lanes; ++j) maxima[j] = row[i + j] > maxima[j] ? row[i + j] : maxima[j];
    float maximum = row[0];
    for (int j = 0; j < lanes; ++j) maximum = std::max(maximum, maxima[j]);
    for (int i = whole; i < width; ++i) maximum = std::max(maximum, row[i]);

    float sums[lanes] = {};
    for (int i = 0; i < whole; i += lanes)
        for (int j = 0; j < lanes; ++j) {
            // With the maximum subtracted, the largest element becomes exactly 1 and large inputs
            // can't overflow; the shift cancels out in the final division.
            row[i + j] = expForSoftmax(row[i + j] - maximum);
            sums[j] += row[i + j];
        }
    float sum = 0;
    for (int j = 0; j < lanes; ++j) sum += sums[j];
    for (int i = whole; i < width; ++i) {
        row[i] = expForSoftmax(row[i] - maximum);
        sum += row[i];
    }

    // For finite input the sum is at least 1, so `floor` takes effect just when it exceeds that
    // sum.
    const float scale = 1.0f / std::max(sum, floor);
    for (int i = 0; i < width; ++i) row[i] *= scale;
}

}  // namespace AIBenchmarkKit
