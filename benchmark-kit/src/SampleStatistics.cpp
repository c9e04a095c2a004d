/*
 * Summarises lists of samples by relative spread, median, median absolute deviation and
 * interpolated percentile. An empty list gives 0 throughout, and the functions that sort take
 * their list by value, so the caller's order is kept.
 */
#include "BenchmarkKit/SampleStatistics.hpp"

#include <algorithm>
#include <cmath>

namespace BenchmarkKit {

double benchmarkSampleCV(const std::vector<double>& values) {
    const auto n = values.size();
    if (n < 2) return 0;
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / static_cast<double>(n);
    // Written as a negation so that a NaN mean also returns 0, as do zero and negative means,
    // before the division below.
    if (!(mean > 0)) return 0;
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(n)) / mean;
}

double benchmarkMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    const auto k = n / 2;
    if (n % 2 == 1) return values[k];
    return (values[k - 1] + values[k]) * 0.5;
}

double benchmarkMAD(const std::vector<double>& values, double median) {
    if (values.empty()) return 0;
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double v : values) deviations.push_back(std::fabs(v - median));
    return benchmarkMedian(std::move(deviations));
}

double benchmarkPercentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto last = values.size() - 1;
    const double h = p * static_cast<double>(last);
    // Outside [0, 1] the rank is clamped into the list rather than read past it.
    const double clamped = std::clamp(h, 0.0, static_cast<double>(last));
    // Interpolates between the two nearest ranks: for 10, 20, 30, 40 and p = 0.9 the rank is 2.7,
    // giving 0.3 * 30 + 0.7 * 40 = 37.
    const auto lo = static_cast<std::size_t>(std::trunc(clamped));
    const auto hi = std::min(last, lo + 1);
    const double f = clamped - static_cast<double>(lo);
    return (1 - f) * values[lo] + f * values[hi];
}

}  // namespace BenchmarkKit
