/*
 * Builds three floating-point workloads, each from a name, category, unit and one number. Every
 * call allocates new objects, so pointers from two calls never match.
 */
#include "DefaultWorkloads.hpp"

#include "BenchmarkKit/FloatWorkloads.hpp"

namespace BenchmarkKit {

std::vector<std::shared_ptr<const Workload>> makeDefaultWorkloads() {
    using C = WorkloadCategory;
    return {
        std::make_shared<MatrixMultiplyWorkload>("Matrix multiply", C::float_, "GFLOPS", 3.5),
        std::make_shared<BlackScholesWorkload>("Black-Scholes", C::float_, "M-op/s", 20.0),
        std::make_shared<MandelbrotWorkload>("Mandelbrot", C::float_, "MPix/s", 3.0),
    };
}

}  // namespace BenchmarkKit
