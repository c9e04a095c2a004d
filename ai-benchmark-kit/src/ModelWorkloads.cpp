/*
 * Measures two networks, an image classifier and a transformer encoder, and turns the timings into
 * results. A compute-unit number becomes a target, the target picks an OpenCL or a processor
 * runner, and that runner predicts the same seeded input again and again, first untimed and then
 * timed. A checksum gathers values from the outputs and goes to a sink after the clock has
 * stopped. An unknown setting, an absent device, a failed load or prediction, a bad output and a
 * cancelled run all end in a zero result that keeps the labels.
 */
#include "ModelWorkloads.hpp"

#include <cmath>
#include <functional>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "HalfFloat.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "NetworkRunners.hpp"

namespace AIBenchmarkKit {

using BenchmarkKit::BenchmarkRandom;
using BenchmarkKit::monotonicSeconds;
using GpuBenchmarkKit::ComputeDevice;

namespace {
constexpr const char* noNeuralEngine = "; no neural engine on Linux";

/// The zero result of a target whose device is absent, saying so; none for a target
/// that can run.
std::optional<AIWorkloadResult> absentDevice(const ModelTarget& target, const WorkloadLabels& labels) {
    if (target.device || target.processorKernels) return std::nullopt;
    AIWorkloadResult r = zeroWorkloadResult(labels);
    r.failureReason = std::string(noComputeDeviceReason);
    return r;
}

AIWorkloadResult failedLoad(const WorkloadLabels& labels) {
    AIWorkloadResult r = zeroWorkloadResult(labels);
    r.failureReason = std::string(modelLoadFailedReason);
    return r;
}
}  // namespace

// Our own kernels: the networks' products run on the team's own product, not on a
// library a label could name.
ModelTarget processorTarget() {
    return {nullptr, "CPU kernels", true};
}

ModelTarget deviceTarget(std::shared_ptr<ComputeDevice> device) {
    if (!device) return {nullptr, "OpenCL (no device)", false};
    std::string text = openCLBackendLabel(device->name(), device->type());
    return {std::move(device), std::move(text), false};
}

std::optional<ModelTarget> modelTargetFor(int computeUnits) {
    switch (computeUnits) {
        case int(AIComputeUnits::cpuOnly): return processorTarget();
        // Without any OpenCL device the load fails rather than quietly measuring
        // the processor under the GPU's name.
        case int(AIComputeUnits::cpuAndGPU): return deviceTarget(ComputeDevice::openDefault());
        case int(AIComputeUnits::all): {
            // The best unit present: a graphics device beats the processor; a
            // processor OpenCL device (PoCL) does not beat our own processor kernels.
            auto device = ComputeDevice::openDefault();
            // No device and a device that is not a GPU both lead to the processor kernels, so this
            // setting, unlike cpuAndGPU, cannot end up with nothing to run on.
            ModelTarget target = device && device->type() == "GPU" ? deviceTarget(std::move(device)) : processorTarget();
            target.backend += noNeuralEngine;
            return target;
        }
        default: return std::nullopt;
    }
}

std::vector<std::uint8_t> classifierImage() {
    constexpr int side = 224;
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4);
    // The fixed seed gives the same image on each call. Every pixel takes three draws, for blue,
    // green and red in that order, each cut to its low 8 bits; another order would give another
    // image.
    BenchmarkRandom random(classifierPixelSeed);
    for (std::size_t p = 0; p < std::size_t(side) * side; ++p) {
        pixels[4 * p] = static_cast<std::uint8_t>(random.next());
        pixels[4 * p + 1] = static_cast<std::uint8_t>(random.next());
        pixels[4 * p + 2] = static_cast<std::uint8_t>(random.next());
        pixels[4 * p + 3] = 255;
    }
    return pixels;
}

std::vector<std::uint16_t> encoderInput() {
    BenchmarkRandom random(encoderInputSeed);
    std::vector<std::uint16_t> values(std::size_t(EncoderNetwork::tokens) * EncoderNetwork::width);
    // Scaling by 20 spreads a draw within 0.05 of zero over about -1 to 1 before it is rounded to
    // half precision: 0.03 becomes 0.6.
    for (auto& v : values) v = floatToHalf(aiUniformDraw(random, -0.05f, 0.05f) * 20.0f);
    return values;
}

bool checkEncoderOutput(const std::vector<float>& output, std::uint64_t& checksum) {
    if (output.size() != std::size_t(EncoderNetwork::tokens) * EncoderNetwork::width) return false;
    // 97706 is 98 x 997, so 99 values are sampled; the next index, 98703, would lie past the
    // 98,304 values checked above.
    for (std::size_t i = 0; i <= 97706; i += 997) {
        const float v = output[i];
        if (!std::isfinite(v)) return false;
        const double scaled = std::trunc(double(v) * 1000.0);
        // A finite float times 1000 can still leave the integer range.
        if (!(std::fabs(scaled) < 9.0e18)) return false;
        // The signed step keeps negative values defined: -0.0015 scales to -1.5, truncates to -1
        // and lowers the checksum by 1 modulo 2^64. Values added before a later sample fails stay
        // in the sum.
        checksum += static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    }
    return true;
}

