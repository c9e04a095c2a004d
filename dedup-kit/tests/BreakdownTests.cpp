/*
 * Pins down how duplicates are sorted into kinds, grouped for display and explained in words. A
 * small made-up scan report feeds the grouping test, whose expected indices depend on the order
 * the breakdown gives its groups; the tree and kind sums take hand-made copies instead. No file is
 * read: the paths are plain strings, so the cases rest on spelling alone. The reason texts are
 * matched literally, so rewording a reason in the engine calls for the same change here.
 */
#include <gtest/gtest.h>

#include "DedupKit/Breakdown.hpp"
#include "DedupKit/ScreenTexts.hpp"

using namespace DedupKit;

TEST(Kind, ClassifierTable) {
    struct Case {
        const char* path;
        Kind kind;
    } cases[] = {
        {"/Users/a/app/node_modules/pkg/logo.png", Kind::node},
        {"/Users/a/env/venv/lib/site-packages/x.whl", Kind::python},
        {"/Users/a/Downloads/Tool.app/Contents/Resources/icon.png", Kind::apps},
        {"/Users/a/proj/target/debug/out.zip", Kind::build},
        {"/Users/a/proj/Build/shot.PNG", Kind::images},
        {"/Users/a/b.tar.gz", Kind::archives},
        {"/Users/a/README", Kind::other},
        {"/x/Tool.app/node_modules/a.js", Kind::node},
        {"/x/Tool.app/DerivedData/a", Kind::apps},
        {"/x/clip.MKV", Kind::video},
        {"/x/song.flac", Kind::audio},
        {"/x/paper.pdf", Kind::documents},
        {"/x/.png", Kind::other},
    };
    for (const auto& c : cases) EXPECT_EQ(kindOf(c.path), c.kind) << c.path;
    // Each kind must survive the trip to its raw value and back. The enumerator's own name,
    // "images", is not a raw value.
    for (Kind k : allKinds()) EXPECT_EQ(kindFromRaw(rawValue(k)), k);
    EXPECT_FALSE(kindFromRaw("images"));
}

namespace {
// Each group is a file size followed by clusters; the paths within one cluster already share
// storage, and the first cluster is the keeper. The gain is the size times the clusters after the
// first: 100 * 2 = 200 in the first group, and 0 in the second, which has a single cluster.
ScanReport sampleReport() {
    ScanReport r;
    r.groups = {
        {100, {{"/r/k"}, {"/r/a", "/r/b"}, {"/r/c"}}},            // 200 reclaimable
        {50, {{"/r/only", "/r/clone"}}},                          // nothing to win
        {1000, {{"/r/v/keep.mov"}, {"/r/w/logo.png"}}},           // 1000
        {10, {{"/r/A/x"}, {"/r/B/y"}, {"/r/A/z"}}},               // 20
    };
    return r;
}
}  // namespace

