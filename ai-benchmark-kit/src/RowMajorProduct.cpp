#include "RowMajorProduct.hpp"

#include <cstddef>
#include <cstring>
#include <vector>

#include "VectorLanes.hpp"

namespace AIBenchmarkKit {

namespace {

/// R rows by two vectors of columns, the whole of k: the tile stays in registers
/// and each step reads two vectors of b's row and one value of each row of a.
template <int L, int R>
[[gnu::always_inline]] inline void tile(int k, const float* a, int lda, const float* b, int ldb, float* c,
                                        int ldc) {
    FloatLanes<L> left[R], right[R];
    for (int r = 0; r < R; ++r) left[r] = right[r] = FloatLanes<L>{};
    for (int p = 0; p < k; ++p) {
        const float* row = b + static_cast<std::size_t>(p) * ldb;
        const FloatLanes<L> b0 = loadLanes<L>(row), b1 = loadLanes<L>(row + L);
        for (int r = 0; r < R; ++r) {
            const float x = a[static_cast<std::size_t>(r) * lda + p];
            left[r] += x * b0;
            right[r] += x * b1;
        }
    }
    for (int r = 0; r < R; ++r) {
        storeLanes<L>(c + static_cast<std::size_t>(r) * ldc, left[r]);
        storeLanes<L>(c + static_cast<std::size_t>(r) * ldc + L, right[r]);
    }
}

constexpr int tileRows = 6;

/// Rows [0, m) of one block of 2L columns, `b` and `c` already at the block.
template <int L>
[[gnu::always_inline]] inline void columnBlock(int m, int k, const float* a, int lda, const float* b, int ldb,
                                               float* c, int ldc) {
    int i = 0;
    for (; i + tileRows <= m; i += tileRows)
        tile<L, tileRows>(k, a + static_cast<std::size_t>(i) * lda, lda, b, ldb,
                          c + static_cast<std::size_t>(i) * ldc, ldc);
    for (; i < m; ++i)
        tile<L, 1>(k, a + static_cast<std::size_t>(i) * lda, lda, b, ldb,
                   c + static_cast<std::size_t>(i) * ldc, ldc);
}

template <int L>
[[gnu::always_inline]] inline void multiply(int m, int n, int k, const float* a, int lda, const float* b,
                                            int ldb, float* c, int ldc) {
    constexpr int width = 2 * L;
    int j = 0;
    for (; j + width <= n; j += width) columnBlock<L>(m, k, a, lda, b + j, ldb, c + j, ldc);
    if (j == n) return;
    // The last columns, fewer than a block: through a copy padded with zeros, on the
    // same tiles, so that they are summed exactly as the others. Per thread: the
    // team's threads run products side by side.
    const int rest = n - j;
    thread_local std::vector<float> padded, out;
    padded.assign(static_cast<std::size_t>(k) * width, 0.0f);
    for (int p = 0; p < k; ++p)
        std::memcpy(padded.data() + static_cast<std::size_t>(p) * width,
                    b + static_cast<std::size_t>(p) * ldb + j, rest * sizeof(float));
    out.resize(static_cast<std::size_t>(m) * width);
    columnBlock<L>(m, k, a, lda, padded.data(), width, out.data(), width);
    for (int i = 0; i < m; ++i)
        std::memcpy(c + static_cast<std::size_t>(i) * ldc + j,
                    out.data() + static_cast<std::size_t>(i) * width, rest * sizeof(float));
}

[[gnu::target("arch=x86-64-v4")]] void multiply16(int m, int n, int k, const float* a, int lda,
                                                  const float* b, int ldb, float* c, int ldc) {
    multiply<16>(m, n, k, a, lda, b, ldb, c, ldc);
}
[[gnu::target("arch=x86-64-v3")]] void multiply8(int m, int n, int k, const float* a, int lda, const float* b,
                                                 int ldb, float* c, int ldc) {
    multiply<8>(m, n, k, a, lda, b, ldb, c, ldc);
}
void multiply4(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c, int ldc) {
    multiply<4>(m, n, k, a, lda, b, ldb, c, ldc);
}

using Copy = void (*)(int, int, int, const float*, int, const float*, int, float*, int);
struct LaneCopy {
    int lanes;
    Copy copy;
};

/// The copies this processor can run, widest first, found once. Every product runs on
/// the first, so that the bits do not depend on which thread or range computed them.
const std::vector<LaneCopy>& copies() {
    static const std::vector<LaneCopy> out = [] {
        __builtin_cpu_init();
        std::vector<LaneCopy> found;
        if (__builtin_cpu_supports("x86-64-v4")) found.push_back({16, multiply16});
        if (__builtin_cpu_supports("x86-64-v3")) found.push_back({8, multiply8});
        found.push_back({4, multiply4});
        return found;
    }();
    return out;
}

void run(Copy copy, int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c,
         int ldc) {
    if (m <= 0 || n <= 0) return;
    if (k <= 0) {
        for (int i = 0; i < m; ++i) std::memset(c + static_cast<std::size_t>(i) * ldc, 0, n * sizeof(float));
        return;
    }
    copy(m, n, k, a, lda, b, ldb, c, ldc);
}

}  // namespace

void multiplyRowMajor(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c,
                      int ldc) {
    run(copies().front().copy, m, n, k, a, lda, b, ldb, c, ldc);
}

std::vector<int> rowMajorProductLaneWidths() {
    std::vector<int> widths;
    for (const auto& c : copies()) widths.push_back(c.lanes);
    return widths;
}

void multiplyRowMajorOnLanes(int lanes, int m, int n, int k, const float* a, int lda, const float* b, int ldb,
                             float* c, int ldc) {
    for (const auto& copy : copies())
        if (copy.lanes == lanes) return run(copy.copy, m, n, k, a, lda, b, ldb, c, ldc);
    run(copies().back().copy, m, n, k, a, lda, b, ldb, c, ldc);
}

}  // namespace AIBenchmarkKit
