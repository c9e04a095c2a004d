#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "AIBenchmarkKit/AIBenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"

namespace AIBenchmarkKit {

/// Set by `AIBenchmark::cancel()`, cleared when a run starts; the workloads poll
/// it at fixed points and then return their zero result. Relaxed: it orders
/// nothing else.
inline std::atomic<bool> aiBenchCancellation{false};

/// Takes the workloads' output checksums so the measured work cannot be dropped
/// as dead code. Never read by the program.
inline std::atomic<std::uint64_t> aiBenchSink{0};

inline bool aiBenchIsCancelled() { return aiBenchCancellation.load(std::memory_order_relaxed); }

/// Wrapping add into the sink as a relaxed load and a relaxed store: only one
/// workload runs at a time, and a lost addition would be harmless anyway.
inline void aiBenchmarkSink(std::uint64_t value) {
    aiBenchSink.store(aiBenchSink.load(std::memory_order_relaxed) + value, std::memory_order_relaxed);
}

/// Seeds of the workloads' inputs and of the networks' weights: "ZELKOR" in the
/// upper six bytes and an array number below, except the encoder input's
/// "TRANSFMR".
inline constexpr std::uint64_t prefillQuerySeed = 0x5A454C4B4F523001ULL;
inline constexpr std::uint64_t prefillKeySeed = 0x5A454C4B4F523002ULL;
inline constexpr std::uint64_t prefillValueSeed = 0x5A454C4B4F523003ULL;
inline constexpr std::uint64_t decodeWeightSeed = 0x5A454C4B4F523011ULL;  ///< Wq; Wk..W2 follow at +1 each
inline constexpr std::uint64_t decodeKeyCacheSeed = 0x5A454C4B4F523017ULL;
inline constexpr std::uint64_t decodeValueCacheSeed = 0x5A454C4B4F523018ULL;
inline constexpr std::uint64_t convolutionSeed = 0x5A454C4B4F523031ULL;
inline constexpr std::uint64_t classifierPixelSeed = 0x5A454C4B4F523041ULL;
inline constexpr std::uint64_t encoderInputSeed = 0x5452414E53464D52ULL;
/// Weights of the two networks; one generator per network.
inline constexpr std::uint64_t classifierWeightSeed = 0x5A454C4B4F523051ULL;
inline constexpr std::uint64_t encoderWeightSeed = 0x5A454C4B4F523061ULL;

/// Uniform single-precision draw in [lo, hi], both ends reachable: the low 32
/// bits of an output times 2^24 + 1, biased products rejected.
inline float aiUniformDraw(BenchmarkKit::BenchmarkRandom& random, float lo, float hi) {
    return random.nextFloat(lo, hi);
}

// The three compute workloads, on the processor through OpenBLAS. Synchronous,
// never throw; a cancel seen at a poll or any failure gives the zero result
// (score 0, raw 0, no latencies) with the workload's labels.

/// Multi-head attention over a 512-token prompt: 20 passes, tok/s.
AIWorkloadResult llmPrefillWorkload();
/// 256 single-token steps of one decoder layer against a key/value cache, tok/s.
AIWorkloadResult llmDecodeWorkload();
/// A 3x3 convolution of 32 filters over a 3 x 224 x 224 image, as im2col and
/// one matrix product: 100 images, img/s.
AIWorkloadResult convolutionWorkload();

/// Where the networks run: 0 the processor kernels ("CPU"); 1 the OpenCL device
/// ("GPU"); 2 the best unit present, a graphics OpenCL device when there is one
/// and the processor kernels otherwise ("ANE": Linux has no neural engine, and
/// the result's backend text says so).
enum class AIComputeUnits { cpuOnly = 0, cpuAndGPU = 1, all = 2 };

/// Our MobileNetV2-shaped image classifier on a seeded 224 x 224 BGRA image:
/// 50 predictions, pred/s.
AIWorkloadResult imageClassifierWorkload(const std::string& name, int computeUnits, const std::string& computeUnitLabel);
/// Our transformer encoder on a seeded [1, 256, 384] half-precision input:
/// 20 to 400 predictions within about a second, tok/s.
AIWorkloadResult transformerEncoderWorkload(const std::string& name, int computeUnits,
                                            const std::string& computeUnitLabel);

}  // namespace AIBenchmarkKit