bool checkClassifierOutput(const ClassifierOutput& output, std::uint64_t& checksum) {
    // Only the low 16 bits of the label's hash are added. A missing label or missing probabilities
    // are no violation, and probabilities are checked but not summed.
    if (output.classLabel) checksum += std::hash<std::string>{}(*output.classLabel) & 0xFFFFu;
    if (output.probabilities)
        for (const float p : *output.probabilities)
            if (!std::isfinite(p)) return false;
    return true;
}

AIWorkloadResult imageClassifier(const std::string& name, const std::string& computeUnitLabel,
                                 const std::optional<ModelTarget>& target, IterationCounts counts,
                                 CpuThreading threading) {
    WorkloadLabels labels{name, "pred/s", target ? target->backend : "none", computeUnitLabel, "FP16"};
    if (!target) return zeroWorkloadResult(labels);
    // Must come before the runner is chosen: a target with neither device nor kernels would
    // otherwise take the processor branch below and be measured there.
    if (auto absent = absentDevice(*target, labels)) return *absent;
    auto model = target->device ? makeClClassifier(target->device) : makeCpuClassifier(threading);
    if (!model) return failedLoad(labels);
    const auto image = classifierImage();
    constexpr std::size_t rowBytes = 224 * 4;

    for (int i = 0; i < counts.warmUp; ++i)
        if (!model->predict(image.data(), rowBytes)) return zeroWorkloadResult(labels);

    std::uint64_t checksum = 0;
    std::vector<double> latencies;
    const double start = monotonicSeconds();
    for (int i = 0; i < counts.timed; ++i) {
        const double before = monotonicSeconds();
        // Polled before passes 0, 8, 16 and so on, so several predictions can still run after a
        // request.
        if (i % 8 == 0 && aiBenchIsCancelled()) return zeroWorkloadResult(labels);
        const auto output = model->predict(image.data(), rowBytes);
        if (!output) return zeroWorkloadResult(labels);
        // In milliseconds, and taken before the output check, whose cost therefore counts in the
        // total but not in the latencies.
        latencies.push_back((monotonicSeconds() - before) * 1000.0);
        if (!checkClassifierOutput(*output, checksum)) return zeroWorkloadResult(labels);
    }
    const double total = monotonicSeconds() - start;
    aiBenchmarkSink(checksum);
    return timedWorkloadResult(labels, double(counts.timed), total, latencies, 250);
}

AIWorkloadResult transformerEncoder(const std::string& name, const std::string& computeUnitLabel,
                                    const std::optional<ModelTarget>& target, EncoderCounts counts,
                                    CpuThreading threading) {
    WorkloadLabels labels{name, "tok/s", target ? target->backend : "none", computeUnitLabel, "FP16"};
    if (!target) return zeroWorkloadResult(labels);
    if (auto absent = absentDevice(*target, labels)) return *absent;
    auto model = target->device ? makeClEncoder(target->device) : makeCpuEncoder(threading);
    if (!model) return failedLoad(labels);
    const auto input = encoderInput();

    std::uint64_t checksum = 0;
    // Used for warm-up and timed passes alike, so warm-up outputs enter the checksum too, and the
    // check is part of each encoder latency.
    auto predictAndCheck = [&] {
        const auto output = model->predict(input);
        return output && checkEncoderOutput(*output, checksum);
    };
    for (int i = 0; i < counts.warmUp; ++i)
        if (!predictAndCheck()) return zeroWorkloadResult(labels);

    std::vector<double> latencies;
    int done = 0;
    const double start = monotonicSeconds();
    for (int i = 0; i < counts.maxTimed; ++i) {
        if (i % 8 == 0 && aiBenchIsCancelled()) return zeroWorkloadResult(labels);
        const double before = monotonicSeconds();
        if (!predictAndCheck()) return zeroWorkloadResult(labels);
        const double after = monotonicSeconds();
        latencies.push_back((after - before) * 1000.0);
        done = i + 1;
        // Stops once both minimums are met, or at maxTimed. With the default counts, passes of 10
        // ms run about 100 times to fill one second, passes of 100 ms stop at 20 after two
        // seconds, and passes of 1 ms reach the cap of 400 after 0.4 s.
        if (done >= counts.minTimed && after - start >= counts.minSeconds) break;
    }
    const double total = monotonicSeconds() - start;
    aiBenchmarkSink(checksum);
    return timedWorkloadResult(labels, double(done) * EncoderNetwork::tokens, total, latencies, 120000);
}

// Resolves the target anew on each call and keeps the default counts and threading. A setting
// outside the three known ones arrives as no target and gives a zero result with backend "none".
AIWorkloadResult imageClassifierWorkload(const std::string& name, int computeUnits,
                                         const std::string& computeUnitLabel) {
    return imageClassifier(name, computeUnitLabel, modelTargetFor(computeUnits));
}

AIWorkloadResult transformerEncoderWorkload(const std::string& name, int computeUnits,
                                            const std::string& computeUnitLabel) {
    return transformerEncoder(name, computeUnitLabel, modelTargetFor(computeUnits));
}

}  // namespace AIBenchmarkKit
