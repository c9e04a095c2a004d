#include "BenchmarkKit/BenchmarkPrimitives.hpp"

#include <time.h>

namespace BenchmarkKit {

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace BenchmarkKit
