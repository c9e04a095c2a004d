/*
 * Checks the rolling sample history, its CSV export and the intervals of the sampling profiles.
 * The buffer tests build samples from second offsets and turn the kept ones back into offsets, so
 * expectations read as plain numbers. The CSV tests share goldenSamples() and one golden file,
 * compared directly, under a German locale and after writing to disk. A change to those samples
 * therefore needs a matching change to the fixture.
 */
#include <gtest/gtest.h>

#include <Platform/AtomicFile.hpp>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include "HealthKit/HistoryBuffer.hpp"
#include "HealthKit/HistoryCSV.hpp"
#include "HealthKit/SamplingProfile.hpp"
#include "HealthTestSupport.hpp"

namespace {

using namespace HealthKit;
using HealthTest::at;
using HealthTest::wallMillis;

HistorySample sampleAt(double seconds) {
    HistorySample s;
    s.time = at(seconds).wall;
    return s;
}

// Reverses sampleAt(). The whole and half seconds used here survive the round trip exactly, so the
// tests can compare doubles for equality.
std::vector<double> offsets(const HistoryBuffer& buffer) {
    std::vector<double> out;
    for (const auto& s : buffer.samples())
        out.push_back(std::chrono::duration<double>(s.time - at(0).wall).count());
    return out;
}

// 701 samples go in. With the newest at 700 and a limit of 600 s, those from 100 to 700 remain,
// which makes 601.
TEST(HistoryBuffer, KeepsTheLastTenMinutesMeasuredFromTheNewestSample) {
    HistoryBuffer buffer;
    for (int t = 0; t <= 700; ++t) buffer.append(sampleAt(t));
    EXPECT_EQ(buffer.count(), 601);
    EXPECT_EQ(offsets(buffer).front(), 100) << "a sample exactly maxAge old is kept";
    EXPECT_EQ(offsets(buffer).back(), 700);
}

TEST(HistoryBuffer, TrimsByCountAndSurvivesAClockSetBack) {
    struct Case {
        const char* name;
        int maxCount;
        double maxAge;
        std::vector<double> times;
        std::vector<double> kept;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A step back of more than 1 s discards the history, so 9.5 after 11 stands alone, while a
    // smaller step leaves times slightly out of order. With the age limit at 0, only samples as
    // old as the newest stay: 3 goes when 4 arrives, and the second 4 joins the first.
    const Case cases[] = {
        {"count limit keeps the newest", 3, 600, {0, 1, 2, 3, 4}, {2, 3, 4}},
        {"1.5 s back empties the buffer", 10, 600, {10, 11, 9.5}, {9.5}},
        {"0.5 s back is appended", 10, 600, {10, 11, 10.5}, {10, 11, 10.5}},
        {"exactly 1 s back is appended", 10, 600, {10, 11, 10}, {10, 11, 10}},
        {"limits raised to their minimum", 0, -5, {0, 0, 1}, {1}},
        {"NaN age counts as 0 and keeps equal times", 10, nan, {3, 4, 4}, {4, 4}},
    };
    for (const Case& c : cases) {
        HistoryBuffer buffer(c.maxCount, c.maxAge);
        for (double t : c.times) buffer.append(sampleAt(t));
        EXPECT_EQ(offsets(buffer), c.kept) << c.name;
    }
    HistoryBuffer clamped(0, -5);
    EXPECT_EQ(clamped.maxCount(), 1);
    EXPECT_EQ(clamped.maxAge(), 0);
}

std::vector<HistorySample> goldenSamples() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<HistorySample> s(5);
    // The 89 milliseconds need a leading zero in a three-digit field. All fields but the CPU share
    // stay empty in this row.
    s[0].time = wallMillis(1741064767089);
    s[0].cpuFraction = 0.5;
    // Sub-millisecond parts are cut, never rounded up into the next millisecond.
    s[1] = {wallMillis(1741064768089) + std::chrono::microseconds(999), 0.123456, 0.999999, 71.255, 12.5, 1234.5,
            1235.5};
    // Infinities, NaN and a very large rate, which must not upset the number formatting.
    s[2] = {wallMillis(1741064769000), 0.0, 1.0, inf, nan, -inf, 1e10};
    // One millisecond before the epoch, where cutting towards zero would land in the wrong second.
    s[3] = {wallMillis(-1), -0.001, 0.62345, -5.0, 0.005, 0.5, 2.5};
    // The last millisecond of 29 February 2024, so rounding up would move the row into March.
    s[4] = {wallMillis(1709251199999), 0.33333333, std::nullopt, 100.0, std::nullopt, 999999.4999, std::nullopt};
    return s;
}

// ASSERT macros need a void function, so a missing fixture is reported with EXPECT and replaced by
// empty text.
std::string golden() {
    const auto text = Platform::readFile("fixtures/history-golden.csv");
    EXPECT_TRUE(text) << "fixture missing";
    return text.value_or("");
}

TEST(HistoryCSV, MatchesTheGoldenFileByteForByte) {
    EXPECT_EQ(HistoryCSV::encode(goldenSamples()), golden());
    EXPECT_EQ(HistoryCSV::encode(std::vector<HistorySample>{}),
              "time,cpu_percent,memory_percent,hottest_celsius,system_watts,network_in_bytes_per_s,"
              "network_out_bytes_per_s\n");
}

// The application switches the C library to the user's locale at start; a German
// user must still get points as decimal separators.
TEST(HistoryCSV, IgnoresTheGermanLocale) {
    // A null locale only queries. The result is copied because a later setlocale call may
    // overwrite the returned string.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        FAIL() << "the de_DE.UTF-8 locale is missing; scripts/deps generates it";
    }
    // Shows that the C library now prints a decimal comma, without which the comparison would say
    // nothing about the encoder.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    const std::string german = probe;
    const std::string text = HistoryCSV::encode(goldenSamples());
    // Restored before the assertions, since a fatal one returns early and would leave later tests
    // in the German locale.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(german, "1,50") << "the locale did not take effect, so this test would prove nothing";
    EXPECT_EQ(text, golden());
}

