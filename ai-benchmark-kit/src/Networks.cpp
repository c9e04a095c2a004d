/*
 * Builds the weights of both networks from fixed seeds, rounded to half precision, and converts
 * the classifier's image into its input planes. Each network takes its random values from a single
 * stream, so the order of the draws is part of the result: moving, adding or dropping one changes
 * what follows it. A network is built on first use and shared as a constant from then on.
 */
#include "Networks.hpp"

#include <cmath>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "HalfFloat.hpp"

namespace AIBenchmarkKit {

using BenchmarkKit::BenchmarkRandom;

namespace {

std::vector<std::uint16_t> draw(BenchmarkRandom& random, std::size_t count, float bound) {
    std::vector<std::uint16_t> values(count);
    for (auto& v : values) v = floatToHalf(aiUniformDraw(random, -bound, bound));
    return values;
}

std::vector<std::uint16_t> constant(std::size_t count, float value) {
    return std::vector<std::uint16_t>(count, floatToHalf(value));
}

// Uniform weights scaled by fan-in, so that activations neither die out nor grow
// from layer to layer: He's bound before a rectifier, LeCun's before a linear output.
float rectifiedBound(int fanIn) { return std::sqrt(6.0f / static_cast<float>(fanIn)); }
// A uniform draw between -b and b has variance b * b / 3, so this bound gives 1 / fanIn and the
// rectified one 2 / fanIn. For 1280 inputs it is about 0.048.
float linearBound(int fanIn) { return std::sqrt(3.0f / static_cast<float>(fanIn)); }

DenseLayer dense(BenchmarkRandom& random, int out, int in, bool rectified) {
    DenseLayer layer;
    layer.out = out;
    layer.in = in;
    layer.weights = draw(random, std::size_t(out) * in, rectified ? rectifiedBound(in) : linearBound(in));
    layer.bias = draw(random, std::size_t(out), 0.02f);
    return layer;
}

ClassifierNetwork makeClassifier() {
    BenchmarkRandom random(classifierWeightSeed);
    ClassifierNetwork net;
    net.stemWeights = draw(random, 32 * 27, rectifiedBound(27));
    net.stemBias = draw(random, 32, 0.02f);

    struct Stage {
        int expansion, channels, repeats, stride;
    };
    // The stages of MobileNetV2: expansion, output channels, blocks, first stride.
    const Stage stages[] = {{1, 16, 1, 1}, {6, 24, 2, 2}, {6, 32, 3, 2}, {6, 64, 4, 2},
                            {6, 96, 3, 1}, {6, 160, 3, 2}, {6, 320, 1, 1}};
    int channels = 32;
    // Channels and side carry each block's output shape into the next block; after the seven
    // stages the side is 112, 56, 28, 14, 14, 7 and 7.
    int side = 112;
    for (const auto& stage : stages) {
        for (int i = 0; i < stage.repeats; ++i) {
            const int stride = i == 0 ? stage.stride : 1;
            const int hiddenChannels = channels * stage.expansion;
            InvertedResidual block;
            // Only the first stage has expansion 1. Its block draws no expand layer, and its
            // depthwise step works on the 32 incoming channels directly.
            if (stage.expansion != 1) block.expand = dense(random, hiddenChannels, channels, true);
            block.depthwise.channels = hiddenChannels;
            block.depthwise.stride = stride;
            block.depthwise.weights = draw(random, std::size_t(hiddenChannels) * 9, rectifiedBound(9));
            block.depthwise.bias = draw(random, std::size_t(hiddenChannels), 0.02f);
            block.project = dense(random, stage.channels, hiddenChannels, false);
            // Input and output can be added only when their shapes match, which holds for the
            // repeats after a stage's first block: 10 of the 17 blocks.
            block.residual = stride == 1 && channels == stage.channels;
            block.inSide = side;
            // Padding 1 on both sides and a kernel of 3: side 112 gives 111 / 2 + 1 = 56 at stride
            // 2, and stays 112 at stride 1.
            block.outSide = (side + 2 - 3) / stride + 1;
            side = block.outSide;
            channels = stage.channels;
            net.blocks.push_back(std::move(block));
        }
    }
    net.head = dense(random, 1280, channels, true);
    net.classifier = dense(random, ClassifierNetwork::classes, 1280, false);
    return net;
}

EncoderNetwork makeEncoder() {
    BenchmarkRandom random(encoderWeightSeed);
    EncoderNetwork net;
    constexpr int w = EncoderNetwork::width, h = EncoderNetwork::hidden;
    for (int i = 0; i < 2; ++i) {
        EncoderLayer layer;
        layer.qkv = dense(random, 3 * w, w, false);
        layer.out = dense(random, w, w, false);
        layer.ffn1 = dense(random, h, w, true);
        layer.ffn2 = dense(random, w, h, false);
        // Gain 1 and bias 0 leave the normalised values as they are, and constants take nothing
        // from the random stream.
        layer.norm1Gain = constant(w, 1.0f);
        layer.norm1Bias = constant(w, 0.0f);
        layer.norm2Gain = constant(w, 1.0f);
        layer.norm2Bias = constant(w, 0.0f);
        net.layers.push_back(std::move(layer));
    }
    return net;
}

}  // namespace

// The static is built once, by the first call, even when several threads arrive together; later
// calls return the same object.
const ClassifierNetwork& ClassifierNetwork::shared() {
    static const ClassifierNetwork net = makeClassifier();
    return net;
}

const EncoderNetwork& EncoderNetwork::shared() {
    static const EncoderNetwork net = makeEncoder();
    return net;
}

std::string classifierLabel(int index) { return "class " + std::to_string(index); }

std::vector<float> classifierInput(const std::uint8_t* bgra, std::size_t rowBytes) {
    constexpr int side = ClassifierNetwork::side;
    constexpr std::size_t plane = std::size_t(side) * side;
    std::vector<float> input(3 * plane);
    for (int y = 0; y < side; ++y) {
        const std::uint8_t* row = bgra + y * rowBytes;
        for (int x = 0; x < side; ++x) {
            const std::size_t at = std::size_t(y) * side + x;
            const std::uint8_t* pixel = row + 4 * x;
            // Bytes 0 to 255 map to -1 to 1, so 51 becomes -0.6. Interleaved BGRA turns into three
            // planes, and alpha is dropped.
            input[at] = pixel[2] / 127.5f - 1.0f;              // red
            input[plane + at] = pixel[1] / 127.5f - 1.0f;      // green
            input[2 * plane + at] = pixel[0] / 127.5f - 1.0f;  // blue
        }
    }
    return input;
}

}  // namespace AIBenchmarkKit
