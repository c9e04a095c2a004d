/*
 * Feeds a table of path strings to acceptableHomeFolder and compares each result: absolute folders
 * come back normalised, so "/home//ann/./" gives "/home/ann", while relative texts, the empty text
 * and spellings that resolve to "/" give nullopt.
 */
#include <gtest/gtest.h>

#include "Platform/UserHome.hpp"

namespace {

using namespace Platform;

TEST(PlatformUserHome, AcceptsOnlyAbsoluteFoldersOtherThanRoot) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"/home/ann", "/home/ann"}, {"/home/ann/", "/home/ann"}, {"/home//ann/./", "/home/ann"},
        {"/", std::nullopt},        {"//", std::nullopt},        {"/home/..", std::nullopt},
        {"/./", std::nullopt},      {"", std::nullopt},          {"home/ann", std::nullopt},
        {"~", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(acceptableHomeFolder(c.text), c.expected);
    }
}

}  // namespace
