#pragma once

#include <cstdint>

namespace BenchmarkKit {

/// Seeds of the benchmark test data: "ZELKOR" in the upper six bytes, a use tag
/// in the lower two.
constexpr std::uint64_t benchmarkSeed(std::uint16_t tag) { return 0x5A454C4B4F520000ULL | tag; }

/// The seed of every CPU workload's data generator.
inline constexpr std::uint64_t cpuWorkloadSeed = benchmarkSeed(0x0001);

/// SplitMix64: the reproducible generator of all benchmark test data. A value
/// type; each user holds its own copy.
struct BenchmarkRandom {
    std::uint64_t state = 0;

    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15ULL;

    constexpr explicit BenchmarkRandom(std::uint64_t seed) : state(seed) {}

    static constexpr std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    constexpr std::uint64_t next() {
        state += increment;
        return mix(state);
    }

    /// The k-th output (k from 1) of a generator seeded with `seed`, without
    /// stepping through the ones before it.
    static constexpr std::uint64_t valueAt(std::uint64_t seed, std::uint64_t k) {
        return mix(seed + k * increment);
    }

    /// Rejection threshold of the 64-bit bounded draw: (2^64 - n) mod n.
    static constexpr std::uint64_t threshold64(std::uint64_t n) { return (0 - n) % n; }
    /// Rejection threshold of the 32-bit bounded draw: (2^32 - n) mod n.
    static constexpr std::uint32_t threshold32(std::uint32_t n) { return (0u - n) % n; }

    /// Uniform in [0, n), n >= 1: multiply-shift with rejection of the biased low products.
    std::uint64_t nextBelow(std::uint64_t n) {
        unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
        if (static_cast<std::uint64_t>(m) < n) {
            const std::uint64_t t = threshold64(n);
            while (static_cast<std::uint64_t>(m) < t) m = static_cast<unsigned __int128>(next()) * n;
        }
        return static_cast<std::uint64_t>(m >> 64);
    }

    /// Uniform in [0, n) over the low 32 bits of each output.
    std::uint32_t nextBelow32(std::uint32_t n) {
        std::uint64_t m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(next())) * n;
        if (static_cast<std::uint32_t>(m) < n) {
            const std::uint32_t t = threshold32(n);
            while (static_cast<std::uint32_t>(m) < t)
                m = static_cast<std::uint64_t>(static_cast<std::uint32_t>(next())) * n;
        }
        return static_cast<std::uint32_t>(m >> 32);
    }

    /// Uniform in [lo, hi], both ends included.
    std::int64_t nextInRange(std::int64_t lo, std::int64_t hi) {
        const auto span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + nextBelow(span));
    }

    /// Uniform double in [a, b], both ends reachable.
    double nextDouble(double a, double b) {
        const std::uint64_t u = nextBelow((1ULL << 53) + 1);
        if (u == (1ULL << 53)) return b;
        return (static_cast<double>(u) * 0x1p-53) * (b - a) + a;
    }

    /// Uniform float in [a, b], both ends reachable.
    float nextFloat(float a, float b) {
        const std::uint32_t u = nextBelow32((1u << 24) + 1);
        if (u == (1u << 24)) return b;
        return (static_cast<float>(u) * 0x1p-24f) * (b - a) + a;
    }

    /// Bit 17 of the next output.
    bool nextBit() { return ((next() >> 17) & 1) != 0; }
};

}  // namespace BenchmarkKit
