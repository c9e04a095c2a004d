/*
 * Pins the values that the app and the helper exchange: names and raw values of modes and levels,
 * the JSON form of commands and of the helper state, and the error texts for input that does not
 * decode. Encoding is checked against literal JSON and decoding against tables, and round trips
 * then tie the two together. A change that breaks a literal here also changes what the other side
 * of the connection, or a stored state, has to understand.
 */
#include <gtest/gtest.h>

#include "PrivilegedHelperKit/FanTargetResolver.hpp"
#include "PrivilegedHelperKit/HelperIdentity.hpp"
#include "PrivilegedHelperKit/HelperState.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

using namespace PrivilegedHelperKit;
using nlohmann::json;

TEST(HelperIdentityTest, Constants) {
    EXPECT_EQ(HelperIdentity::machServiceName, "com.ostrival.zelkor.pro.helper");
    EXPECT_EQ(HelperIdentity::appBundleID, "com.ostrival.zelkor.pro");
    EXPECT_EQ(HelperIdentity::teamID, "ZLKR7Q2X9M");
    EXPECT_EQ(HelperIdentity::protocolVersion, 1);
}

TEST(FanModeTest, RawValuesNamesAndForcing) {
    // The order is part of the expectation, not only the members.
    EXPECT_EQ(allFanModes, (std::array<FanMode, 3>{FanMode::auto_, FanMode::cool, FanMode::quiet}));
    EXPECT_EQ(rawValue(FanMode::auto_), "auto");
    EXPECT_EQ(displayName(FanMode::auto_), "Automatic");
    EXPECT_EQ(displayName(FanMode::cool), "Max cooling");
    EXPECT_EQ(displayName(FanMode::quiet), "Quiet");
    // Forcing is what separates a mode that must be undone later from one that leaves the fan to
    // the system.
    EXPECT_FALSE(forcesFan(FanMode::auto_));
    EXPECT_TRUE(forcesFan(FanMode::cool));
    EXPECT_TRUE(forcesFan(FanMode::quiet));
    EXPECT_EQ(fanModeFromRawValue("quiet"), FanMode::quiet);
    // Only the exact raw value is accepted: no other case, no trailing space, and not the longer
    // word "automatic" for "auto".
    for (const char* bad : {"Quiet", "", "AUTO", "cool ", "automatic"}) {
        EXPECT_FALSE(fanModeFromRawValue(bad)) << bad;
    }
}

TEST(BatteryCareLevelTest, RawValuesNamesAndCaps) {
    // The raw value is the charge limit in percent, so "off" is 100 and not 0.
    EXPECT_EQ(rawValue(BatteryCareLevel::off), 100);
    EXPECT_EQ(rawValue(BatteryCareLevel::care80), 80);
    EXPECT_EQ(rawValue(BatteryCareLevel::care90), 90);
    EXPECT_EQ(allBatteryCareLevels.front(), BatteryCareLevel::off);
    EXPECT_EQ(displayName(BatteryCareLevel::off), "Off (charge to 100%)");
    EXPECT_EQ(displayName(BatteryCareLevel::care80), "Hold at 80%");
    EXPECT_EQ(displayName(BatteryCareLevel::care90), "Hold at 90%");
    EXPECT_FALSE(capsCharge(BatteryCareLevel::off));
    EXPECT_TRUE(capsCharge(BatteryCareLevel::care90));
    // Numbers between or beyond the known levels are refused and not rounded: 85 becomes neither
    // 80 nor 90.
    for (std::int64_t bad : {0, 85, 101, -80}) EXPECT_FALSE(batteryCareLevelFromRawValue(bad)) << bad;
    EXPECT_EQ(batteryCareLevelFromRawValue(90), BatteryCareLevel::care90);
}

TEST(FanTargetResolverTest, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { FanMode mode; double min, max; std::optional<double> expected; };
    // Cool aims at the maximum and quiet at the minimum, so a range of 1200 to 6000 gives 6000 and
    // 1200. The automatic mode has no target. Neither has a range that is empty (2000 to 2000),
    // reversed, or has NaN at either end. Comparisons such as less-than are false for NaN, so a
    // check written only as "reject if max <= min" would let it through.
    const Case cases[] = {
        {FanMode::cool, 1200, 6000, 6000},  {FanMode::quiet, 1200, 6000, 1200},
        {FanMode::auto_, 1200, 6000, std::nullopt}, {FanMode::cool, 2000, 2000, std::nullopt},
        {FanMode::quiet, 2000, 2000, std::nullopt}, {FanMode::cool, 6000, 1200, std::nullopt},
        {FanMode::cool, nan, 6000, std::nullopt},   {FanMode::quiet, 1200, nan, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FanTargetResolver::targetRPM(c.mode, c.min, c.max), c.expected)
            << rawValue(c.mode) << " " << c.min << " " << c.max;
    }
}

