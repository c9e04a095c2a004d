#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "RowMajorProduct.hpp"

using namespace AIBenchmarkKit;

namespace {

struct Shape {
    int m, n, k;
    int padA, padB, padC;  // leading dimension beyond the row's width
};

std::vector<float> randomValues(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> out(count);
    for (auto& v : out) v = value(random);
    return out;
}

constexpr float untouched = 12345.0f;

}  // namespace

// Every copy this processor can run, and in each every tile path (full tiles, the rows
// past the last six, the columns past the last block, a product narrower than one
// block) against sums in double precision, with leading dimensions wider than the
// rows; what lies beyond each row of c stays as it was.
TEST(RowMajorProduct, MatchesTheSumsInDoubleAndWritesOnlyItsOwnElements) {
    const Shape shapes[] = {
        {1, 1, 1, 0, 0, 0},  {6, 32, 24, 0, 0, 0},           {7, 33, 24, 3, 5, 7},
        {13, 5, 3, 1, 0, 2}, {96, 196, 24, 0, 12348, 12348}, {12, 128, 768, 0, 0, 0},
        {5, 47, 1, 0, 9, 0}, {40, 64, 320, 2, 0, 1},
    };
    for (const int lanes : rowMajorProductLaneWidths()) {
        for (const Shape& s : shapes) {
            const int lda = s.k + s.padA, ldb = s.n + s.padB, ldc = s.n + s.padC;
            const auto a = randomValues(static_cast<std::size_t>(s.m) * lda, 1);
            const auto b = randomValues(static_cast<std::size_t>(s.k) * ldb, 2);
            std::vector<float> c(static_cast<std::size_t>(s.m) * ldc, untouched);
            multiplyRowMajorOnLanes(lanes, s.m, s.n, s.k, a.data(), lda, b.data(), ldb, c.data(), ldc);
            for (int i = 0; i < s.m; ++i) {
                for (int j = 0; j < s.n; ++j) {
                    double sum = 0, magnitude = 0;
                    for (int p = 0; p < s.k; ++p) {
                        const double term =
                            static_cast<double>(a[i * lda + p]) * b[static_cast<std::size_t>(p) * ldb + j];
                        sum += term;
                        magnitude += std::fabs(term);
                    }
                    ASSERT_NEAR(c[i * ldc + j], sum, 1e-6 * magnitude + 1e-30)
                        << lanes << " lanes, " << s.m << "x" << s.n << "x" << s.k << " at " << i << "," << j;
                }
                for (int j = s.n; j < ldc; ++j)
                    ASSERT_EQ(c[i * ldc + j], untouched)
                        << lanes << " lanes, " << s.m << "x" << s.n << " row " << i;
            }
        }
    }
}

// The team cuts each product into ranges of columns or rows, as many whatever the
// threads: any cut must give the bits of the whole, or a busy machine and a quiet one
// would score different outputs.
TEST(RowMajorProduct, RangesOfColumnsOrRowsGiveTheBitsOfTheWhole) {
    const int m = 29, n = 150, k = 77;
    const auto a = randomValues(static_cast<std::size_t>(m) * k, 3);
    const auto b = randomValues(static_cast<std::size_t>(k) * n, 4);
    const auto widths = rowMajorProductLaneWidths();
    for (const int lanes : widths) {
        std::vector<float> whole(static_cast<std::size_t>(m) * n);
        multiplyRowMajorOnLanes(lanes, m, n, k, a.data(), k, b.data(), n, whole.data(), n);
        if (lanes == widths.front()) {
            std::vector<float> chosen(whole.size());
            multiplyRowMajor(m, n, k, a.data(), k, b.data(), n, chosen.data(), n);
            EXPECT_EQ(0, std::memcmp(chosen.data(), whole.data(), whole.size() * sizeof(float)));
        }

        std::vector<float> byColumns(whole.size(), untouched);
        for (const auto& [first, last] : {std::pair{0, 5}, {5, 37}, {37, 38}, {38, 101}, {101, 150}})
            multiplyRowMajorOnLanes(lanes, m, last - first, k, a.data(), k, b.data() + first, n,
                                    byColumns.data() + first, n);
        EXPECT_EQ(0, std::memcmp(byColumns.data(), whole.data(), whole.size() * sizeof(float))) << lanes;

        std::vector<float> byRows(whole.size(), untouched);
        for (const auto& [first, last] : {std::pair{0, 1}, {1, 8}, {8, 20}, {20, 29}})
            multiplyRowMajorOnLanes(lanes, last - first, n, k, a.data() + first * k, k, b.data(), n,
                                    byRows.data() + first * n, n);
        EXPECT_EQ(0, std::memcmp(byRows.data(), whole.data(), whole.size() * sizeof(float))) << lanes;
    }
}

TEST(RowMajorProduct, AnEmptySumIsZeroAndAnEmptyProductWritesNothing) {
    std::vector<float> c(6, untouched);
    multiplyRowMajor(2, 3, 0, nullptr, 1, nullptr, 3, c.data(), 3);
    EXPECT_EQ(c, std::vector<float>(6, 0.0f));
    std::vector<float> d(6, untouched);
    multiplyRowMajor(0, 3, 4, nullptr, 4, nullptr, 3, d.data(), 3);
    multiplyRowMajor(2, 0, 4, nullptr, 4, nullptr, 3, d.data(), 3);
    EXPECT_EQ(d, std::vector<float>(6, untouched));
}
