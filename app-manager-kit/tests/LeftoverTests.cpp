/*
 * Checks the leftover rules and the two searches over a home folder: one starts from a single
 * application's identifier, the other from the installed applications and reports what none of
 * them accounts for. The search tests write small files below a temporary home of their own, pass
 * it in through Platform::HomeLayout and look at what comes back. Results are compared as whole
 * maps keyed by path relative to the home, so an unexpected hit fails just as a missing one does.
 */
#include <gtest/gtest.h>

#include <map>

#include "AppFixtures.hpp"
#include "AppManagerKit/Leftovers.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;

// Keys relative to the home keep the expected tables free of the temporary folder's name and of
// the order in which the search reports. With `installed` left empty, no other application lays
// claim to a longer name.
std::map<std::string, std::pair<LeftoverKind, bool>> leftoversOf(const fs::path& home, const std::string& id,
                                                                 const std::set<std::string>& installed = {}) {
    std::map<std::string, std::pair<LeftoverKind, bool>> out;
    for (const auto& item : searchLeftovers(id, Platform::HomeLayout(home), installed))
        out[item.url.lexically_relative(home).string()] = {item.kind, item.isExactMatch};
    return out;
}

TEST(LeftoverRulesTest, TableAndKinds) {
    ASSERT_EQ(LeftoverRules::all().size(), 11u);
    EXPECT_EQ(LeftoverRules::locationCount, 11);
    // Checked by position, so inserting or reordering rules above this one fails here even if the
    // count is kept.
    EXPECT_EQ(LeftoverRules::all()[4].match, LeftoverRule::Match::exactBundleID);
    // The raw value is the enumerator's spelling; a display text such as "HTTP Storage" gives
    // nullopt.
    EXPECT_EQ(leftoverKindFromRawValue("httpStorages"), LeftoverKind::httpStorages);
    EXPECT_EQ(leftoverKindFromRawValue("HTTP Storage"), std::nullopt);
    // The order of the endings matters: with ".plist" last both come off, but with ".savedState"
    // last only that one does and ".plist" stays part of the name.
    EXPECT_EQ(strippedLeftoverName("a.b.c.savedState.plist"), "a.b.c");
    EXPECT_EQ(strippedLeftoverName("a.b.c.plist.savedState"), "a.b.c.plist");
}

TEST(LeftoverSearchTest, BothHomeLayouts) {
    TempDir home;
    // Ten of these are expected below, the rest are near misses: "editorial" has no dot after the
    // identifier, others differ in case or carry a prefix such as "ABCDE12345." or a leading dot.
    const std::vector<std::string> present = {
        "Library/Preferences/com.example.editor.plist",
        "Library/Preferences/com.example.editor.agent.plist",
        "Library/Preferences/com.example.editorial.plist",
        "Library/Containers/com.example.editor/data",
        "Library/Containers/com.example.editor.agent/data",
        "Library/Saved Application State/com.example.editor.savedState/w",
        "Library/Group Containers/ABCDE12345.com.example.editor/g",
        "Library/Group Containers/com.example.editor.shared/g",
        "Library/Caches/COM.EXAMPLE.EDITOR/c",
        "Library/Caches/.com.example.editor/c",
        "Library/WebKit/com.example.editor/w",
        "Library/Caches/com.apple.helpd/Generated/com.example.editor.help/h",
        ".config/com.example.editor/settings",
        ".local/share/com.example.editor.data/d",
        ".cache/com.example.editor/c",
        ".var/app/com.example.editor/config/x",
        ".var/app/com.example.editor.agent/config/x",
        ".local/state/com.example.editor.log",
    };
    // Where a path goes on below the matching name, the file only brings the folder into being;
    // the folder itself is what the search reports.
    for (const auto& p : present) writeFile(home / p, "x");

    using K = LeftoverKind;
    // The flag is true when the name without its ending equals the identifier. A longer name such
    // as "com.example.editor.agent" is accepted in Preferences but not in Containers or .var/app,
    // where only the exact name counts.
    const std::map<std::string, std::pair<LeftoverKind, bool>> expected = {
        {"Library/Preferences/com.example.editor.plist", {K::preferences, true}},
        {"Library/Preferences/com.example.editor.agent.plist", {K::preferences, false}},
        {"Library/Containers/com.example.editor", {K::containers, true}},
        {"Library/Saved Application State/com.example.editor.savedState", {K::savedState, true}},
        {"Library/Group Containers/com.example.editor.shared", {K::groupContainers, false}},
        {"Library/WebKit/com.example.editor", {K::caches, true}},
        {"Library/Caches/com.apple.helpd/Generated/com.example.editor.help", {K::caches, false}},
        {".config/com.example.editor", {K::applicationSupport, true}},
        {".cache/com.example.editor", {K::caches, true}},
        {".var/app/com.example.editor", {K::containers, true}},
    };
    // In the desktop's shared folders a longer name is another application's
    // (".local/share/com.example.editor.data", ".local/state/com.example.editor.log").
    EXPECT_EQ(leftoversOf(home.path(), "com.example.editor"), expected);

    // An installed helper owns the names that begin with its longer identifier.
    auto withHelper = expected;
    withHelper.erase("Library/Preferences/com.example.editor.agent.plist");
    // The searched identifier is in the installed set too and must not hide its own files. The
    // ".shared" and ".help" items stay, as no installed identifier claims them.
    EXPECT_EQ(leftoversOf(home.path(), "com.example.editor", {"com.example.editor", "com.example.editor.agent"}),
              withHelper);
}

