/*
 * Gives the benchmarks their clock by forwarding to the platform's raw monotonic one.
 */
#include "BenchmarkKit/BenchmarkPrimitives.hpp"

#include "Platform/RawClock.hpp"

namespace BenchmarkKit {

double monotonicSeconds() {
    return Platform::rawMonotonicSeconds();
}

}  // namespace BenchmarkKit
