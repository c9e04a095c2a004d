/*
 * Checks the exact text that the byte, rate and megabit formatters return, mostly through tables
 * of an input and its expected string. The table loops print the input on a mismatch and use
 * EXPECT, so one bad row does not hide the rows after it. Two tests change state shared by the
 * whole process, the count words and the C locale, and put it back before they end so that later
 * tests still see the usual text.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "BaseKit/ByteFormat.hpp"

namespace {

using namespace BaseKit;

TEST(PlatformByteFormat, SizesInDecimalAndBinarySteps) {
    struct Case {
        std::int64_t bytes;
        ByteUnits units;
        const char* text;
    };
    constexpr auto dec = ByteUnits::decimal;
    constexpr auto bin = ByteUnits::binary;
    // The precision grows with the unit: none for KB, up to one decimal for MB, up to two from GB
    // on, with trailing zeros dropped. Rounding can carry into the next unit: one byte under 1024
    // MB would round to 1024 MB, so "1 GB" is expected.
    const Case cases[] = {
        {0, dec, "0 bytes"},
        {1, dec, "1 byte"},
        {999, dec, "999 bytes"},
        {1000, dec, "1 KB"},
        {1'499, dec, "1 KB"},
        {999'600, dec, "1 MB"},  // 999.6 KB shows no decimals, so it reads as the next unit
        {1'500'000, dec, "1.5 MB"},
        {3'450'000'000, dec, "3.45 GB"},
        {2'000'000'000'000, dec, "2 TB"},
        {-1'500'000, dec, "-1.5 MB"},
        {-1, dec, "-1 byte"},
        {1023, bin, "1023 bytes"},
        {1024, bin, "1 KB"},
        {1536, bin, "2 KB"},
        {1024 * 1024, bin, "1 MB"},
        {1572864, bin, "1.5 MB"},
        {1073741824, bin, "1 GB"},
        {1288490189, bin, "1.2 GB"},
        {25275731968ll, bin, "23.54 GB"},
        {1024ll * 1024 * 1024 - 1, bin, "1 GB"},
        {1099511627776ll * 3, bin, "3 TB"},
        {std::numeric_limits<std::int64_t>::max(), bin, "8 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ByteFormat::size(c.bytes, c.units), c.text) << c.bytes;
}

TEST(PlatformByteFormat, MeasuredFigures) {
    struct Case {
        std::uint64_t bytes;
        ByteUnits units;
        const char* text;
    };
    constexpr auto dec = ByteUnits::decimal;
    constexpr auto bin = ByteUnits::binary;
    // Unlike the sizes above, these keep trailing zeros: two decimals below 10 and one from 10 up,
    // so 2'500'000 reads "2.50 MB" and 50'000'000'000 reads "50.0 GB". Plain byte counts stay
    // whole.
    const Case cases[] = {
        {0, dec, "0 bytes"},
        {1, dec, "1 byte"},
        {10, dec, "10 bytes"},
        {2'500'000, dec, "2.50 MB"},
        {50'000'000'000, dec, "50.0 GB"},
        {200'000'000'000, dec, "200.0 GB"},
        {std::numeric_limits<std::uint64_t>::max(), dec, "9.22 EB"},  // clamped to the signed range
        {1023, bin, "1023 bytes"},
        {16ull << 30, bin, "16.0 GB"},
        {1ull << 30, bin, "1.00 GB"},
        {768ull << 20, bin, "768.0 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ByteFormat::figure(c.bytes, c.units), c.text) << c.bytes;
}

TEST(PlatformByteFormat, CountsInTheWordsSet) {
    // The words are global to the formatter, so the current pair is saved here and restored below;
    // the checks between are non-fatal, so a mismatch cannot skip the restore.
    const ByteFormat::CountWords english = ByteFormat::countWords();
    ByteFormat::setCountWords({"字节", "字节"});
    EXPECT_EQ(ByteFormat::size(0, ByteUnits::decimal), "0 字节");
    EXPECT_EQ(ByteFormat::size(-1, ByteUnits::binary), "-1 字节");
    EXPECT_EQ(ByteFormat::figure(999, ByteUnits::decimal), "999 字节");
    EXPECT_EQ(ByteFormat::size(1500, ByteUnits::decimal), "2 KB") << "units are the same in every language";
    ByteFormat::setCountWords(english);
    EXPECT_EQ(ByteFormat::size(1, ByteUnits::decimal), "1 byte");
}

TEST(PlatformByteFormat, Rates) {
    // Steps are of 1024, and the unit is picked before rounding: 1048575 is just under 1024 KB, so
    // it reads "1024.0 KB/s" rather than "1.0 MB/s". Negative and NaN rates read as zero.
    const std::pair<double, const char*> cases[] = {
        {0, "0 B/s"},          {-5, "0 B/s"},          {512, "512 B/s"},          {1023.4, "1023 B/s"},
        {1024, "1.0 KB/s"},    {1536, "1.5 KB/s"},     {1048575, "1024.0 KB/s"}, {1048576, "1.0 MB/s"},
        {1073741824, "1.00 GB/s"}, {3.5 * 1073741824, "3.50 GB/s"}, {std::nan(""), "0 B/s"},
    };
    for (const auto& [rate, text] : cases) EXPECT_EQ(ByteFormat::rate(rate), text) << rate;

    // The tray's compact readout switches units just before "1000" would show.
    const std::pair<double, const char*> compact[] = {
        {0, "0B/s"},       {994.4, "994B/s"},     {995, "1.0K/s"},       {9'900, "9.9K/s"},
        {10'000, "10K/s"}, {999'000, "1.0M/s"},  {3'500'000, "3.5M/s"}, {2e12, "2000G/s"},
    };
    // These steps are of 1000, with one decimal below 10 and none from there. G is the largest
    // unit used here, so 2e12 reads "2000G/s".
    for (const auto& [rate, text] : compact) EXPECT_EQ(ByteFormat::compactRate(rate), text) << rate;
}

TEST(PlatformByteFormat, MegabitFigures) {
    // The decimals follow the unrounded value: 99.96 is below 100, so it keeps one decimal and
    // reads "100.0", while 100 itself reads "100".
    const std::pair<double, const char*> cases[] = {
        {123.456789, "123"}, {100, "100"}, {99.96, "100.0"}, {12.345678, "12.3"}, {1.234567, "1.23"},
        {0, "0.00"},         {9.999, "10.00"}, {-2.5, "-2.50"}, {1.5e6, "1500000"}, {std::nan(""), "nan"},
    };
    for (const auto& [mbps, text] : cases) EXPECT_EQ(ByteFormat::megabitsFigure(mbps), text) << mbps;
}

// The application calls setlocale(LC_ALL, ""): a German desktop must still read
// "49.4 GB", as the alerts and every other screen do.
TEST(PlatformByteFormat, DecimalPointUnderAGermanLocale) {
    // Passing null only queries the locale. The name is copied because the next setlocale call may
    // overwrite the string returned.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/deps)";
    EXPECT_EQ(ByteFormat::figure(49'400'000'000, ByteUnits::decimal), "49.4 GB");
    EXPECT_EQ(ByteFormat::size(1'500'000, ByteUnits::decimal), "1.5 MB");
    EXPECT_EQ(ByteFormat::rate(1536), "1.5 KB/s");
    EXPECT_EQ(ByteFormat::megabitsFigure(12.345678), "12.3");
    EXPECT_EQ(ByteFormat::compactRate(1500), "1.5K/s");
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
