/*
 * Checks a type that holds either a value or the text saying why there is none, along with the
 * reasons that supply that text. Reasons compare by kind and detail, while readings without a
 * value compare by text alone. Further tests carry readings through map, zip and JSON, where a
 * missing value must keep its reason. The last test covers fractions and labels computed from
 * plain snapshot structs.
 */
#include <gtest/gtest.h>

#include "MonitorKit/Reading.hpp"
#include "MonitorKit/SystemSnapshot.hpp"

using namespace MonitorKit;
using Reason = ReadingUnavailableReason;

TEST(ReadingUnavailableReasonTest, TextsAndEquality) {
    const std::pair<Reason, std::string> table[] = {
        {Reason::notSampledYet(), "not sampled yet"},
        {Reason::unsupportedPlatform(), "not available on this platform"},
        {Reason::sandboxed(), "blocked by the App Sandbox"},
        {Reason::sourceUnavailable(), "the source could not be opened"},
        {Reason::notExposedByThisMachine(), "not reported by this machine"},
        {Reason::disabled(), "turned off in settings"},
        {Reason::other("smc closed"), "smc closed"},
    };
    for (const auto& [reason, text] : table) {
        EXPECT_EQ(reason.text(), text);
        // Only the free-form kind carries a detail; the fixed kinds must leave it empty although
        // they have a text.
        EXPECT_EQ(reason.detail().has_value(), reason.kind() == Reason::Kind::other) << text;
    }
    EXPECT_EQ(Reason::other("x"), Reason::other("x"));
    EXPECT_NE(Reason::other("x"), Reason::other("y"));
    // Both sides give the same text, so this inequality shows that the kind takes part in
    // comparing reasons.
    EXPECT_NE(Reason::other("turned off in settings"), Reason::disabled());
    // Every reason of the table differs from every other.
    for (std::size_t i = 0; i < std::size(table); ++i) {
        // Starting at i + 1 compares each pair once and never an entry with itself; seven entries
        // make 21 pairs.
        for (std::size_t j = i + 1; j < std::size(table); ++j)
            EXPECT_NE(table[i].first, table[j].first) << table[i].second << " / " << table[j].second;
    }
}

TEST(ReadingTest, ConstructionAndEquality) {
    auto fromDisabled = Reading<int>(std::nullopt, Reason::disabled());
    EXPECT_EQ(fromDisabled, Reading<int>::unavailable(Reason::disabled()));
    EXPECT_EQ(fromDisabled.reason(), "turned off in settings");
    EXPECT_FALSE(fromDisabled.isAvailable());
    EXPECT_FALSE(fromDisabled.value());

    // Only the text is kept, so an `other` with a fixed case's text gives an equal reading.
    EXPECT_EQ(Reading<int>::unavailable(Reason::other("turned off in settings")), fromDisabled);

    // When a value is present, the reason passed beside it is dropped, which is why this equals a
    // plain Reading of 3 below.
    Reading<int> three(std::optional<int>(3), "unused");
    EXPECT_TRUE(three.isAvailable());
    EXPECT_EQ(three.value(), 3);
    EXPECT_FALSE(three.reason());
    EXPECT_EQ(three, Reading<int>(3));
    EXPECT_NE(three, Reading<int>(4));
    EXPECT_NE(three, Reading<int>::unavailable("3"));
}

TEST(ReadingTest, MapAndZipCallClosuresOnlyForValues) {
    // One counter serves every closure here. It reaches 1 after the first map, stays there for the
    // missing reading, and reaches 2 with the only zip that has both values.
    int calls = 0;
    auto doubled = Reading<int>(21).map([&](int v) {
        ++calls;
        return std::to_string(v * 2);
    });
    EXPECT_EQ(doubled, Reading<std::string>("42"));
    auto missing = Reading<int>::unavailable("gone").map([&](int v) {
        ++calls;
        return v;
    });
    EXPECT_EQ(missing.reason(), "gone");
    EXPECT_EQ(calls, 1);

    auto add = [&](int a, double b) {
        ++calls;
        return a + b;
    };
    EXPECT_EQ(Reading<int>(1).zip(Reading<double>(0.5), add), Reading<double>(1.5));
    // With both sides missing, the left reason wins; the right one shows only when the left side
    // has a value.
    EXPECT_EQ(Reading<int>::unavailable("first").zip(Reading<double>::unavailable("second"), add).reason(),
              "first");
    EXPECT_EQ(Reading<int>(1).zip(Reading<double>::unavailable("second"), add).reason(), "second");
    EXPECT_EQ(calls, 2);
}

TEST(ReadingTest, CodedForm) {
    EXPECT_EQ(nlohmann::json(Reading<int>(3)).dump(), R"({"value":3})");
    EXPECT_EQ(nlohmann::json(Reading<int>::unavailable("nope")).dump(), R"({"reason":"nope"})");

    struct Case {
        const char* json;
        // An empty optional means that decoding must fail. It differs from a reading without a
        // value, which is a successful result.
        std::optional<Reading<int>> expected;
    };
    const Case cases[] = {
        {R"({"value":3,"reason":"ignored"})", Reading<int>(3)},
        {R"({"value":null,"reason":"why"})", Reading<int>::unavailable("why")},
        {R"({"reason":"why","extra":1})", Reading<int>::unavailable("why")},
        {R"({})", std::nullopt},
        {R"({"value":"three","reason":"why"})", std::nullopt},  // a wrong type is an error, not a fallback
        {R"({"reason":7})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = decodeReading<int>(nlohmann::json::parse(c.json));
        EXPECT_EQ(decoded.reading, c.expected) << c.json;
        // The error text is empty exactly when a reading came back, so callers can test either
        // one.
        EXPECT_EQ(decoded.error.empty(), c.expected.has_value()) << c.json;
    }
    EXPECT_NE(decodeReading<int>(nlohmann::json::parse("{}")).error.find("reason"), std::string::npos);
}

TEST(SnapshotTypesTest, FractionsAndLabels) {
    MemorySnapshot empty;
    // An exact comparison with 0.0 fails on NaN, so a default snapshot must not yield the result
    // of zero divided by zero.
    EXPECT_EQ(empty.usedFraction(), 0.0);
    EXPECT_EQ(empty.freeFraction(), 0.0);
    // The expected fractions follow from a total of 1000: 500 / 1000 is 0.5 used and 250 / 1000 is
    // 0.25 free.
    MemorySnapshot half{1000, 250, 0, 0, 0, 0, 500};
    EXPECT_DOUBLE_EQ(half.usedFraction(), 0.5);
    EXPECT_DOUBLE_EQ(half.freeFraction(), 0.25);

    for (auto family : {InterfaceFamily::wifi, InterfaceFamily::wired, InterfaceFamily::other}) {
        EXPECT_EQ((NetworkSnapshot{{}, PathStatus::satisfied(family)}.pathStatusLabel()), "Online");
    }
    EXPECT_EQ((NetworkSnapshot{{}, PathStatus::unsatisfied()}.pathStatusLabel()), "Offline");
    EXPECT_EQ((NetworkSnapshot{{}, PathStatus::requiresConnection()}.pathStatusLabel()), "Waiting");
    EXPECT_EQ((NetworkSnapshot{{}, PathStatus::unknown()}.pathStatusLabel()), "—");
    EXPECT_EQ(NetworkSnapshot{}.pathStatus, PathStatus::unknown());
    // Both would be labelled Online, yet the interface family still keeps the two statuses apart.
    EXPECT_NE(PathStatus::satisfied(InterfaceFamily::wifi), PathStatus::satisfied(InterfaceFamily::wired));
}
