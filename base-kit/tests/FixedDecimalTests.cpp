/*
 * Compares fixedDecimal with snprintf over ordinary, tied, huge and infinite values, then checks
 * that it still writes a point under a German locale. The order matters: the comparison relies on
 * snprintf running before the locale is switched, and the old locale is restored at the end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "BaseKit/FixedDecimal.hpp"

namespace {

// Follows whatever locale is current. The longest case, the largest double with two decimals,
// needs 312 characters, so 512 is enough.
std::string printfC(double value, int decimals) {
    std::vector<char> buffer(512);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return buffer.data();
}

// The same digits as printf in the "C" locale (ties on the binary value, huge and tiny
// figures, signs), and a point still once a German locale is set.
TEST(FixedDecimal, WritesWhatPrintfWritesInTheCLocaleWhateverTheLocale) {
    const double inf = std::numeric_limits<double>::infinity();
    // Exact ties go to the even digit: 2.5 gives "2" and 3.5 gives "4". A negative that rounds to
    // zero keeps its sign, so -0.4 gives "-0".
    const std::vector<std::pair<double, int>> cases{
        {0, 0},
        {1.5, 1},
        {2.5, 0},
        {3.5, 0},
        {0.125, 2},
        {0.375, 2},
        {-0.0, 0},
        {-0.4, 0},
        {-1.25, 1},
        {1e-7, 2},
        {99.995, 2},
        {1e21, 2},
        {1e63, 0},
        {1e300, 2},
        {std::numeric_limits<double>::max(), 2},
        {std::numeric_limits<double>::lowest(), 0},
        {inf, 1},
        {-inf, 0},
    };
    for (const auto& [value, decimals] : cases) {
        SCOPED_TRACE(printfC(value, decimals));
        EXPECT_EQ(BaseKit::fixedDecimal(value, decimals), printfC(value, decimals));
    }
    // Checked against a literal because printf may put a sign before NaN.
    EXPECT_EQ(BaseKit::fixedDecimal(std::nan(""), 2), "nan");

    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/deps)";
    // Proves the switch took effect; without it the two checks below could pass under a locale
    // that uses a point anyway.
    EXPECT_EQ(printfC(1.5, 1), "1,5") << "the locale does change printf";
    EXPECT_EQ(BaseKit::fixedDecimal(1.5, 1), "1.5");
    EXPECT_EQ(BaseKit::fixedDecimal(1234567.891, 2), "1234567.89");
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
