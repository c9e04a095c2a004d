#pragma once

#include <cstdint>
#include <cstring>

namespace AIBenchmarkKit {

// Vectors of N floats (and of N 32-bit integers, for exponent bits). The kernels
// that use them are built three times over the same code: 16 lanes for processors
// with 512-bit vectors, 8 for 256-bit vectors with fused multiply-add, 4 for every
// other x86-64; each copy uses only its processor's native width. One
// specialisation per width: this compiler drops a vector size that depends on a
// template parameter, and the "vector" would be a single value.
template <int N>
struct Lanes;
template <>
struct Lanes<16> {
    using Float = float __attribute__((vector_size(64)));
    using Int = std::int32_t __attribute__((vector_size(64)));
};
template <>
struct Lanes<8> {
    using Float = float __attribute__((vector_size(32)));
    using Int = std::int32_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<4> {
    using Float = float __attribute__((vector_size(16)));
    using Int = std::int32_t __attribute__((vector_size(16)));
};
template <int N>
using FloatLanes = typename Lanes<N>::Float;
template <int N>
using IntLanes = typename Lanes<N>::Int;

/// N floats from anywhere (no alignment asked), and back.
template <int N>
[[gnu::always_inline]] inline FloatLanes<N> loadLanes(const float* from) {
    static_assert(sizeof(FloatLanes<N>) == N * sizeof(float));
    FloatLanes<N> v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <int N>
[[gnu::always_inline]] inline void storeLanes(float* to, FloatLanes<N> v) {
    std::memcpy(to, &v, sizeof v);
}

}  // namespace AIBenchmarkKit
