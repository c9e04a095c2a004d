/*
 * Checks lexical path handling: standardizing a path, deciding whether one path lies inside
 * another, and asking the same of a whole set through PathIndex. The index test uses isInside and
 * isSameOrInside as its reference, so a fault in those two can surface there as well; look at the
 * containment table first when both fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseKit/PathContainment.hpp"
#include "BaseKit/PathIndex.hpp"

using BaseKit::isInside;
using BaseKit::isSameOrInside;
using BaseKit::standardizedPath;

TEST(PathContainmentTest, StandardizedPaths) {
    // A ".." at the root is dropped, so "/.." gives "/". Relative paths stay relative, and an
    // empty path stays empty rather than becoming ".".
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
    // A shared text prefix is not enough: "/home/ab" starts with "/home/a" but is a sibling. The
    // root holds absolute paths though it already ends in a slash, yet not relative ones. An empty
    // folder holds nothing, not even the empty path.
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

TEST(PathIndexTest, AnswersLikeAPassOverEveryEntry) {
    // Five entries give a size of four because "/home/a/Caches" appears twice. "/srv/" has a
    // trailing slash, so the "/srv/data" probe also tests that entries are standardized.
    const std::vector<std::string> entries{"/home/a/Caches", "/home/a/x/y", "/home/ab", "/srv/", "/home/a/Caches"};
    const BaseKit::PathIndex index(entries);
    EXPECT_EQ(index.size(), 4u);
    // The probes sit on, above, below and beside entries. "/home/a/CachesOld" and "/home/a/Cache"
    // differ from an entry only within the last component, so they must not match it.
    const std::vector<std::string> probes{"/home/a/Caches", "/home/a/Caches/z", "/home/a", "/home",
                                          "/home/a/CachesOld", "/home/a/x", "/home/a/x/yy", "/home/ab/c",
                                          "/home/abc", "/srv/data", "/", "/var", "/home/a/Cache"};
    for (const std::string& probe : probes) {
        // The expected answers come from a plain pass over the entries. The two questions run in
        // opposite directions: "/home/a/x" is not covered, but it holds "/home/a/x/y".
        bool covers = false, holds = false;
        for (const std::string& entry : entries) {
            covers = covers || isSameOrInside(probe, entry);
            holds = holds || isInside(entry, probe);
        }
        EXPECT_EQ(index.coversPath(probe), covers) << probe;
        EXPECT_EQ(index.holdsEntryBelow(probe), holds) << probe;
    }
    // The root covers what lies beneath it, but an entry equal to the probe does not count as
    // below it.
    const BaseKit::PathIndex root(std::vector<std::string>{"/"});
    EXPECT_TRUE(root.coversPath("/any/thing"));
    EXPECT_FALSE(root.holdsEntryBelow("/"));
    EXPECT_FALSE(BaseKit::PathIndex().touches("/x"));
}
