#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "AICleanKit/AICleanScanner.hpp"
#include "AICleanTestSupport.hpp"
#include "CommandKit/CommandRunner.hpp"

namespace {

using namespace AICleanKit;
using namespace AICleanTest;

struct Found {
    std::string tool;
    std::string displayName;
    bool recommended;
    bool flagged;
};

std::map<std::string, Found> scanByPath(const fs::path& home) {
    AICleanScanner scanner{Platform::HomeLayout(home)};
    scanner.now = fixedNow;
    std::map<std::string, Found> out;
    for (const AICleanItem& item : scanner.scan())
        out[item.url.lexically_relative(home).string()] = {item.tool, item.displayName, item.isRecommended,
                                                           item.hasUncommittedChanges};
    return out;
}

TEST(AICleanScannerTest, BothHomeLayoutsRetentionAndHiddenEntries) {
    TempDir home;
    // The macOS layout and its Linux counterpart are both found, under the rule's tool.
    writeAged(home / "Library/Application Support/Cursor/Cache/mac-blob", 5000, 400);
    writeAged(home / ".config/Cursor/Cache/linux-blob", 5000, 1);
    // A Chromium-family cache is one row, whatever entries it keeps.
    writeAged(home / ".config/Windsurf/Cache/Cache_Data/index", 3000, 30);
    writeAged(home / ".config/Windsurf/Cache/Cache_Data/f_000001", 5000, 30);
    writeAged(home / ".config/Windsurf/Cache/index-dir/the-real-index", 300, 30);
    writeAged(home / ".local/state/Zed/zed.log", 5000, 1);
    writeAged(home / ".claude/projects/old/s.jsonl", 5000, 91);
    writeAged(home / ".claude/projects/recent/s.jsonl", 5000, 89);
    writeAged(home / ".claude/cache/fresh", 5000, 0);
    writeAged(home / ".claude/cache/stat-cache/x", 5000, 3);
    writeAged(home / ".claude/cache/.hidden", 5000, 400);
    fs::create_directories(home / ".claude/logs/empty-folder");
    fs::create_symlink(home / ".claude/cache/fresh", home / ".claude/logs/link");

    const auto found = scanByPath(home.path());
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        // A tool's cache folder is one row, whatever it holds.
        {"Library/Application Support/Cursor/Cache", {"Cache: Cache", true}},
        {".config/Cursor/Cache", {"Cache: Cache", true}},
        {".config/Windsurf/Cache", {"Cache: Cache", true}},
        {".local/state/Zed/zed.log", {"Logs: zed.log", true}},
        {".claude/projects/old", {"Chat Sessions: old", true}},
        {".claude/projects/recent", {"Chat Sessions: recent", false}},
        {".claude/cache", {"Cache: cache", true}},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [path, want] : expected) {
        ASSERT_TRUE(found.count(path)) << path;
        EXPECT_EQ(found.at(path).displayName, want.first);
        EXPECT_EQ(found.at(path).recommended, want.second) << path;
    }
    EXPECT_EQ(found.at(".local/state/Zed/zed.log").tool, "Zed");
}

