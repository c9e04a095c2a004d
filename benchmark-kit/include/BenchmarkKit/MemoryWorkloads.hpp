#pragma once

#include <cstdint>
#include <vector>

#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// Added (wrapping) to every element by one pass of the scale stream.
inline constexpr std::uint64_t streamScaleConstant = 0xDEADBEEFCAFEBABEULL;

/// 50 block copies of a 128 MiB buffer, in MiB/s (each copy counted once). Its
/// scale cuts the buffer.
class StreamCopyWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
    bool validate() const override;
};

/// 40 read-modify-write passes over a 128 MiB array, in MiB/s (read plus write).
/// Its scale cuts the array.
class StreamScaleWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
    bool validate() const override;
};

/// 50 million independent reads at random positions of a 64 MiB table, in million
/// reads per second. Its scale cuts the reads, and the table to the power of two
/// at or below its share (at least 8 KiB).
class RandomAccessWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
};

/// Words of the random-access table at full size (64 MiB).
inline constexpr std::int64_t randomAccessTableWords = 8'388'608;

/// The positions read by the random-access workload in a table of `tableWords`, a
/// power of two: the generator's outputs after the table's (tableWords + 1 onward),
/// shifted right to fit (by 41 at full size).
std::vector<std::uint32_t> randomAccessIndices(std::size_t count, std::size_t tableWords = randomAccessTableWords);

}  // namespace BenchmarkKit