TEST(Breakdown, CopiesStandForClustersAfterTheKeeper) {
    Breakdown b(sampleReport(), "/r");
    ASSERT_EQ(b.groups.size(), 3u);  // the all-shared group is not actionable
    // Groups are ordered by what they can win, 1000, 200, then 20, so indices 0, 1 and 2 below
    // mean the sizes 1000, 100 and 10.
    EXPECT_EQ(b.groups[0].size, 1000);
    std::vector<std::string> paths;
    for (const auto& c : b.copies) paths.push_back(c.path);
    // One path stands for each cluster after the keeper: /r/b is missing because it shares storage
    // with /r/a.
    EXPECT_EQ(paths, (std::vector<std::string>{"/r/w/logo.png", "/r/a", "/r/c", "/r/B/y", "/r/A/z"}));
    // A copy's group is an index into the sorted groups, not the report's order, and its id is its
    // position in the copies.
    EXPECT_EQ(b.copies[1].group, 1);
    EXPECT_EQ(b.copies[1].size, 100);
    EXPECT_EQ(b.copies[4].id, 4);

    // The selection is /r/B/y, /r/c and /r/a, out of order on purpose. The folds still come in
    // group order, with the keeper first and /r/b back beside /r/a; /r/A/z wasn't chosen, so its
    // cluster is left out.
    auto folds = b.groupsToFold({b.copies[3], b.copies[2], b.copies[1]});
    ASSERT_EQ(folds.size(), 2u);
    EXPECT_EQ(folds[0], (DuplicateGroup{100, {{"/r/k"}, {"/r/a", "/r/b"}, {"/r/c"}}}));
    EXPECT_EQ(folds[1], (DuplicateGroup{10, {{"/r/A/x"}, {"/r/B/y"}}}));

    // A place is the first path component below the root, listed once: x and z both lie in A.
    // Files directly in the root stand under their own names.
    EXPECT_EQ(b.places(b.groups[2]), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(b.places(b.groups[1]), (std::vector<std::string>{"k", "a", "b", "c"}));
    EXPECT_EQ(b.groupsIn("/r/A", std::nullopt), (std::vector<std::int64_t>{2}));
    // The set narrows the answer: group 1 lies below /r too, but isn't among the allowed ones.
    EXPECT_EQ(b.groupsIn("/r", std::set<std::int64_t>{0, 2}), (std::vector<std::int64_t>{0, 2}));

    // The query is trimmed and ignores case. A blank one matches everything, and sorting by saved
    // space keeps the order it was given, as {2, 0, 1} shows.
    EXPECT_EQ(b.find("  LOGO ", {0, 1, 2}, Breakdown::Sort::saved), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(b.find(" \t", {2, 0, 1}, Breakdown::Sort::saved), (std::vector<std::int64_t>{2, 0, 1}));
    EXPECT_EQ(b.find("", {0, 1, 2}, Breakdown::Sort::copies), (std::vector<std::int64_t>{1, 2, 0}));
    // The order follows the keepers' file names, k, keep.mov, x; by full path /r/A/x would have
    // come before /r/k.
    EXPECT_EQ(b.find("", {0, 1, 2}, Breakdown::Sort::name), (std::vector<std::int64_t>{1, 0, 2}));
}

TEST(Breakdown, TreeMergesSingleChainsAndKindsSum) {
    // The report can be empty because the tree is built from the copies passed in; the breakdown
    // supplies just the root.
    ScanReport empty;
    Breakdown b(empty, "/r");
    auto node = [](const std::string& p, std::int64_t size, Kind k = Kind::other) { return Copy{0, 0, p, size, k}; };
    auto t = b.tree({node("/r/a/b/x", 10), node("/r/a/b/y", 20)});
    EXPECT_EQ(t->bytes, 30);
    EXPECT_EQ(t->copies, 2);
    ASSERT_EQ(t->children.size(), 1u);
    // Folder a holds nothing but b, so the two become one row named "a/b", while its path stays
    // that of the upper folder. Files get no nodes, hence no children below it.
    EXPECT_EQ(t->children[0]->name, "a/b");
    EXPECT_EQ(t->children[0]->path, "/r/a");
    EXPECT_EQ(t->children[0]->childrenOrNil(), nullptr);

    // The file z directly in a stops the merge, so b becomes a child of its own. Folder a sums to
    // 10 + 20 + 5 = 35; /r/top adds 1 to the root alone, and /v/x, which lies outside the root, is
    // hung below it as v with 7, making 43.
    t = b.tree({node("/r/a/b/x", 10), node("/r/a/b/y", 20), node("/r/a/z", 5), node("/r/top", 1), node("/v/x", 7)});
    EXPECT_EQ(t->bytes, 43);
    ASSERT_EQ(t->children.size(), 2u);
    EXPECT_EQ(t->children[0]->name, "a");
    EXPECT_EQ(t->children[0]->bytes, 35);
    ASSERT_EQ(t->children[0]->children.size(), 1u);
    EXPECT_EQ(t->children[0]->children[0]->name, "b");
    EXPECT_EQ(t->children[1]->name, "v");
    EXPECT_EQ(t->children[1]->path, "/r/v");

    auto kinds = Breakdown::byKind({node("/1", 10, Kind::images), node("/2", 5, Kind::video), node("/3", 7, Kind::images)});
    // The two image copies are added up, 10 + 7 = 17, and kinds without a copy get no entry.
    EXPECT_EQ(kinds, (std::vector<std::pair<Kind, std::int64_t>>{{Kind::images, 17}, {Kind::video, 5}}));
    EXPECT_TRUE(Breakdown::byKind({}).empty());
}

TEST(ScreenTexts, ReasonsSummaryAndToggle) {
    struct Case {
        const char* reason;
        const char* text;
    } cases[] = {
        {"file is gone", "No longer exists"},
        {"File is gone", "Couldn't be shared"},
        {"different volume", "On a different disk"},
        {"protected file", "Protected or locked"},
        {"file changed during fold", "Changed while sharing"},
        {"changed in the last few minutes", "Modified recently"},
        {"metadata could not be kept exactly (owner, user.x)", "Its attributes can't be kept exactly"},
        {"clone failed: Operation not supported", "Couldn't be shared"},
        {"unknown", "Couldn't be shared"},
    };
    // Matching is exact in case, so "File is gone" falls through to the general text. The metadata
    // reason carries details in brackets and must still be recognised.
    for (const auto& c : cases) EXPECT_EQ(reasonDisplayText(c.reason), c.text) << c.reason;
    // An undo's failures in the undo's words: a restore is no share, and a folder that
    // refuses its copy now says nothing about a later undo.
    const Case undoCases[] = {
        {"clone failed: Operation not permitted", "Couldn't be restored"},
        {"could not copy: Read-only file system", "Couldn't be restored"},
        {"could not read its layout", "Couldn't be restored"},
        {"no writable folder on its volume", "Its folder can't be written to now"},
        {"not the shared file", "Not the file that was shared"},
        {"different volume", "Something is mounted over it"},
        {"replaced since the share", "Replaced since the share"},
        {"file changed during undo", "Changed during the undo"},
        {"disk full", "The disk is full"},
        {"unknown", "Couldn't be restored"},
    };
    // The same reason can read differently here: "different volume" is another disk for a share,
    // but something mounted over the file for an undo.
    for (const auto& c : undoCases) EXPECT_EQ(undoReasonDisplayText(c.reason), c.text) << c.reason;

    // Two of the three known reasons share a text, so four reasons give three rows. The unknown
    // "x" falls under the general text with its count of 1, leaving 2 + 1 + 1 = 4 for the other
    // two rows.
    auto summary = leftAloneSummary({{"open in another app", 2}, {"size changed", 1}, {"contents differ", 1}, {"x", 1}});
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[2], (std::pair<std::string, std::int64_t>{"Couldn't be shared", 1}));
    EXPECT_EQ(summary[0].second + summary[1].second, 4);
    EXPECT_TRUE(leftAloneSummary(ReclaimSummary{}).empty());

    std::set<Kind> selected{Kind::apps};
    // Toggling twice restores the selection, and removing the last kind leaves it empty instead of
    // being refused.
    toggle(selected, Kind::video);
    toggle(selected, Kind::video);
    EXPECT_EQ(selected, std::set<Kind>{Kind::apps});
    toggle(selected, Kind::apps);
    EXPECT_TRUE(selected.empty());
}
