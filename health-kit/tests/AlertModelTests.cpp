/*
 * Checks the alert model: how raw numbers and strings become levels and kinds, which defaults an
 * empty AlertSettings answers with, and how settings survive a trip through JSON. The stored form
 * is flat, each array alternating a kind's name with its value, so position gives an element its
 * role. Decoding is all or nothing: one bad element yields no settings rather than a partial set.
 * Encoding refuses the same way when a threshold is not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HealthKit/AlertSettings.hpp"
#include "HealthKit/HealthLevel.hpp"

namespace {

using namespace HealthKit;

TEST(AlertModel, MemoryPressureFromKernelValue) {
    // Values outside the named steps still get a level: 3 stays at warning, while 5 and -1 fall
    // back to normal instead of critical.
    const std::pair<std::int64_t, MemoryPressureLevel> cases[] = {
        {0, MemoryPressureLevel::normal},   {1, MemoryPressureLevel::normal},   {2, MemoryPressureLevel::warning},
        {3, MemoryPressureLevel::warning},  {4, MemoryPressureLevel::critical}, {5, MemoryPressureLevel::normal},
        {-1, MemoryPressureLevel::normal},
    };
    for (const auto& [value, level] : cases) EXPECT_EQ(memoryPressureLevelFromSysctlValue(value), level) << value;
    // The raw-value lookup is strict where the kernel mapping is lenient: 3 maps to warning above
    // but is no raw value here.
    EXPECT_FALSE(memoryPressureLevelFromRawValue(3));
    // Both ends of the range are probed: 3 is still a level, 4 and -1 are not.
    EXPECT_FALSE(healthLevelFromRawValue(4));
    EXPECT_FALSE(healthLevelFromRawValue(-1));
    EXPECT_EQ(healthLevelFromRawValue(3), HealthLevel::critical);
}

TEST(AlertModel, KindsRoundTripAndMatchExactly) {
    for (AlertKind kind : allAlertKinds) EXPECT_EQ(alertKindFromRawValue(rawValue(kind)), kind);
    EXPECT_FALSE(alertKindFromRawValue("CPU"));
    EXPECT_FALSE(alertKindFromRawValue("gpu"));
    EXPECT_FALSE(alertKindFromRawValue(""));
}

TEST(AlertModel, MissingEntriesTakeTheKindsDefaults) {
    AlertSettings settings;
    // processCPU is the one kind that is off until an entry turns it on.
    for (AlertKind kind : allAlertKinds) EXPECT_EQ(settings.isEnabled(kind), kind != AlertKind::processCPU);
    EXPECT_EQ(settings.threshold(AlertKind::swap), 4);
    EXPECT_EQ(settings.threshold(AlertKind::processCPU), 200);
    // An entry overrides its default in either direction, here off to on and then on to off.
    settings.enabled[AlertKind::processCPU] = true;
    settings.enabled[AlertKind::cpu] = false;
    settings.thresholds[AlertKind::temperature] = 85;
    EXPECT_TRUE(settings.isEnabled(AlertKind::processCPU));
    EXPECT_FALSE(settings.isEnabled(AlertKind::cpu));
    EXPECT_EQ(settings.threshold(AlertKind::temperature), 85);
    // Battery was given no entry, so overrides for other kinds must leave its default of 20 alone.
    EXPECT_EQ(settings.threshold(AlertKind::battery), 20);
}

TEST(AlertModel, DecodesTheStoredForm) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<AlertSettings> expected;
    };
    // Serves two cases whose JSON lists the pairs in opposite orders, so the order of entries must
    // not affect equality.
    AlertSettings example;
    example.enabled = {{AlertKind::processCPU, true}, {AlertKind::battery, false}};
    example.thresholds = {{AlertKind::temperature, 85}, {AlertKind::cpu, 95.5}};
    AlertSettings repeated;
    repeated.thresholds = {{AlertKind::cpu, 70}};
    const Case cases[] = {
        {"empty arrays", R"({"enabled":[],"thresholds":[]})", AlertSettings{}},
        {"the documented example",
         R"({"enabled":["processCPU",true,"battery",false],"thresholds":["temperature",85,"cpu",95.5]})", example},
        {"members in any order, unknown members ignored",
         R"({"thresholds":["cpu",95.5,"temperature",85.0],"x":1,"enabled":["battery",false,"processCPU",true]})",
         example},
        {"a repeated kind takes the later value", R"({"enabled":[],"thresholds":["cpu",50,"cpu",70]})", repeated},
        {"odd array", R"({"enabled":["cpu"],"thresholds":[]})", std::nullopt},
        {"unknown kind", R"({"enabled":["gpu",true],"thresholds":[]})", std::nullopt},
        {"kind in the wrong case", R"({"enabled":["Cpu",true],"thresholds":[]})", std::nullopt},
        {"missing thresholds", R"({"enabled":[]})", std::nullopt},
        {"missing enabled", R"({"thresholds":[]})", std::nullopt},
        {"member not an array", R"({"enabled":{},"thresholds":[]})", std::nullopt},
        {"number in enabled", R"({"enabled":["cpu",1],"thresholds":[]})", std::nullopt},
        {"boolean threshold", R"({"enabled":[],"thresholds":["cpu",true]})", std::nullopt},
        {"string threshold", R"({"enabled":[],"thresholds":["cpu","90"]})", std::nullopt},
        {"key not a string", R"({"enabled":[1,true],"thresholds":[]})", std::nullopt},
        {"not an object", R"([])", std::nullopt},
        {"not JSON", "{\"enabled\":[", std::nullopt},
        {"overflowing number", R"({"enabled":[],"thresholds":["cpu",1e999]})", std::nullopt},
    };
    // Comparing optionals covers both outcomes: nullopt demands that the whole decode fails, not
    // that it returns defaults.
    for (const Case& c : cases) EXPECT_EQ(decodeAlertSettings(c.json), c.expected) << c.name;
}

TEST(AlertModel, EncodesFlatPairsThatDecodeBack) {
    AlertSettings settings;
    settings.enabled = {{AlertKind::battery, false}, {AlertKind::processCPU, true}};
    settings.thresholds = {{AlertKind::temperature, 85}, {AlertKind::cpu, 95.5}, {AlertKind::swap, -2}};
    const auto json = encodeAlertSettings(settings);
    ASSERT_TRUE(json);
    // Whole numbers are written without a fraction, 85 and not 85.0, and a negative threshold
    // passes through unclamped.
    EXPECT_EQ(*json, R"({"enabled":["battery",false,"processCPU",true],)"
                     R"("thresholds":["temperature",85,"cpu",95.5,"swap",-2]})");
    EXPECT_EQ(decodeAlertSettings(*json), settings);
    EXPECT_EQ(encodeAlertSettings({}), R"({"enabled":[],"thresholds":[]})");

    settings.thresholds[AlertKind::cpu] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeAlertSettings(settings)) << "JSON has no NaN; storing null would lose every setting";
    // This overwrites the NaN, so infinity is now the only value that can cause the refusal.
    settings.thresholds[AlertKind::cpu] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeAlertSettings(settings));
}

}  // namespace
