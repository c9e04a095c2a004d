/*
 * Checks the short texts shown for system readings, the names and symbols behind them, and the
 * rule that holds a text's width steady. Formatting is driven by a table of inputs and exact
 * strings, then repeated under a locale with a decimal comma to show that the output does not
 * follow it. A set of readings with a different value in each field then shows which field a
 * readout takes. The width tests pass in their own time points, so a delay of 60 s is checked
 * without waiting.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>

#include "CommandKit/CommandRunner.hpp"
#include "ProcFixture.hpp"
#include "MonitorKit/MenuBarFormat.hpp"
#include "MonitorKit/StableWidth.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {
// Neither value can be shown as a figure, so the formatters must answer "--" for them, as for an
// absent reading.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(MenuBarReadoutTest, RawValuesAndSymbolsRoundTrip) {
    const std::vector<std::pair<const char*, const char*>> expected{
        {"cpu", "cpu"},
        {"memory", "memorychip"},
        {"gpu", "display"},
        {"ane", "brain.head.profile"},
        {"download", "arrow.down"},
        {"upload", "arrow.up"},
        {"power", "bolt.fill"},
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists by the length of
    // one. Their order is compared too, so reordering the readouts fails here.
    ASSERT_EQ(allMenuBarReadouts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allMenuBarReadouts[i]), expected[i].first);
        EXPECT_EQ(symbolName(allMenuBarReadouts[i]), expected[i].second);
        EXPECT_EQ(menuBarReadoutFromRawValue(expected[i].first), allMenuBarReadouts[i]);
    }
    // The lookup is exact: an empty name, another case, a trailing space and an unknown name each
    // give no readout.
    for (const char* bad : {"", "CPU", "cpu ", "network"})
        EXPECT_FALSE(menuBarReadoutFromRawValue(bad)) << bad;
}

TEST(MenuBarFormatTest, FormatsTable) {
    struct Case {
        // A plain function pointer lets one table drive all three formatters. The optional input
        // makes an absent reading just another row.
        std::string (*format)(std::optional<double>);
        std::optional<double> input;
        const char* expected;
    };
    // Percent takes a fraction and clamps it, so 1.3 gives 100% and -0.2 gives 0%, while a
    // negative rate or wattage gives "--". Rates step by 1000, and the unit is chosen before
    // rounding: 994.6 stays in bytes and prints 995B/s, but 995 already prints 1.0K/s, just as
    // 999'000 prints 1.0M/s. G is the largest unit, hence 2000G/s. K, M and watts keep one decimal
    // below ten and none from ten on.
    const std::vector<Case> cases{
        {MenuBarFormat::percent, std::nullopt, "--"},
        {MenuBarFormat::percent, 0.004, "0%"},
        {MenuBarFormat::percent, 0.005, "1%"},
        {MenuBarFormat::percent, 0.5, "50%"},
        {MenuBarFormat::percent, 0.999, "100%"},
        {MenuBarFormat::percent, 1.3, "100%"},
        {MenuBarFormat::percent, -0.2, "0%"},
        {MenuBarFormat::percent, kInf, "--"},
        {MenuBarFormat::percent, kNaN, "--"},
        {MenuBarFormat::rate, 0, "0B/s"},
        {MenuBarFormat::rate, 512, "512B/s"},
        {MenuBarFormat::rate, 994.4, "994B/s"},
        {MenuBarFormat::rate, 994.6, "995B/s"},
        {MenuBarFormat::rate, 995, "1.0K/s"},
        {MenuBarFormat::rate, 1500, "1.5K/s"},
        {MenuBarFormat::rate, 9'900, "9.9K/s"},
        {MenuBarFormat::rate, 10'000, "10K/s"},
        {MenuBarFormat::rate, 20'000, "20K/s"},
        {MenuBarFormat::rate, 999'000, "1.0M/s"},
        {MenuBarFormat::rate, 3'500'000, "3.5M/s"},
        {MenuBarFormat::rate, 2'000'000'000'000, "2000G/s"},
        {MenuBarFormat::rate, -1, "--"},
        {MenuBarFormat::rate, kInf, "--"},
        {MenuBarFormat::rate, std::nullopt, "--"},
        {MenuBarFormat::watts, 0, "0.0W"},
        {MenuBarFormat::watts, 3.4, "3.4W"},
        {MenuBarFormat::watts, 9.94, "9.9W"},
        {MenuBarFormat::watts, 10, "10W"},
        {MenuBarFormat::watts, 15.6, "16W"},
        {MenuBarFormat::watts, -0.1, "--"},
        {MenuBarFormat::watts, kNaN, "--"},
        {MenuBarFormat::watts, std::nullopt, "--"},
    };
    for (const auto& c : cases) {
        // The rows have no names, so the input is printed to tell which one failed.
        EXPECT_EQ(c.format(c.input), c.expected) << (c.input ? std::to_string(*c.input) : "absent");
    }
}

// A locale with a decimal comma, compiled into a temporary folder when the
// machine has none installed.
TEST(MenuBarFormatTest, IgnoresTheProcessLocale) {
    // A null locale only queries the current one. The copy is needed because a later setlocale
    // call may overwrite the returned text.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    TestSupport::ProcFixture folder;  // only for its temporary folder
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const auto made = CommandKit::CommandRunner::run(
            "/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", (folder.root() / "de_DE.UTF-8").string()},
            60, 1'048'576, std::nullopt, 0.5);
        ::setenv("LOCPATH", folder.root().c_str(), 1);
        // The C library looks in LOCPATH while it loads a locale, so the variable is needed for
        // this call alone and is removed right after it.
        const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        ::unsetenv("LOCPATH");
        // A failed setlocale leaves the locale as it was, so there is nothing to restore before
        // skipping.
        if (!switched) GTEST_SKIP() << "no locale with a decimal comma: " << made.combinedOutput();
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale is really in effect
    EXPECT_EQ(MenuBarFormat::rate(1500), "1.5K/s");
    EXPECT_EQ(MenuBarFormat::watts(3.4), "3.4W");
    // The locale belongs to the whole process and would leak into later tests. The checks above do
    // not end the test when they fail, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(MenuBarFormatTest, TextTakesTheReadoutsOwnField) {
    // Each field has its own value, so a readout that took its neighbour's field would print a
    // different text. The absent download next to a present upload does the same for the two
    // rates.
    const MenuBarReadings readings{0.25, 0.5, 0.75, 1.0, std::nullopt, 2'048, 12.3};
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::cpu, readings), "25%");
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::memory, readings), "50%");
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::gpu, readings), "75%");
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::ane, readings), "100%");
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::download, readings), "--");
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::upload, readings), "2.0K/s");
    EXPECT_EQ(MenuBarFormat::text(MenuBarReadout::power, readings), "12W");
    EXPECT_NE(readings, MenuBarReadings{});
    EXPECT_EQ(readings, (MenuBarReadings{0.25, 0.5, 0.75, 1.0, std::nullopt, 2'048, 12.3}));
    // Equality looks at every field: a change of any one of them is a change.
    void (*const changes[])(MenuBarReadings&) = {
        [](MenuBarReadings& r) { r.cpu = 0.3; },
        [](MenuBarReadings& r) { r.memory.reset(); },
        [](MenuBarReadings& r) { r.gpu = 0.7; },
        [](MenuBarReadings& r) { r.ane = 0.0; },
        [](MenuBarReadings& r) { r.downloadBytesPerSecond = 0.0; },
        [](MenuBarReadings& r) { r.uploadBytesPerSecond = 2'049; },
        [](MenuBarReadings& r) { r.watts = 12.4; },
    };
    // Each change is made to a fresh copy, so exactly one field differs. The upload step from
    // 2'048 to 2'049 would print the same 2.0K/s, which shows that values are compared, not texts.
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        MenuBarReadings changed = readings;
        changes[i](changed);
        EXPECT_NE(changed, readings) << "field " << i;
    }
}

TEST(StableWidthTest, ShrinksOnlyAfterTheDelay) {
    const StableWidth::Clock::time_point t0{};
    StableWidth width(60s);
    EXPECT_EQ(width.update(4, t0), 4);  // a fresh width takes the first length
    EXPECT_EQ(width.update(2, t0 + 1s), 4);
    // This update does not restart the wait begun at 1 s. At 61 s exactly 60 s have passed, which
    // is enough, and the width drops to the length given then.
    EXPECT_EQ(width.update(3, t0 + 30s), 4);
    EXPECT_EQ(width.update(2, t0 + 61s), 2);  // delay counts from the first narrower update
    EXPECT_EQ(width.width(), 2);

    StableWidth reset(60s);
    reset.update(5, t0);
    EXPECT_EQ(reset.update(3, t0), 5);
    EXPECT_EQ(reset.update(5, t0 + 10s), 5);  // full width clears the pending shrink
    EXPECT_EQ(reset.update(3, t0 + 20s), 5);
    // Without the full-width update at 10 s, the wait begun at t0 would be over by now and the
    // answer would be 3.
    EXPECT_EQ(reset.update(3, t0 + 61s), 5);  // a new wait started at t0 + 20 s
    EXPECT_EQ(reset.update(3, t0 + 80s), 3);
    EXPECT_EQ(reset.update(9, t0 + 81s), 9);  // wider widens at once
}

TEST(StableWidthTest, PadsWithFigureSpacesByGraphemes) {
    StableWidth width(60s);
    width.update(4, {});
    EXPECT_EQ(width.padded("5%"), "\u2007\u20075%");
    // A text longer than the held width comes back whole, neither padded nor cut.
    EXPECT_EQ(width.padded("12.5W"), "12.5W");
    EXPECT_EQ(width.padded("4321"), "4321");
    // "é" as e + combining acute, and a flag, are one character each.
    EXPECT_EQ(StableWidth::characterCount("e\u0301"), 1);
    EXPECT_EQ(StableWidth::characterCount("\U0001F1E9\U0001F1EA"), 1);
    EXPECT_EQ(width.padded("e\u0301%"), "\u2007\u2007e\u0301%");
    EXPECT_EQ(StableWidth::characterCount(""), 0);
    // A byte that is not valid UTF-8 counts as one character, giving three here. The literal is
    // split because b is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(StableWidth::characterCount("a\xff"
                                          "b"),
              3);
    // Before the first update there is no width to fill, so the text is returned unchanged.
    EXPECT_EQ(StableWidth(60s).padded("--"), "--");
}
