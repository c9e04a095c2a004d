/*
 * Pins the exact code signing requirement texts for the client and the helper, and the rule for
 * what counts as a team identifier. The texts are compared character by character, so a change in
 * spacing or quoting fails as well.
 */
#include <gtest/gtest.h>

#include "PrivilegedHelperKit/CallerPolicy.hpp"

using namespace PrivilegedHelperKit;

TEST(CallerPolicyTest, RequirementTexts) {
    EXPECT_EQ(CallerPolicy::configuredClientRequirement(),
              "anchor apple generic and identifier \"com.ostrival.zelkor.pro\" and certificate leaf[subject.OU] = "
              "\"ZLKR7Q2X9M\"");
    EXPECT_EQ(CallerPolicy::helperRequirement("ZLKR7Q2X9M"),
              "anchor apple generic and identifier \"com.ostrival.zelkor.pro.helper\" and certificate "
              "leaf[subject.OU] = \"ZLKR7Q2X9M\"");
    EXPECT_EQ(CallerPolicy::configuredHelperRequirement(), CallerPolicy::helperRequirement("ZLKR7Q2X9M"));
    EXPECT_EQ(CallerPolicy::clientRequirement("ZLKR7Q2X9M", "org.example.other"),
              "anchor apple generic and identifier \"org.example.other\" and certificate leaf[subject.OU] = "
              "\"ZLKR7Q2X9M\"");
    EXPECT_TRUE(CallerPolicy::isConfigured());
}

TEST(CallerPolicyTest, TeamIdentifierTable) {
    struct Case { const char* text; bool valid; };
    // A valid identifier has ten characters, each an uppercase letter or a digit, counted as
    // characters and not as bytes: A with a combining ring plus nine letters is 12 bytes but ten
    // characters. The literals are split after some hex escapes because a following letter such as
    // A or B would otherwise be read as part of the escape.
    const Case cases[] = {
        {"ZLKR7Q2X9M", true},
        {"0123456789", true},
        {"ABCDEFGHIJ", true},
        {"ZLKR7q2X9M", false},
        {"ZLKR7Q2X9", false},
        {"ZLKR7Q2X9MA", false},
        {"", false},
        {"ZLKR-Q2X9M", false},
        {"ZLKR Q2X9M", false},
        {"ZLKR7Q2X9\n", false},
        {"\xc3\x84\xc3\x96\xc3\x9c""ABCDEFG", true},         // ÄÖÜ are uppercase letters
        {"\xd9\xa0\xd9\xa1""23456789", true},                  // Arabic-Indic digits are numbers
        {"A\xcc\x8a""BCDEFGHIJ", true},                        // Å as A + combining ring: one character
        {"a\xcc\x8a""BCDEFGHIJ", false},
        {"ZLKR7Q2X9\xff", false},                              // invalid UTF-8
        {"\xef\xbc\xa1""BCDEFGHIJ", true},                     // fullwidth A is an uppercase letter
    };
    for (const Case& c : cases) EXPECT_EQ(CallerPolicy::isValidTeamID(c.text), c.valid) << c.text;
}
