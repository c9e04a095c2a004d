/*
 * Checks how rates and latencies are turned into text, which test states compare equal or count as
 * running, and how server details decode from JSON. The formatter tables sit in one helper that
 * runs under the starting locale and again under a German one, so both runs must give identical
 * strings.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "NetworkTestKit/SpeedtestResult.hpp"
#include "NetworkTestKit/SpeedtestState.hpp"

using namespace NetworkTestKit;

namespace {

void expectFormatterTables() {
    // The decimals are chosen before rounding: 99'960'000 is 99.96, still below 100, so it keeps
    // one decimal and prints as 100.0, while 100'000'000 prints with none.
    const std::pair<double, const char*> rates[] = {
        {123'456'789, "123 Mbps"},     {100'000'000, "100 Mbps"},  {99'960'000, "100.0 Mbps"},
        {12'345'678, "12.3 Mbps"},     {1'234'567, "1.23 Mbps"},   {0, "0.00 Mbps"},
        {9'999'999, "10.00 Mbps"},     {-2'500'000, "-2.50 Mbps"}, {1.5e12, "1500000 Mbps"},
        {std::nan(""), "nan Mbps"},
    };
    for (const auto& [bps, text] : rates) EXPECT_EQ(SpeedtestResult::formatBps(bps), text) << bps;
    // Negative latencies, even -0.001, show as a dash, while zero is a real reading.
    const std::pair<double, const char*> latencies[] = {
        {-1, "\u2014"}, {-0.001, "\u2014"}, {0, "0.0 ms"}, {9.96, "10.0 ms"}, {10, "10 ms"},
        {23.6, "24 ms"}, {9.94, "9.9 ms"}, {std::nan(""), "nan ms"},
    };
    for (const auto& [ms, text] : latencies) EXPECT_EQ(SpeedtestResult::formatLatencyMs(ms), text) << ms;
}

}  // namespace

TEST(SpeedtestFormat, Tables) { expectFormatterTables(); }

TEST(SpeedtestFormat, KeepTheDecimalPointUnderAGermanLocale) {
    // Copied into a string because a later setlocale call may overwrite the text it returned. The
    // locale is process-wide, so it is put back at the end for the tests that follow.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/deps)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");  // the locale is really in force
    expectFormatterTables();
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(SpeedtestState, EqualityAndRunning) {
    using S = SpeedtestState;
    EXPECT_EQ(S::downloading(0.5, 10), S::downloading(0.5, 10));
    EXPECT_NE(S::downloading(0.5, 10), S::uploading(0.5, 10));
    EXPECT_NE(S::downloading(0.5, 10), S::downloading(0.5, 11));
    // NaN differs from itself, so even two states built alike are unequal.
    EXPECT_NE(S::downloading(std::nan(""), 10), S::downloading(std::nan(""), 10));
    EXPECT_NE(S::failed("a"), S::failed("b"));
    EXPECT_EQ(S::idle(), S());
    const SpeedtestResult result(12, 3e6, std::nullopt, std::nullopt, "X", {});
    SpeedtestResult other = result;
    other.uploadBps = 0.0;  // a measured zero is not "no upload"
    EXPECT_NE(S::completed(result), S::completed(other));

    const std::pair<S, bool> running[] = {{S::idle(), false},           {S::measuringLatency(), true},
                                          {S::downloading(0, 0), true}, {S::uploading(1, 5), true},
                                          {S::completed(result), false}, {S::failed("x"), false}};
    for (const auto& [state, expected] : running) EXPECT_EQ(state.isRunning(), expected) << state.value().index();
}

TEST(ServerInfo, DisplayAndStrictDecoding) {
    const ServerInfo info{"???", "Unknown", "??", "Cloudflare"};
    // The backslashes keep the question marks and the bracket from being read as a trigraph.
    EXPECT_EQ(info.displayString(), "Cloudflare Unknown (?\?\?)");
    EXPECT_EQ(ServerInfo::fromJson(info.toJson()), info);
    EXPECT_FALSE(ServerInfo::fromJson(nlohmann::json{{"colo", "A"}, {"city", "B"}, {"country", "C"}}));
    EXPECT_FALSE(ServerInfo::fromJson(
        nlohmann::json{{"colo", "A"}, {"city", "B"}, {"country", "C"}, {"asOrganization", 5}}));
}