TEST(LeftoverSearchTest, IdentifiersThatCannotBeTrusted) {
    TempDir home;
    // These two folders match "com.example" and "editor" exactly, so an empty result shows that
    // the identifier was refused and not merely that nothing was there.
    writeFile(home / ".config/com.example/x", "x");
    writeFile(home / ".config/editor/x", "x");
    for (const std::string id : {"com.example", "editor", "", "com..example.x", "com.example.*", "../.config.x",
                                 "com.example.a b"})
        EXPECT_TRUE(leftoversOf(home.path(), id).empty()) << id;
    // Two parts are too few and a trailing dot leaves an empty part, while digits, hyphens and
    // capitals are accepted. An underscore passes only with the second argument set to true, as
    // checked after the loop.
    const std::vector<std::pair<std::string, bool>> ids = {
        {"com.example.editor", true}, {"com.example-1.Ed-2", true}, {"com.example", false},
        {"com.example.editor.", false}, {"org.my_app.x", false}};
    for (const auto& [id, ok] : ids) EXPECT_EQ(isReverseDNSIdentifier(id), ok) << id;
    EXPECT_TRUE(isReverseDNSIdentifier("org.my_app.x", true));
}

TEST(OrphanSearchTest, OnlyReverseDNSNamesOfNoInstalledApp) {
    TempDir home;
    // The number is the content length in bytes. The folder holding only an empty file is not
    // reported, while one byte is enough for "net.example.cache".
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"Library/Preferences/com.example.gone.plist", 2000},
        {"Library/Preferences/com.example.editor.plist", 2000},
        {"Library/Preferences/com.example.editor.agent.plist", 2000},
        {"Library/Preferences/com.apple.finder.plist", 2000},
        {"Library/Application Support/Apple.Thing.x/f", 2000},
        {"Library/Application Support/CloudDocs/f", 2000},
        {"Library/Application Support/editor pro/f", 2000},
        {"Library/Application Support/.com.hidden.app/f", 2000},
        {"Library/Caches/com.example.empty/.keep", 0},
        {".var/app/org.gone.App/config/f", 2000},
        {".var/app/org.example.Installed/config/f", 2000},
        {".var/app/org.gnome.Gone/config/f", 2000},
        {".local/share/org.gnome.Shell/f", 2000},
        {".config/pulse/f", 2000},
        {".config/io.github.someone.Tool/f", 2000},
        {".cache/net.example.cache/f", 1},
    };
    for (const auto& [p, n] : files) writeFile(home / p, std::string(n, 'x'));
    // The installed "com.example.editor" also covers "com.example.editor.agent.plist", which is
    // therefore no orphan.
    const auto found = searchOrphans(Platform::HomeLayout(home.path()), {"com.example.editor", "org.example.Installed"},
                                     {"editor pro"});
    std::map<std::string, std::pair<std::string, LeftoverKind>> got;
    for (const auto& o : found) got[o.url.lexically_relative(home.path()).string()] = {o.name, o.kind};
    using K = LeftoverKind;
    // An "org.gnome" name is reported below .var/app but not below .local/share.
    const std::map<std::string, std::pair<std::string, LeftoverKind>> expected = {
        {"Library/Preferences/com.example.gone.plist", {"com.example.gone", K::preferences}},
        {".var/app/org.gone.App", {"org.gone.App", K::containers}},
        {".var/app/org.gnome.Gone", {"org.gnome.Gone", K::containers}},
        {".config/io.github.someone.Tool", {"io.github.someone.Tool", K::applicationSupport}},
        {".cache/net.example.cache", {"net.example.cache", K::caches}},
    };
    EXPECT_EQ(got, expected);
    for (const auto& o : found) {
        // Holds even for the folder with a single byte in it, so the size cannot be the plain sum
        // of content lengths.
        EXPECT_GT(o.sizeBytes, 1024);
        EXPECT_TRUE(o.lastModified);
        if (o.name == "com.example.gone") {
            // The name has lost its ending, but the hint keeps the file name as it is on disk.
            EXPECT_EQ(o.bundleIDOrHint, "com.example.gone.plist");
        }
    }
    // Calling front() needs both lists to be non-empty, which the files above ensure.
    const auto again = searchOrphans(Platform::HomeLayout(home.path()), {}, {});
    EXPECT_NE(again.front().id, found.front().id);
    EXPECT_TRUE(isSystemLeftoverName("CloudDocs"));
    EXPECT_FALSE(isSystemLeftoverName("cloudDocs"));
}

}  // namespace
