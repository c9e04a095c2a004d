#pragma once

#include <cstdint>
#include <vector>

#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// Escape count (0 to 2048) of the pixel at `row`, `column` of the 1024 x 1024
/// view of the plane from -2.625 - 1.5i up to 0.875 + 1.5i.
std::uint32_t mandelbrotEscapeCount(int row, int column);

/// European call price with the polynomial approximation of the normal distribution.
double blackScholesCallPrice(double spot, double rate, double volatility, double years, double strike);
/// Standard normal distribution function, Abramowitz-Stegun 26.2.17.
double standardNormalCDF(double x);

/// C[i][j] += A[i][k] * B[k][j] for the rows [rowBegin, rowEnd) of n x n row-major matrices.
void multiplyMatrixRows(const double* a, const double* b, double* c, int n, int rowBegin, int rowEnd);

/// Option data of the Black-Scholes workload, drawn per option in the order
/// spot, rate, volatility, years, strike.
struct OptionBatch {
    std::vector<double> spot, rate, volatility, years, strike;
};
OptionBatch makeOptionBatch(std::size_t count);

/// Escape counts of a 1024 x 1024 Mandelbrot image, in MPix/s. Its scale cuts the
/// rows, spread evenly over the image.
class MandelbrotWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
};

/// Ten million European call options, in million options per second. Its scale
/// cuts the options.
class BlackScholesWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
    bool validate() const override;
};

/// A 256 x 256 double-precision matrix product, in GFLOPS. Its scale cuts the rows
/// of the product computed.
class MatrixMultiplyWorkload final : public CooperativeWorkload {
  public:
    using CooperativeWorkload::CooperativeWorkload;
    Measurement measure() const override;
    Measurement runCooperative(int threads) const override;
    bool validate() const override;
};

}  // namespace BenchmarkKit