TEST(PrivilegedCommandTest, AuditLabelsAndReversibility) {
    // The label uses the display name of the mode, not its raw value: "Quiet" and not "quiet".
    EXPECT_EQ(PrivilegedCommand::setFan(1, FanMode::quiet).auditLabel(), "Set fan 1 to Quiet");
    EXPECT_EQ(PrivilegedCommand::setFan(0, FanMode::cool).auditLabel(), "Set fan 0 to Max cooling");
    EXPECT_EQ(PrivilegedCommand::setBatteryCare(BatteryCareLevel::off).auditLabel(),
              "Battery care: Off (charge to 100%)");
    EXPECT_EQ(PrivilegedCommand::runRootTask("purge-memory").auditLabel(), "Run maintenance task 'purge-memory'");
    EXPECT_EQ(PrivilegedCommand::restoreAll().auditLabel(), "Restore all system control");
    // Being reversible depends on the kind of command, not on its value: setting a fan to
    // automatic counts although it forces nothing. A root task and restoreAll do not count.
    EXPECT_TRUE(PrivilegedCommand::setFan(0, FanMode::auto_).isReversibleSetting());
    EXPECT_TRUE(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80).isReversibleSetting());
    EXPECT_FALSE(PrivilegedCommand::runRootTask("x").isReversibleSetting());
    EXPECT_FALSE(PrivilegedCommand::restoreAll().isReversibleSetting());
}

TEST(PrivilegedCommandTest, EncodesTheWireShapes) {
    // Comparing parsed JSON ignores spacing and the order of members, so this fixes names, nesting
    // and types only.
    EXPECT_EQ(PrivilegedCommand::setFan(0, FanMode::cool).toJson(), json::parse(R"({"setFan":{"index":0,"mode":"cool"}})"));
    // The level has no name of its own on the wire and travels under the key "_0".
    EXPECT_EQ(PrivilegedCommand::setBatteryCare(BatteryCareLevel::care80).toJson(),
              json::parse(R"({"setBatteryCare":{"_0":80}})"));
    EXPECT_EQ(PrivilegedCommand::runRootTask("purge-memory").toJson(),
              json::parse(R"({"runRootTask":{"id":"purge-memory"}})"));
    // Compared as text, so here the compact form without spaces is fixed too.
    EXPECT_EQ(PrivilegedCommand::restoreAll().encoded(), R"({"restoreAll":{}})");
}

