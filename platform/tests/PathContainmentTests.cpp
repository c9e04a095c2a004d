/*
 * Pins down path normalization and folder containment with two tables of literal paths. The first
 * feeds each given path to the normalizer, then feeds the expected result back in to show it is
 * already in final form. The second asks both containment questions of each pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/PathContainment.hpp"

using Platform::isInside;
using Platform::isSameOrInside;
using Platform::standardizedPath;

TEST(PathContainmentTest, StandardizedPaths) {
    // In "/home//a/./b/../c" the empty and "." components drop out and ".." cancels "b", leaving
    // "/home/a/c"; at the root, ".." has nothing to cancel.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/home/a", "/home/a"},
        {"/home/a/", "/home/a"},
        {"/home/a///", "/home/a"},
        {"/home//a/./b/../c", "/home/a/c"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/home/..", "/"},
        {"a/../b/", "b"},
        {"./a", "a"},
        {"", ""},
        {"/home/with space/ü", "/home/with space/ü"},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(standardizedPath(given), expected);
        EXPECT_EQ(standardizedPath(expected), expected) << "standardizing twice changes nothing";
    }
}

TEST(PathContainmentTest, ContainmentIsByWholeComponents) {
    struct Case {
        std::string path;
        std::string folder;
        bool inside;
        bool sameOrInside;
    };
    // A shared text prefix is not enough: "/home/ab" starts with "/home/a" but is its sibling. An
    // empty folder name contains nothing, not even the empty path.
    const std::vector<Case> cases{
        {"/home/a/x", "/home/a", true, true},
        {"/home/a/x/y", "/home/a", true, true},
        {"/home/a", "/home/a", false, true},
        {"/home/ab", "/home/a", false, false},
        {"/home/a.b/x", "/home/a", false, false},
        {"/home", "/home/a", false, false},
        {"/home/a/x", "/home/a/", true, true},
        {"/home/a/", "/home/a", false, true},
        {"/home/a", "/", true, true},
        {"/", "/", false, true},
        {"/", "/home", false, false},
        {"relative/x", "/", false, false},
        {"a/b", "a", true, true},
        {"ab/c", "a", false, false},
        {"/home/a", "", false, false},
        {"", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " in " + c.folder);
        EXPECT_EQ(isInside(c.path, c.folder), c.inside);
        EXPECT_EQ(isSameOrInside(c.path, c.folder), c.sameOrInside);
    }
}
