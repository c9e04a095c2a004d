#pragma once

#include <cstddef>
#include <vector>

namespace AIBenchmarkKit {

/// Shape of a 2-D convolution over one image in channel-major (CHW) layout.
struct ConvShape {
    int channels = 0;  ///< input channels
    int height = 0;
    int width = 0;
    int filters = 0;  ///< output channels
    int kernel = 3;   ///< square kernel side
    int stride = 1;
    int padding = 1;

    int outHeight() const { return (height + 2 * padding - kernel) / stride + 1; }
    int outWidth() const { return (width + 2 * padding - kernel) / stride + 1; }
    std::size_t columnRows() const { return static_cast<std::size_t>(channels) * kernel * kernel; }
    std::size_t outPixels() const { return static_cast<std::size_t>(outHeight()) * outWidth(); }
};

enum class Activation { none, relu, relu6, gelu };

/// Unfolds the padded input into columns: row (c, ky, kx), column (oy, ox);
/// `columns` holds columnRows() x outPixels() values.
void im2col(const float* input, const ConvShape& shape, float* columns);

/// The same for output rows firstRow .. firstRow + rowCount - 1 only: `columns`
/// holds columnRows() x (rowCount x outWidth()) values.
void im2colRows(const float* input, const ConvShape& shape, int firstRow, int rowCount, float* columns);

/// Output rows convolveIm2Col unfolds at a time, and the scratch it needs.
int im2colStripRows(const ConvShape& shape);
std::size_t im2colScratchSize(const ConvShape& shape);

/// Convolution as im2col and matrix products, a strip of output rows at a
/// time: weights in OIHW order, a bias per filter (or none), then the
/// activation. `columns` is scratch of im2colScratchSize() values; `output`
/// holds filters x outPixels().
void convolveIm2Col(const float* input, const float* weights, const float* bias, const ConvShape& shape,
                    Activation activation, float* columns, float* output);

/// The same convolution computed directly, one output at a time: the reference
/// the fast form is checked against.
std::vector<float> convolveNaive(const std::vector<float>& input, const std::vector<float>& weights,
                                 const std::vector<float>& bias, const ConvShape& shape, Activation activation);

void applyActivation(float* values, std::size_t count, Activation activation);
float activate(float value, Activation activation);

/// e^x for the softmax's arguments (x <= 0): a fast polynomial form, exact to
/// about 1e-7 relative, flushing below -87.3.
float softmaxExp(float x);
/// Softmax of one row in place: subtract the maximum, exponentiate, divide by
/// max(sum, floor). Runs on the widest vectors the processor has.
void softmaxRow(float* row, int width, float floor = 1e-8f);

/// Vector widths, in floats, of the softmax copies this processor can run,
/// widest first (16, 8, 4); softmaxRow takes the first.
std::vector<int> softmaxLaneWidths();
/// The exponential (out[i] = e^in[i]) and the softmax on the copy of `lanes`.
void softmaxExpOnLanes(int lanes, const float* in, float* out, int count);
void softmaxRowOnLanes(int lanes, float* row, int width, float floor = 1e-8f);

}  // namespace AIBenchmarkKit
