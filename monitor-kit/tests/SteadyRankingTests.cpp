/*
 * Exercises a ranking that orders keys by a smoothed level and lets one key pass another only by a
 * margin, so that the order stays steady while values waver. Each update takes the current values,
 * a time and a hold flag, moves the levels, drops keys that have faded out and returns the order.
 * The tests pass the time in themselves, so decay can be compared with exact formulas and nothing
 * waits. Later tests add odd inputs, a long pseudo-random run and a bound on the number of
 * comparisons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "MonitorKit/SteadyRanking.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

using Ranking = SteadyRanking<std::string>;
using Keys = std::vector<std::string>;
// An arbitrary fixed start; the expectations depend only on the differences between times.
const Ranking::TimePoint t0{std::chrono::seconds(1'700'000'000)};

Ranking::TimePoint at(double seconds) {
    // The cast is needed because fractional seconds do not convert implicitly to the clock's whole
    // ticks.
    return t0 +
           std::chrono::duration_cast<Ranking::TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

TEST(SteadyRankingTest, PresetsHoldTheirValues) {
    // In order: fall time in seconds, relative margin, absolute margin and floor. With the memory
    // preset, a key must exceed 25,165,824 + 1.04 × 100,000,000 = 129,165,824 to pass one at
    // 100,000,000.
    EXPECT_EQ(SteadyRankingConfig::cpuShare, (SteadyRankingConfig{4, 0.12, 1, 0.001}));
    EXPECT_EQ(SteadyRankingConfig::memoryBytes, (SteadyRankingConfig{4, 0.04, 25'165'824, 1}));
}

TEST(SteadyRankingTest, OvertakesOnlyByTheMarginAndFadesOutAtTheFloor) {
    Ranking ranking(SteadyRankingConfig::cpuShare);
    EXPECT_EQ(ranking.update({{"A", 10}, {"B", 5}}, at(0), false), (Keys{"A", "B"}));
    // 12 does not exceed 1 + 1.12 × 10 = 12.2.
    EXPECT_EQ(ranking.update({{"A", 10}, {"B", 12}}, at(1), false), (Keys{"A", "B"}));
    EXPECT_EQ(ranking.update({{"A", 10}, {"B", 13}}, at(2), false), (Keys{"B", "A"}));

    // A is missing now, which counts as a value of 0: it keeps its place and fades by e^(-3 × 1 /
    // 4) per second.
    EXPECT_EQ(ranking.update({{"B", 13}}, at(3), false), (Keys{"B", "A"}));
    EXPECT_NEAR(*ranking.level("A"), 10 * std::exp(-0.75), 1e-9);
    for (int t = 4; t <= 14; ++t) ranking.update({{"B", 13}}, at(t), false);
    ASSERT_TRUE(ranking.level("A"));
    EXPECT_NEAR(*ranking.level("A"), 10 * std::exp(-0.75 * 12), 1e-9);  // about 0.0012
    // After 13 seconds without a value, A is at 10 × e^-9.75, about 0.0006, which is under the
    // floor of 0.001, so it leaves.
    ranking.update({{"B", 13}}, at(15), false);
    EXPECT_FALSE(ranking.level("A"));
    EXPECT_EQ(ranking.order(), (Keys{"B"}));
}

TEST(SteadyRankingTest, LevelsRiseAtOnceAndFallWithTheDecay) {
    Ranking ranking(SteadyRankingConfig::cpuShare);
    ranking.update({{"K", 10}}, at(0), false);
    ranking.update({{"K", 2}}, at(1), false);
    // Only the gap to the new value shrinks, not the whole level: 8 × 0.472 is left on top of 2.
    EXPECT_NEAR(*ranking.level("K"), 2 + std::exp(-0.75) * 8, 1e-9);  // about 5.78
    ranking.update({{"K", 10}}, at(2), false);
    // A rise is taken over at once, with no trace of the decayed level.
    EXPECT_DOUBLE_EQ(*ranking.level("K"), 10);
}

TEST(SteadyRankingTest, PassesMoveAKeyUpOnePlacePerPass) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> levels;  // seeded in this order
        Keys expected;
    };
    // In the first case C at 20 clears both B (1 + 1.12 × 5 = 6.6) and A (12.2). In the second, C
    // at 13 would clear A, but B stands between them and asks for 13.88, so nothing moves.
    const std::vector<Case> cases{
        {"climbs over two keys in three passes", {{"A", 10}, {"B", 5}, {"C", 20}}, {"C", "A", "B"}},
        {"margins not cleared", {{"A", 10}, {"B", 11.5}, {"C", 13}}, {"A", "B", "C"}},
        {"a sinking key is compared again", {{"A", 1}, {"B", 10}, {"C", 20}}, {"C", "B", "A"}},
        {"top two swap", {{"A", 10}, {"B", 50}, {"C", 1}}, {"B", "A", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ranking ranking(SteadyRankingConfig::cpuShare);
        // Under hold each key enters behind the others, which seeds the order.
        Ranking::Values values;
        for (const auto& [key, level] : c.levels) {
            values[key] = level;
            ranking.update(values, at(0), true);
        }
        // Same time as the seeding, so no level has decayed and only the order can change.
        EXPECT_EQ(ranking.update(values, at(0), false), c.expected);
    }
}

TEST(SteadyRankingTest, HoldAppendsNewKeysAndFreezesTheOrder) {
    Ranking ranking(SteadyRankingConfig::cpuShare);
    ranking.update({{"A", 10}, {"B", 5}}, at(0), false);
    // X at 50 would clear every margin, yet under hold it may only join at the end.
    EXPECT_EQ(ranking.update({{"A", 10}, {"B", 5}, {"X", 50}}, at(1), true), (Keys{"A", "B", "X"}));
    EXPECT_EQ(ranking.update({{"A", 10}, {"B", 5}, {"X", 50}}, at(2), true), (Keys{"A", "B", "X"}));
    // Vanished keys still leave while held.
    EXPECT_EQ(ranking.update({{"B", 5}, {"X", 50}}, at(100), true), (Keys{"B", "X"}));
    // The first update without hold lets X through: 50 exceeds 1 + 1.12 × 5 = 6.6.
    EXPECT_EQ(ranking.update({{"B", 5}, {"X", 50}}, at(101), false), (Keys{"X", "B"}));
}

TEST(SteadyRankingTest, NewKeysEnterByLevelBehindTheRankedOnes) {
    Ranking ranking(SteadyRankingConfig::cpuShare);
    ranking.update({{"A", 1}}, at(0), true);
    // The three new keys sort by level among themselves, 9, 6, 3, but stay behind A although each
    // is above its 1.
    EXPECT_EQ(ranking.update({{"A", 1}, {"P", 3}, {"Q", 9}, {"R", 6}}, at(1), true),
              (Keys{"A", "Q", "R", "P"}));
}

TEST(SteadyRankingTest, HostileInputsAndTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Ranking ranking(SteadyRankingConfig::cpuShare);
    // Negative, NaN and infinite values are taken as 0; a NaN let into the levels would break
    // every later comparison.
    ranking.update({{"neg", -5}, {"nan", nan}, {"inf", inf}, {"zero", 0}}, at(0), false);
    for (const char* key : {"neg", "nan", "inf", "zero"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(ranking.level(key));  // present keys stay tracked even below the floor
        EXPECT_EQ(*ranking.level(key), 0);
    }

    Ranking repeated(SteadyRankingConfig::cpuShare);
    repeated.update({{"K", 10}}, at(5), false);
    repeated.update({{"K", 0}}, at(5), false);  // same time: no decay
    EXPECT_EQ(*repeated.level("K"), 10);
    // The decay formula applied to -3 seconds would give a factor of e^2.25 and raise the level to
    // about 95, so time running backwards has to count as no time.
    repeated.update({{"K", 0}}, at(2), false);  // earlier time: no decay
    EXPECT_EQ(*repeated.level("K"), 10);
}

TEST(SteadyRankingTest, DegenerateFallTimesNeverProduceNaN) {
    for (double fall : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(fall);
        SteadyRankingConfig config = SteadyRankingConfig::cpuShare;
        // Used as a divisor, 0 or NaN could spoil the level, and a negative fall time would turn
        // decay into growth.
        config.fallTime = fall;
        Ranking ranking(config);
        ranking.update({{"K", 10}, {"L", 1}}, at(0), false);
        ranking.update({{"K", 2}, {"L", 1}}, at(0.01), false);
        ASSERT_TRUE(ranking.level("K"));
        EXPECT_NEAR(*ranking.level("K"), 2, 1e-9);  // e^(-3000 × 0.01) is negligible
    }
}

TEST(SteadyRankingTest, OrderAlwaysHoldsExactlyTheTrackedKeys) {
    Ranking ranking(SteadyRankingConfig::memoryBytes);
    // A fixed seed gives the same run each time, so a failing step can be repeated. Unsigned
    // overflow in the generator wraps by definition.
    unsigned seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int step = 0; step < 200; ++step) {
        Ranking::Values values;
        for (int k = 0; k < 12; ++k) {
            // Leaves a key out about one time in three, so keys keep vanishing, fading and
            // returning.
            if (next() % 3) values[std::to_string(k)] = static_cast<double>(next() % 200'000'000);
        }
        const auto& order = ranking.update(values, at(step * 0.7), next() % 5 == 0);
        std::size_t tracked = 0;
        for (int k = 0; k < 12; ++k) tracked += ranking.level(std::to_string(k)).has_value();
        ASSERT_EQ(order.size(), tracked);
        for (const auto& key : order) ASSERT_TRUE(ranking.level(key)) << key;
        // Equal counts, every listed key tracked and no duplicates together prove that the order
        // and the tracked set are the same.
        ASSERT_EQ(std::set<std::string>(order.begin(), order.end()).size(), order.size());
    }
}

// The cost of one update is counted, not timed: for 20,000 keys, whatever the order
// so far (here the reverse of the levels, so that every key wants to move), it stays
// within a small multiple of n log n comparisons; the head still leads by level and
// moves only by the margins.
TEST(SteadyRankingTest, AnUpdateOfManyKeysCostsAboutNLogNComparisons) {
    const std::size_t n = 20'000;
    Ranking ranking(SteadyRankingConfig::memoryBytes);
    Ranking::Values values;
    values.reserve(n);
    // Adding i makes every level distinct, so the order has no ties.
    for (std::size_t i = 0; i < n; ++i) values["k" + std::to_string(i)] = 1e6 * static_cast<double>(i % 997) + i;
    // Entering under hold, the keys go by level; then every level is turned around.
    ranking.update(values, at(0), true);
    // The largest value is 996,019,939, so every result stays positive and none is clamped to 0.
    for (auto& [key, value] : values) value = 1e9 - value;
    // About 857,000 comparisons for 20,000 keys; comparing every pair would take about 200
    // million.
    const double bound = 3.0 * static_cast<double>(n) * std::log2(static_cast<double>(n));
    // Levels that rise do so at once while the others fall slowly, so the order is checked over
    // several rounds as it settles.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const auto& order = ranking.update(values, at(round), false);
        EXPECT_LE(static_cast<double>(ranking.lastComparisons()), bound);
        ASSERT_EQ(order.size(), n);
        // Nothing drawn is out of place by more than the margin.
        for (std::size_t i = 0; i + 1 < Ranking::steadyHead; ++i)
            EXPECT_FALSE(*ranking.level(order[i + 1]) >
                         25'165'824 + 1.04 * *ranking.level(order[i]))
                << i;
        // And the highest level there is reached the head, wherever it stood.
        std::string highest;
        for (const auto& key : order)
            if (highest.empty() || *ranking.level(key) > *ranking.level(highest)) highest = key;
        const auto place = std::find(order.begin(), order.end(), highest) - order.begin();
        // Not necessarily in first place: the margins may hold the highest key a few places down,
        // so twice the head is allowed.
        EXPECT_LT(static_cast<std::size_t>(place), 2 * Ranking::steadyHead);
    }
    // A steady stream (the same values again) costs no more.
    ranking.update(values, at(4), false);
    EXPECT_LE(static_cast<double>(ranking.lastComparisons()), bound);
}
