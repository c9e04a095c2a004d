#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AIBenchmarkKit {

// The two networks the model workloads run: shapes and half-precision weights,
// generated from fixed seeds once per process. Activations are kept channel- or
// feature-major, so every dense layer is one product W[out, in] x X[in, n].

/// A dense layer (a 1x1 convolution in the classifier): weights out x in.
struct DenseLayer {
    int out = 0;
    int in = 0;
    std::vector<std::uint16_t> weights;
    std::vector<std::uint16_t> bias;
};

/// A 3x3 depthwise convolution with padding 1.
struct DepthwiseLayer {
    int channels = 0;
    int stride = 1;
    std::vector<std::uint16_t> weights;  ///< channels x 9
    std::vector<std::uint16_t> bias;
};

/// One inverted-residual block: optional expansion, depthwise, projection, and
/// the input added back when the shape is kept.
struct InvertedResidual {
    std::optional<DenseLayer> expand;  ///< ReLU6
    DepthwiseLayer depthwise;          ///< ReLU6
    DenseLayer project;                ///< linear
    bool residual = false;
    int inSide = 0;   ///< input height and width
    int outSide = 0;  ///< output height and width
};

/// A MobileNetV2-shaped classifier: 224 x 224 RGB in, 1000 class probabilities out.
struct ClassifierNetwork {
    static constexpr int side = 224;
    static constexpr int classes = 1000;
    std::vector<std::uint16_t> stemWeights;  ///< 32 x 3 x 3 x 3, stride 2, ReLU6
    std::vector<std::uint16_t> stemBias;
    std::vector<InvertedResidual> blocks;
    DenseLayer head;        ///< 320 -> 1280, ReLU6, then the global average
    DenseLayer classifier;  ///< 1280 -> 1000, then softmax

    /// The process's one instance, generated on first use.
    static const ClassifierNetwork& shared();
};

/// A post-norm transformer encoder over 256 tokens of width 384: 6 heads of 64,
/// GELU feed-forward of width 1536.
struct EncoderLayer {
    DenseLayer qkv;  ///< 384 -> 1152: queries, keys, values
    DenseLayer out;  ///< 384 -> 384
    DenseLayer ffn1; ///< 384 -> 1536, GELU
    DenseLayer ffn2; ///< 1536 -> 384
    std::vector<std::uint16_t> norm1Gain, norm1Bias, norm2Gain, norm2Bias;
};

struct EncoderNetwork {
    static constexpr int tokens = 256;
    static constexpr int width = 384;
    static constexpr int heads = 6;
    static constexpr int headWidth = 64;
    static constexpr int hidden = 1536;
    static constexpr float normEpsilon = 1e-5f;
    std::vector<EncoderLayer> layers;

    static const EncoderNetwork& shared();
};

/// The classifier's prediction.
struct ClassifierOutput {
    std::optional<std::string> classLabel;
    std::optional<std::vector<float>> probabilities;
};

/// "class <index>": the label of a class.
std::string classifierLabel(int index);

/// The classifier's input from a BGRA image of 224 x 224 pixels with `rowBytes`
/// per row: RGB planes scaled to [-1, 1].
std::vector<float> classifierInput(const std::uint8_t* bgra, std::size_t rowBytes);

}  // namespace AIBenchmarkKit
