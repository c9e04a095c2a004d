#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace AIBenchmarkKit {

/// IEEE half precision, the storage format of the networks' weights and of the
/// encoder's input; all arithmetic is done in single precision.
inline std::uint16_t floatToHalf(float value) { return std::bit_cast<std::uint16_t>(static_cast<_Float16>(value)); }
inline float halfToFloat(std::uint16_t bits) { return static_cast<float>(std::bit_cast<_Float16>(bits)); }

inline std::vector<float> halfToFloat(const std::vector<std::uint16_t>& bits) {
    std::vector<float> out(bits.size());
    for (std::size_t i = 0; i < bits.size(); ++i) out[i] = halfToFloat(bits[i]);
    return out;
}

}  // namespace AIBenchmarkKit