TEST(PrivilegedCommandTest, DecodeTable) {
    struct Case { const char* text; std::optional<PrivilegedCommand> expected; const char* error; };
    const std::string keys = "Invalid number of keys found, expected one.";
    // A command is an object with exactly one known command name. Names that are not known are not
    // counted: restoreAll next to "other" decodes, while "other" alone gives the same error as an
    // empty object. Unknown members inside a command are ignored as well. Values are strict: "0"
    // and 0.5 are no integers, 18446744073709551615 exceeds 64 signed bits, and a raw 0xFF byte
    // makes the whole text invalid JSON. The optional "fan" member, once present, must be a
    // complete identity.
    const Case cases[] = {
        {R"({"setFan":{"index":0,"mode":"cool"}})", PrivilegedCommand::setFan(0, FanMode::cool), ""},
        {R"({"setFan":{"mode":"quiet","index":3,"extra":true}})", PrivilegedCommand::setFan(3, FanMode::quiet), ""},
        {R"({"setBatteryCare":{"_0":90}})", PrivilegedCommand::setBatteryCare(BatteryCareLevel::care90), ""},
        {R"({"runRootTask":{"id":"no-such-task"}})", PrivilegedCommand::runRootTask("no-such-task"), ""},
        {R"({"restoreAll":{"ignored":1},"other":5})", PrivilegedCommand::restoreAll(), ""},
        {R"({})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"other":{}})", std::nullopt, "Invalid number of keys found, expected one."},
        {R"({"setFan":{"index":0,"mode":"cool"},"restoreAll":{}})", std::nullopt,
         "Invalid number of keys found, expected one."},
        {R"({"setFan":{"index":0}})", std::nullopt, "No value associated with key \"mode\"."},
        {R"({"setFan":{"mode":"cool"}})", std::nullopt, "No value associated with key \"index\"."},
        {R"({"setFan":{"index":"0","mode":"cool"}})", std::nullopt, "Expected an integer for key \"index\"."},
        {R"({"setFan":{"index":0.5,"mode":"cool"}})", std::nullopt, "Expected an integer for key \"index\"."},
        {R"({"setFan":{"index":18446744073709551615,"mode":"cool"}})", std::nullopt,
         "Number for key \"index\" does not fit in a 64-bit integer."},
        {R"({"setFan":{"index":0,"mode":"Cool"}})", std::nullopt, "Cannot initialize FanMode from invalid String value Cool"},
        {R"({"setFan":{"index":1,"mode":"cool","fan":{"device":"devices/platform/nct6775.656","driver":"nct6775","channel":2}}})",
         PrivilegedCommand::setFan(1, FanMode::cool, Platform::SmcFanIdentity{"devices/platform/nct6775.656", "nct6775", 2}), ""},
        {R"({"setFan":{"index":1,"mode":"cool","fan":"nct6775"}})", std::nullopt, "Expected an object for key \"fan\"."},
        {R"({"setFan":{"index":1,"mode":"cool","fan":{"device":"d","driver":"x"}}})", std::nullopt,
         "No value associated with key \"channel\"."},
        {R"({"setFan":{"index":1,"mode":"cool","fan":{"device":"d","driver":"x","channel":-1}}})", std::nullopt,
         "Fan channel out of range."},
        {R"({"setFan":{"index":0,"mode":1}})", std::nullopt, "Expected a string for key \"mode\"."},
        {R"({"setBatteryCare":{"_0":50}})", std::nullopt, "Cannot initialize BatteryCareLevel from invalid Int value 50"},
        {R"({"setBatteryCare":{}})", std::nullopt, "No value associated with key \"_0\"."},
        {R"({"setBatteryCare":80})", std::nullopt, "Expected an object for key \"setBatteryCare\"."},
        {R"({"runRootTask":{"id":7}})", std::nullopt, "Expected a string for key \"id\"."},
        {R"({"restoreAll":[]})", std::nullopt, "Expected an object for key \"restoreAll\"."},
        {R"([{"restoreAll":{}}])", std::nullopt, "Expected a JSON object."},
        {R"("restoreAll")", std::nullopt, "Expected a JSON object."},
        {R"({"restoreAll":{})", std::nullopt, "The given data was not valid JSON."},
        {"{\"runRootTask\":{\"id\":\"\xff\"}}", std::nullopt, "The given data was not valid JSON."},
    };
    for (const Case& c : cases) {
        // The explicit string_view selects decoding from text; the document is parsed as part of
        // the call.
        auto decoded = PrivilegedCommand::decode(std::string_view(c.text));
        if (c.expected) {
            // Stops the test at a row that should decode but does not, since reading the value
            // below would then be undefined.
            ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error;
            EXPECT_EQ(*decoded.value, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(decoded.ok()) << c.text;
            // The text is compared in full, so rewording a message means changing the table as
            // well.
            EXPECT_EQ(decoded.error, c.error) << c.text;
        }
    }
}

TEST(PrivilegedCommandTest, EveryCommandRoundTrips) {
    // The empty task id is here on purpose: decoding checks the shape of a command, not whether
    // the task exists.
    std::vector<PrivilegedCommand> commands{PrivilegedCommand::restoreAll(), PrivilegedCommand::runRootTask("flush-dns"),
                                            PrivilegedCommand::runRootTask("")};
    for (FanMode mode : allFanModes) {
        // Includes a negative index and the largest one. Commands carry both unchanged, while the
        // fan keys of HelperState accept no sign. With three modes and four indexes the loops add
        // 12 commands.
        for (std::int64_t index : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-1}, INT64_MAX}) {
            commands.push_back(PrivilegedCommand::setFan(index, mode));
        }
    }
    for (BatteryCareLevel level : allBatteryCareLevels) commands.push_back(PrivilegedCommand::setBatteryCare(level));
    for (const auto& command : commands) {
        // The encoded text is a temporary that lives only to the end of this statement, so the
        // decoded command must own its strings for the comparison below to be valid.
        auto decoded = PrivilegedCommand::decode(std::string_view(command.encoded()));
        ASSERT_TRUE(decoded.ok()) << command.encoded();
        EXPECT_EQ(*decoded.value, command);
    }
}

