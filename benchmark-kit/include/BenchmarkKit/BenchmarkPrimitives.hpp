#pragma once

#include <atomic>
#include <cstdint>

namespace BenchmarkKit {

/// Kit-wide request to stop the workloads' loops early: the runner clears it
/// when a run starts and sets it on cancel. Relaxed: it orders nothing else.
inline std::atomic<bool> benchmarkCancellation{false};

/// Absorbs values derived from the measured work so the compiler cannot drop
/// that work as dead code. Never read by the program.
inline std::atomic<std::uint64_t> benchmarkBlackhole{0};

inline bool benchmarkIsCancelled() { return benchmarkCancellation.load(std::memory_order_relaxed); }

/// Wrapping add into the blackhole.
inline void benchmarkSink(std::uint64_t value) { benchmarkBlackhole.fetch_add(value, std::memory_order_relaxed); }

/// Seconds on the raw monotonic clock, which neither jumps with the wall clock
/// nor is slewed by time synchronisation.
double monotonicSeconds();

}  // namespace BenchmarkKit