TEST(HistoryCSV, WritesAtomicallyAndReportsFailure) {
    const auto dir = std::filesystem::temp_directory_path() / ("health-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "Zelkor-history.csv";
    const auto list = goldenSamples();
    const std::deque<HistorySample> samples(list.begin(), list.end());
    // The result is an error, so a false value means success.
    EXPECT_FALSE(HistoryCSV::write(samples, file));
    EXPECT_EQ(Platform::readFile(file), golden()) << "UTF-8 without a byte-order mark";

    // Using a regular file as a directory makes the write fail even for root, whom permission bits
    // would not stop. The existing file must stay unchanged.
    const auto error = HistoryCSV::write(samples, file / "below-a-file.csv");
    EXPECT_TRUE(error);
    EXPECT_EQ(Platform::readFile(file), golden());
    std::filesystem::remove_all(dir);
}

TEST(SamplingProfile, IntervalsPerProfile) {
    struct Case {
        SamplingProfile profile;
        const char* raw;
        // Sensors are never read more often than the rest: the diagnostic profile samples at 0.5
        // when visible, but sensors stay at 2.
        double visible, hidden, sensorVisible, sensorHidden;
        bool processes;
    };
    const Case cases[] = {
        {SamplingProfile::powerSaver, "powerSaver", 3, 10, 3, 10, false},
        {SamplingProfile::standard, "standard", 1, 5, 2, 5, false},
        {SamplingProfile::diagnostic, "diagnostic", 0.5, 2, 2, 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.profile), c.raw);
        EXPECT_EQ(samplingProfileFromRawValue(c.raw), c.profile);
        EXPECT_EQ(interval(c.profile, true), c.visible) << c.raw;
        EXPECT_EQ(interval(c.profile, false), c.hidden) << c.raw;
        EXPECT_EQ(sensorInterval(c.profile, true), c.sensorVisible) << c.raw;
        EXPECT_EQ(sensorInterval(c.profile, false), c.sensorHidden) << c.raw;
        EXPECT_EQ(samplesProcesses(c.profile), c.processes) << c.raw;
    }
    // Names are matched with case, and an unknown one gives an empty result rather than a default.
    EXPECT_FALSE(samplingProfileFromRawValue("Standard"));
}

}  // namespace