TEST(HelperStateTest, JsonShapeAndRoundTrip) {
    // A fresh state still writes both members, because decoding requires both: no fans, and a
    // level of 100 for no cap.
    EXPECT_EQ(HelperState{}.toJson(), json::parse(R"({"fanModes":{},"batteryCare":100})"));
    // The fans are given out of order and include an automatic one. The indexes become text keys,
    // since JSON object keys are strings, and the automatic entry is kept, not dropped.
    HelperState state{{{1, FanMode::quiet}, {0, FanMode::cool}, {12, FanMode::auto_}}, BatteryCareLevel::care80};
    EXPECT_EQ(state.toJson(),
              json::parse(R"({"fanModes":{"0":"cool","1":"quiet","12":"auto"},"batteryCare":80})"));
    auto decoded = HelperState::decode(std::string_view(state.encoded()));
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(*decoded.value, state);
}

TEST(HelperStateTest, ForcedState) {
    EXPECT_FALSE(HelperState{}.hasForcedState());
    // Either a capped charge or a forcing fan mode is enough on its own. An entry for a fan in
    // automatic mode is not, so testing whether fanModes is empty would give a wrong answer for
    // the last case.
    EXPECT_TRUE((HelperState{{}, BatteryCareLevel::care90}.hasForcedState()));
    EXPECT_TRUE((HelperState{{{0, FanMode::cool}}, BatteryCareLevel::off}.hasForcedState()));
    EXPECT_FALSE((HelperState{{{1, FanMode::auto_}}, BatteryCareLevel::off}.hasForcedState()));
}

TEST(HelperStateTest, DecodeFailures) {
    struct Case { const char* text; const char* error; };
    // Fan keys must be plain decimal digits that fit a signed 64-bit integer. 18446744073709551617
    // is 2^64 + 1 and would turn into fan 1 if the parser wrapped around; "1.0", " 1", "-2" and
    // the empty key fail with the same message. Both members are required, and one bad entry fails
    // the whole state.
    const Case cases[] = {
        {R"({"batteryCare":100})", "No value associated with key \"fanModes\"."},
        {R"({"fanModes":{}})", "No value associated with key \"batteryCare\"."},
        {R"({"fanModes":{"x":"cool"},"batteryCare":100})", "Fan index \"x\" is not a decimal integer."},
        {R"({"fanModes":{"1.0":"cool"},"batteryCare":100})", "Fan index \"1.0\" is not a decimal integer."},
        {R"({"fanModes":{"":"cool"},"batteryCare":100})", "Fan index \"\" is not a decimal integer."},
        {R"({"fanModes":{" 1":"cool"},"batteryCare":100})", "Fan index \" 1\" is not a decimal integer."},
        {R"({"fanModes":{"99999999999999999999":"cool"},"batteryCare":100})",
         "Fan index \"99999999999999999999\" is not a decimal integer."},
        {R"({"fanModes":{"18446744073709551617":"cool"},"batteryCare":100})",
         "Fan index \"18446744073709551617\" is not a decimal integer."},
        {R"({"fanModes":{"-2":"quiet"},"batteryCare":90})", "Fan index \"-2\" is not a decimal integer."},
        {R"({"fanModes":{"0":"turbo"},"batteryCare":100})", "Cannot initialize FanMode from invalid String value turbo"},
        {R"({"fanModes":{"0":0},"batteryCare":100})", "Expected a string for fan \"0\"."},
        {R"({"fanModes":[],"batteryCare":100})", "Expected an object for key \"fanModes\"."},
        {R"({"fanModes":{},"batteryCare":85})", "Cannot initialize BatteryCareLevel from invalid Int value 85"},
        {R"({"fanModes":{},"batteryCare":"100"})", "Expected an integer for key \"batteryCare\"."},
    };
    for (const Case& c : cases) {
        auto decoded = HelperState::decode(std::string_view(c.text));
        EXPECT_FALSE(decoded.ok()) << c.text;
        EXPECT_EQ(decoded.error, c.error) << c.text;
    }
}