TEST(AICleanScannerTest, SlimmerFoldersAndSignInFilesAreNeverCache) {
    TempDir home;
    writeAged(home / ".cache/huggingface/hub/models--org--m/blob", 5000);
    writeAged(home / ".cache/torch/hub/checkpoints/resnet.pth", 5000);
    writeAged(home / ".cache/torch/hub/repo-clone/x.py", 5000);
    writeAged(home / ".cache/torch/kernels/k.bin", 5000);
    writeAged(home / ".cache/lm-studio/models/q.gguf", 5000);
    writeAged(home / ".cache/lm-studio/downloads/part", 5000);
    writeAged(home / ".config/github-copilot/hosts.json", 100);
    writeAged(home / ".config/github-copilot/apps.json", 100);
    writeAged(home / ".config/github-copilot/versions-cache/v", 5000);
    // Configuration of the editor plug-ins lives beside it and is not cache.
    writeAged(home / ".config/github-copilot/versions.json", 100);
    writeAged(home / ".config/github-copilot/intellij/mcp.json", 300);
    writeAged(home / ".config/github-copilot/intellij/copilot-intellij.db", 8000);
    writeAged(home / ".config/github-copilot/logs/ls.log", 4000);
    writeAged(home / ".config/TabNine/tabnine_config.json", 300);
    writeText(home / ".cody/oauth-token", "sgp_a1b2c3d4e5f60718293a4b5c6d7e8f9\n");

    const auto found = scanByPath(home.path());
    std::vector<std::string> paths;
    for (const auto& [path, f] : found) paths.push_back(path);
    // A tool's whole home (its configuration folder, LM Studio's folder in the cache
    // home) offers only what is named as a cache or a log; PyTorch's cache offers all of
    // itself but the model folder the slimmer lists.
    const std::vector<std::string> expected = {".cache/torch/hub/repo-clone", ".cache/torch/kernels",
                                               ".config/github-copilot/logs", ".config/github-copilot/versions-cache"};
    EXPECT_EQ(paths, expected);

    const std::vector<std::pair<std::string, bool>> names = {
        {"hosts.json", true}, {"GitHub_Token", false}, {"token", true}, {"credentials", true}, {"index-v2", false}, {"logs", false}};
    for (const auto& [name, signIn] : names) EXPECT_EQ(isSignInFileName(name), signIn) << name;
}

// A tool's cache is one row whatever its folder is called, with what must stay in it
// named beside it; a tool's home is not one.
TEST(AICleanScannerTest, AToolsCacheIsOneRowWhateverItsName) {
    TempDir home;
    writeAged(home / ".cache/torch/kernels/k.bin", 5000);
    writeAged(home / ".cache/torch/hub/pytorch_vision_main/hubconf.bin", 5000);
    // LM Studio's folder is its home: without a model folder yet, its chats still stay.
    writeAged(home / ".cache/lm-studio/conversations/c.json", 500);
    for (int i = 0; i < 200; ++i) writeAged(home / ".claude/cache/statsig" / ("s" + std::to_string(i)), 3000);
    writeAged(home / ".gemini/cache/blob", 3000);
    writeText(home / ".gemini/cache/index.sqlite", std::string("SQLite format 3") + '\0' + std::string(4096, 'x'));
    const auto found = scanByPath(home.path());
    std::map<std::string, std::pair<std::string, bool>> got;
    for (const auto& [path, f] : found) got[path] = {f.displayName, f.recommended};
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        {".cache/torch", {"Cache: torch", true}},
        {".claude/cache", {"Cache: cache", true}},
        // What must stay is named beside the cache, unticked.
        {".gemini/cache", {"Cache: cache", false}},
    };
    EXPECT_EQ(got, expected);
}

TEST(AICleanScannerTest, WorktreesAreNeverPreselectedAndDirtyOnesAreFlagged) {
    TempDir home;
    for (const char* name : {"clean", "dirty"}) {
        const fs::path repo = home / ".claude/worktrees" / name;
        writeText(repo / "file.txt", "one\n");
        git(repo, {"init", "-q"});
        git(repo, {"add", "file.txt"});
        git(repo, {"commit", "-q", "-m", "start"});
    }
    writeText(home / ".claude/worktrees/dirty/file.txt", "two\n");
    writeAged(home / ".claude/worktrees/not-a-repo/notes", 100);
    writeAged(home / ".claude/worktrees/fix-oauth-token/notes", 100);

    const auto found = scanByPath(home.path());
    // A worktree goes whole or not at all, whatever a file or the folder is called.
    ASSERT_EQ(found.size(), 4u);
    EXPECT_TRUE(found.count(".claude/worktrees/fix-oauth-token"));
    for (const auto& [path, f] : found) EXPECT_FALSE(f.recommended) << path;
    EXPECT_FALSE(found.at(".claude/worktrees/clean").flagged);
    EXPECT_TRUE(found.at(".claude/worktrees/dirty").flagged);
    EXPECT_FALSE(found.at(".claude/worktrees/not-a-repo").flagged);
}

}  // namespace
