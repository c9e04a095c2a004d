/*
 * Builds throwaway home folders with real git repositories, dated files and links, then checks
 * which build folders the artifact scan lists and which of those it recommends. The first two
 * tests run the whole scan and look items up by display name, the folder's path relative to the
 * home. The last one calls the tracking, size and date helpers directly. In the scan tests the
 * order matters: files are written and git commands run first, the trees are dated after that, and
 * the scan comes last, because creating an entry renews its folder's modification time.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "DiskCleanTestSupport.hpp"
#include "DiskCleanerKit/ProjectArtifacts.hpp"
#include "GitRepos.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskCleanerKit;
using namespace DiskCleanTest;

// One row of the expectation table. `recommended` is compared only when the folder was found, so
// for a row with `offered` false it carries no meaning.
struct Expect {
    const char* displayName;
    bool offered;
    bool recommended;
};

// Puts the cases side by side in one home, so a single scan has to tell them apart.
TEST(DiskCleanerArtifacts, OnlyFoldersThatCannotLoseWorkAreOffered) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path projects = home / "Projects";
    fs::create_directories(projects);

    // A repository: ignored target/ (old), untracked but not ignored build/ (old),
    // tracked dist/, and a folder nested too deep to be seen.
    git(projects, {"init", "-q", "app"});
    write(projects / "app/.gitignore", "target/\ncoverage/\n");
    write(projects / "app/dist/bundle.js", "tracked\n");
    write(projects / "app/src/main.rs", "fn main(){}\n");
    write(projects / "app/Cargo.toml", "[package]\nname = \"app\"\n");
    // The commit comes before target/, build/ and coverage/ exist. Adding everything later would
    // record build/ in the index, and it would then count as tracked instead of merely not
    // ignored.
    git(projects / "app", {"add", "-A"});
    git(projects / "app", {"commit", "-q", "-m", "i"});
    writeAged(projects / "app/target/debug/out.o", 5000, 10);
    writeAged(projects / "app/build/out.o", 5000, 10);
    // coverage/ is ignored by git and old, yet the key file two levels down is enough to withhold
    // it.
    writeAged(projects / "app/coverage/keys/deploy-keypair.json", 100, 10);
    // node_modules is the seventh component below Projects (app, a, b, c, d, e, node_modules),
    // while artifactMaxDepth is 5.
    writeAged(projects / "app/a/b/c/d/e/node_modules/x.js", 5000, 10);
    // The .git entry sits below target/sub, so the search for nested repositories has to descend
    // and not just look at direct children.
    writeAged(projects / "app/nested/target/sub/.git/HEAD", 100, 10);

    // Outside any repository.
    writeAged(projects / "loose/node_modules/pkg/index.js", 5000, 10);
    writeAged(projects / "loose/package.json", 10, 10);
    writeAged(projects / "real/package.json", 10, 10);
    writeAged(projects / "fresh/node_modules/pkg/index.js", 5000, 3);
    // The sole file is hidden and folderSize skips hidden entries, so this folder measures 0 bytes
    // despite the 5000 written.
    writeAged(projects / "hidden-only/.venv/.x", 5000, 10);
    // "vendor" and "bin" are ambiguous names: composer.json beside php/vendor and app.csproj
    // beside dotnet/bin get them offered, while go/vendor and scripts/bin have no such file and
    // stay out.
    writeAged(projects / "php/vendor/lib.php", 5000, 10);
    writeAged(projects / "php/composer.json", 10, 10);
    writeAged(projects / "go/vendor/lib.go", 5000, 10);
    writeAged(projects / "dotnet/bin/Debug/app.dll", 5000, 10);
    writeAged(projects / "dotnet/app.csproj", 10, 10);
    writeAged(projects / "scripts/bin/tool", 5000, 10);
    writeAged(projects / "real/node_modules/x", 5000, 10);
    fs::create_directory_symlink(projects / "real/node_modules", projects / "linked-node_modules-parent");
    fs::create_directories(projects / "symlinked");
    // The link carries an artifact name but leads to real/node_modules, which must be listed under
    // its own path and not a second time through the link.
    fs::create_directory_symlink(projects / "real/node_modules", projects / "symlinked/node_modules");

    // A repository whose index cannot be used protects everything inside it.
    git(projects, {"init", "-q", "broken"});
    // Starts with the right signature but continues with bytes that form no supported version, so
    // reading fails and tracking is unknown. Unknown must protect target/ just as tracked does.
    write(projects / "broken/.git/index", "DIRC-not-really");
    writeAged(projects / "broken/target/x", 5000, 10);

    // A worktree whose .git names its git directory relatively; the worktree's own
    // index records dist/keep.
    git(projects, {"init", "-q", "main"});
    write(projects / "main/README", "r\n");
    git(projects / "main", {"add", "-A"});
    git(projects / "main", {"commit", "-q", "-m", "i"});
    fs::create_directories(home / ".codex/worktrees");
    git(projects / "main", {"worktree", "add", "-q", (home / ".codex/worktrees/feature").string()});
    // Replaces the link file git wrote with a relative target, resolved from the worktree folder.
    // The `git add` below already goes through it and records dist/keep in the worktree's index,
    // not in main's.
    write(home / ".codex/worktrees/feature/.git",
          "gitdir: " + fs::relative(projects / "main/.git/worktrees/feature", home / ".codex/worktrees/feature").string() + "\n");
    write(home / ".codex/worktrees/feature/dist/keep", "k\n");
    git(home / ".codex/worktrees/feature", {"add", "dist/keep"});
    writeAged(home / ".codex/worktrees/feature/target/x", 5000, 10);

    // writeAged dates the file but not the folders created for it, and newestModificationDate
    // counts folders too. Without this pass the new folders would look changed today and nothing
    // would be recommended; "fresh" stays at 3 days, inside the week.
    for (const char* tree : {"app/target", "app/build", "app/coverage", "app/a", "app/nested", "loose", "fresh",
                             "hidden-only", "php", "go", "dotnet", "scripts", "real", "broken/target"})
        ageTree(projects / tree, std::string(tree) == "fresh" ? 3 : 10);
    ageTree(home / ".codex/worktrees/feature/target", 10);
    ageTree(home / ".codex/worktrees/feature/dist", 10);

    const auto items = scanProjectArtifacts(home);
    std::map<std::string, CleanItem> found;
    for (const auto& item : items) found.emplace(item.displayName, item);
    const std::vector<Expect> expected = {
        {"Projects/app/target", true, true},
        {"Projects/app/build", true, false},  // untracked, but git would not ignore it
        {"Projects/app/dist", false, false},
        {"Projects/app/coverage", false, false},
        {"Projects/app/a/b/c/d/e/node_modules", false, false},
        {"Projects/app/nested/target", false, false},
        {"Projects/loose/node_modules", true, true},
        {"Projects/fresh/node_modules", true, false},
        {"Projects/hidden-only/.venv", false, false},
        {"Projects/php/vendor", true, true},
        {"Projects/go/vendor", false, false},
        {"Projects/dotnet/bin", true, true},
        {"Projects/scripts/bin", false, false},
        {"Projects/real/node_modules", true, true},
        {"Projects/symlinked/node_modules", false, false},
        {"Projects/broken/target", false, false},
        {".codex/worktrees/feature/target", true, false},
        {".codex/worktrees/feature/dist", false, false},
    };
    for (const Expect& e : expected) {
        const auto it = found.find(e.displayName);
        EXPECT_EQ(it != found.end(), e.offered) << e.displayName;
        if (it != found.end()) {
            EXPECT_EQ(it->second.isRecommended, e.recommended) << e.displayName;
        }
    }
    // Equals the number of rows marked offered, so a folder missing from the table also fails the
    // test.
    EXPECT_EQ(found.size(), 8u);
    for (std::size_t i = 1; i < items.size(); ++i) EXPECT_GE(items[i - 1].sizeBytes, items[i].sizeBytes);
}

// A folder named like a build output outside any repository is ticked only where the
// build tool's own file says it is that tool's output; the user's files in one named
// alike stay unticked.
TEST(DiskCleanerArtifacts, OnlyTheBuildToolsOwnFileTicksAnOutputFolder) {
    TempDir dir;
    const fs::path home = dir / "home";
    // folder with a file in it, the file beside it ("" for none), ticked.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"Projects/rust/target/app", "Cargo.toml", true},
        {"Projects/marketing/target/customers.csv", "", false},
        {"Projects/web/dist/app.js", "package.json", true},
        {"Projects/novel/dist/chapter1.md", "", false},
        {"Code/site/build/notes.txt", "", false},
        {"Code/cmake/build/CMakeCache.txt", "CMakeLists.txt", true},
        {"Code/cmakeless/build/CMakeCache.txt", "notes.md", false},
        {"Projects/analysis/coverage/findings.md", "", false},
        {"Projects/jest/coverage/lcov.info", "package.json", true},
        {"Projects/py/venv/my-script.py", "", false},
        {"Projects/py2/venv/pyvenv.cfg", "", true},
        {"Projects/zoo/Pods/whale-pods.csv", "", false},
        {"Projects/ios/Pods/Manifest.lock", "Podfile", true},
        {"Projects/talk/.output/slides.md", "", false},
        {"dev/research/obj/observations.txt", "", false},
        {"dev/net/obj/project.assets.json", "app.csproj", true},
    };
    for (const auto& [file, beside, ticked] : cases) {
        const fs::path path = home / file;
        writeAged(path, 5000, 10);
        // Two parents up from the file is the folder that holds the artifact: for
        // Projects/rust/target/app, Cargo.toml lands in Projects/rust.
        if (!beside.empty()) writeAged(path.parent_path().parent_path() / beside, 10, 10);
    }
    // Everything is made 10 days old, so age cannot be why a folder stays unticked.
    for (const char* root : {"Projects", "Code", "dev"}) ageTree(home / root, 10);
    std::map<std::string, bool> ticked;
    for (const auto& item : scanProjectArtifacts(home)) ticked[item.displayName] = item.isRecommended;
    for (const auto& [file, beside, expected] : cases) {
        const std::string folder = fs::path(file).parent_path().string();
        // An unticked folder must still be listed. Stopping here also matters because
        // `ticked[folder]` would insert false for a missing one and so pass as unticked.
        ASSERT_TRUE(ticked.count(folder)) << folder;
        EXPECT_EQ(ticked[folder], expected) << folder;
    }
}

// Nothing is committed here: staging is enough, since the check reads the index.
TEST(DiskCleanerArtifacts, TrackingCheckUsesTheNearestRepositoryOnce) {
    TempDir dir;
    git(dir.path(), {"init", "-q", "r"});
    write(dir / "r/target/keep.txt", "k\n");
    write(dir / "r/other.txt", "o\n");
    git(dir / "r", {"add", "-A"});
    IndexCache cache;
    const std::string root = (dir / "r").string();
    // The index records target/keep.txt, not target itself; the folder is covered as an ancestor
    // of that path.
    EXPECT_EQ(isUntrackedByGit(root + "/target", cache), std::optional<bool>(false));
    EXPECT_EQ(isUntrackedByGit(root + "/target/keep.txt", cache), std::optional<bool>(false));
    EXPECT_EQ(isUntrackedByGit(root + "/build", cache), std::optional<bool>(true));
    // Three questions about the same repository leave one cache entry, keyed by its root.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(isUntrackedByGit((dir / "outside/x").string(), cache), std::optional<bool>(true));

    // A missing folder has no size, whereas an existing empty one has size 0.
    EXPECT_EQ(folderSize(dir / "missing"), std::nullopt);
    fs::create_directories(dir / "empty");
    EXPECT_EQ(folderSize(dir / "empty"), std::optional<std::int64_t>(0));
    write(dir / "limit/a/b", "x");
    // Below the folder lie two entries, a and a/b. A limit of 1 is exceeded and gives no date; a
    // limit of 2 is just met, so the folder itself does not count.
    EXPECT_FALSE(newestModificationDate(dir / "limit", 1).has_value());
    EXPECT_TRUE(newestModificationDate(dir / "limit", 2).has_value());
}

}  // namespace
