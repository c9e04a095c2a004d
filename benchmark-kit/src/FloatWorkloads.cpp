#include "BenchmarkKit/FloatWorkloads.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

namespace BenchmarkKit {

namespace {
constexpr int mandelbrotSize = 1024;
constexpr std::uint32_t mandelbrotLimit = 2048;
constexpr std::int64_t optionCount = 10'000'000;
constexpr int matrixSize = 256;

/// The image rows a measurement computes: all of them at full size, else `rows`
/// spread evenly over the image so that the mix of fast and slow pixels stays.
struct MandelbrotRows {
    int rows;
    int imageRow(int r) const { return static_cast<int>(static_cast<std::int64_t>(r) * mandelbrotSize / rows); }
    double megapixels() const { return static_cast<double>(rows) * mandelbrotSize / 1e6; }
};

std::uint64_t mandelbrotRows(const MandelbrotRows& picked, int rowBegin, int rowEnd) {
    std::uint64_t sum = 0;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const int y = picked.imageRow(r);
        for (int x = 0; x < mandelbrotSize; ++x) sum += mandelbrotEscapeCount(y, x);
    }
    return sum;
}

double matrixGigaflop(int rows) { return 2.0 * matrixSize * matrixSize * rows / 1e9; }

std::uint64_t priceOptions(const OptionBatch& o, std::size_t begin, std::size_t end) {
    std::uint64_t sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += std::bit_cast<std::uint64_t>(
            blackScholesCallPrice(o.spot[i], o.rate[i], o.volatility[i], o.years[i], o.strike[i]));
    return sum;
}

// The matrices start on a cache line. Where malloc happened to put them moved the
// single-core rate by up to a fifth from one run to the next (rows 16 or 48 bytes past
// a line are slower than rows on one or 32 past), which is the allocator's doing,
// not the machine's.
template <typename T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t alignment{64};
    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }
    friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};

using MatrixValues = std::vector<double, CacheLineAllocator<double>>;

struct Matrices {
    MatrixValues a, b, c;
};

Matrices makeMatrices() {
    constexpr std::size_t count = static_cast<std::size_t>(matrixSize) * matrixSize;
    Matrices m{MatrixValues(count), MatrixValues(count), MatrixValues(count, 0.0)};
    BenchmarkRandom random(cpuWorkloadSeed);
    for (std::size_t i = 0; i < count; ++i) {
        m.a[i] = random.nextDouble(-1, 1);
        m.b[i] = random.nextDouble(-1, 1);
    }
    return m;
}

std::uint64_t bitSum(const MatrixValues& values) {
    std::uint64_t sum = 0;
    for (double v : values) sum += std::bit_cast<std::uint64_t>(v);
    return sum;
}
}  // namespace

std::uint32_t mandelbrotEscapeCount(int row, int column) {
    const double cim = (row / 1024.0 - 0.5) * 3;
    const double cre = (column / 1024.0 - 0.75) * 3.5;
    double zr = 0, zi = 0;
    std::uint32_t k = 0;
    while (k < mandelbrotLimit) {
        if (zr * zr + zi * zi > 4) break;
        const double nextRe = cre + (zr * zr - zi * zi);
        zi = cim + zi * (2 * zr);
        zr = nextRe;
        ++k;
    }
    return k;
}

double standardNormalCDF(double x) {
    const double k = 1 / (1 + 0.2316419 * std::fabs(x));
    const double phi = std::exp(-x * x / 2) / 2.5066282746310002;
    const double p =
        k * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
    return x >= 0 ? 1 - phi * p : phi * p;
}

double blackScholesCallPrice(double s, double r, double sigma, double t, double k) {
    const double v = sigma * std::sqrt(t);
    const double d1 = (std::log(s / k) + (r + sigma * sigma * 0.5) * t) / v;
    const double d2 = d1 - v;
    return s * standardNormalCDF(d1) - k * std::exp(-r * t) * standardNormalCDF(d2);
}

OptionBatch makeOptionBatch(std::size_t count) {
    OptionBatch o;
    for (auto* v : {&o.spot, &o.rate, &o.volatility, &o.years, &o.strike}) v->resize(count);
    BenchmarkRandom random(cpuWorkloadSeed);
    for (std::size_t i = 0; i < count; ++i) {
        o.spot[i] = random.nextDouble(5, 150);
        o.rate[i] = random.nextDouble(0.01, 0.05);
        o.volatility[i] = random.nextDouble(0.05, 0.95);
        o.years[i] = random.nextDouble(0.25, 10);
        o.strike[i] = random.nextDouble(5, 200);
    }
    return o;
}

// The j loop is a contiguous multiply-add over a row: on vector lanes at -O3, with
// a copy for AVX2 and FMA picked at load.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void multiplyMatrixRows(
    const double* a, const double* b, double* c, int n, int rowBegin, int rowEnd) {
    for (int i = rowBegin; i < rowEnd; ++i) {
        double* row = c + static_cast<std::ptrdiff_t>(i) * n;
        for (int k = 0; k < n; ++k) {
            const double aik = a[static_cast<std::ptrdiff_t>(i) * n + k];
            const double* bk = b + static_cast<std::ptrdiff_t>(k) * n;
            for (int j = 0; j < n; ++j) row[j] += aik * bk[j];
        }
    }
}

