#pragma once

#include <cstdint>
#include <vector>

#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// Added (wrapping) to every element by one pass of the scale stream.
inline constexpr std::uint64_t streamScaleConstant = 0xDEADBEEFCAFEBABEULL;

/// 50 block copies of a 128 MiB buffer, in MiB/s (each copy counted once).
class StreamCopyWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
    bool validate() const override;
};

/// 40 read-modify-write passes over a 128 MiB array, in MiB/s (read plus write).
class StreamScaleWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
    bool validate() const override;
};

/// 50 million independent reads at random positions of a 64 MiB table, in million reads per second.
class RandomAccessWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
};

/// The positions read by the random-access workload (outputs 8,388,609 onward, shifted right by 41).
std::vector<std::uint32_t> randomAccessIndices(std::size_t count);

}  // namespace BenchmarkKit
