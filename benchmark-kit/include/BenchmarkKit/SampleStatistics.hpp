#pragma once

#include <vector>

namespace BenchmarkKit {

// The sample statistics every benchmark library reports beside a score. They
// take the list by value, so the caller's order is never touched, and give 0
// for an empty list.

/// Coefficient of variation, population form (divisor n). 0 for fewer than two
/// values or a mean that is not above 0 (NaN included).
double benchmarkSampleCV(const std::vector<double>& values);

/// Median of the values.
double benchmarkMedian(std::vector<double> values);

/// Median of |value - median|, unscaled; `median` is used as given.
double benchmarkMAD(const std::vector<double>& values, double median);

/// Percentile by linear interpolation between closest ranks; `p` in [0, 1].
double benchmarkPercentile(std::vector<double> values, double p);

}  // namespace BenchmarkKit