Measurement MandelbrotWorkload::measure() const {
    const MandelbrotRows picked{static_cast<int>(scale().of(mandelbrotSize))};
    const double t0 = monotonicSeconds();
    std::uint64_t sum = 0;
    for (int r = 0; r < picked.rows; ++r) {
        if (r % 8 == 0 && benchmarkIsCancelled()) return noWork();
        sum += mandelbrotRows(picked, r, r + 1);
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(sum);
    return finished(picked.megapixels(), t0, t1);
}

Measurement MandelbrotWorkload::runCooperative(int threads) const {
    const MandelbrotRows picked{static_cast<int>(scale().of(mandelbrotSize))};
    ParallelTeam team(teamSizeFor(threads));
    // Rows near the set cost up to 2048 iterations a pixel, rows far from it a few:
    // the team takes rows one at a time, so no thread is left with the slow band.
    std::atomic<std::uint64_t> sum{0};
    const double t0 = monotonicSeconds();
    team.perform(picked.rows, [&](std::int64_t r) {
        if (benchmarkIsCancelled()) return;
        sum.fetch_add(mandelbrotRows(picked, static_cast<int>(r), static_cast<int>(r) + 1), std::memory_order_relaxed);
    });
    const double t1 = monotonicSeconds();
    if (benchmarkIsCancelled()) return noWork();
    benchmarkSink(sum.load());
    return finished(picked.megapixels(), t0, t1);
}

Measurement BlackScholesWorkload::measure() const {
    const auto count = static_cast<std::size_t>(scale().of(optionCount));
    const OptionBatch options = makeOptionBatch(count);
    const double t0 = monotonicSeconds();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < count; i += 8192) {
        if (benchmarkIsCancelled()) return noWork();
        sum += priceOptions(options, i, std::min(count, i + 8192));
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(sum);
    return finished(static_cast<double>(count) / 1e6, t0, t1);
}

Measurement BlackScholesWorkload::runCooperative(int threads) const {
    const auto count = static_cast<std::size_t>(scale().of(optionCount));
    const OptionBatch options = makeOptionBatch(count);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    team.perform(threads, [&](std::int64_t c) {
        const WorkRange range = spreadSplit(static_cast<std::int64_t>(count), threads, c);
        benchmarkSink(priceOptions(options, static_cast<std::size_t>(range.begin), static_cast<std::size_t>(range.end)));
    });
    const double t1 = monotonicSeconds();
    return finished(static_cast<double>(count) / 1e6, t0, t1);
}

bool BlackScholesWorkload::validate() const {
    return std::fabs(blackScholesCallPrice(100, 0.05, 0.2, 1, 100) - 10.45058357) < 0.0001;
}

Measurement MatrixMultiplyWorkload::measure() const {
    const int rows = static_cast<int>(scale().of(matrixSize));
    Matrices m = makeMatrices();
    const double t0 = monotonicSeconds();
    for (int i = 0; i < rows; ++i) {
        if (benchmarkIsCancelled()) return noWork();
        multiplyMatrixRows(m.a.data(), m.b.data(), m.c.data(), matrixSize, i, i + 1);
    }
    const double t1 = monotonicSeconds();
    benchmarkSink(bitSum(m.c));
    return finished(matrixGigaflop(rows), t0, t1);
}

Measurement MatrixMultiplyWorkload::runCooperative(int threads) const {
    const int rows = static_cast<int>(scale().of(matrixSize));
    Matrices m = makeMatrices();
    // One product is a few milliseconds on one core, too little to spread over a
    // machine: the team computes four products per thread, each into its own
    // result, taking rows one at a time. Four rather than one keep the span well
    // above a scheduler time slice, so one preempted thread weighs less in it.
    // Consecutive rows go to different products: cores writing neighbouring rows of
    // one result at once fight over the cache line two rows share (a row is 2 KiB,
    // but the allocator seldom puts it on a line) and over the lines the prefetcher
    // pulls in past a row's end, 256 times a row; that held the pass to about twice
    // one core on 8 (bench/bench_cpu_matrix).
    const int products = 4 * std::max(threads, 1);
    std::vector<MatrixValues> results(static_cast<std::size_t>(products), m.c);
    ParallelTeam team(teamSizeFor(threads));
    const double t0 = monotonicSeconds();
    team.perform(static_cast<std::int64_t>(rows) * products, [&](std::int64_t i) {
        if (benchmarkIsCancelled()) return;
        const auto row = static_cast<int>(i / products);
        multiplyMatrixRows(m.a.data(), m.b.data(), results[static_cast<std::size_t>(i % products)].data(), matrixSize,
                           row, row + 1);
    });
    const double t1 = monotonicSeconds();
    if (benchmarkIsCancelled()) return noWork();
    std::uint64_t sum = 0;
    for (const auto& c : results) sum += bitSum(c);
    benchmarkSink(sum);
    return finished(matrixGigaflop(rows) * products, t0, t1);
}

bool MatrixMultiplyWorkload::validate() const {
    std::vector<double> a(16, 1.0), b(16, 2.0), c(16, 0.0);
    multiplyMatrixRows(a.data(), b.data(), c.data(), 4, 0, 4);
    for (double v : c)
        if (std::fabs(v - 8) > 1e-9) return false;
    return true;
}

}  // namespace BenchmarkKit
