#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AICleanKit/AICleanModel.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/HomeLayout.hpp"

namespace AICleanKit {

/// Folders that belong to the model-weight slimmer: every place a model rule can mean
/// below the home folder, lexically normal. The cache cleaner
/// lists nothing equal to or below one of them, and splits a folder that holds one,
/// so no folder shows up on both screens.
std::vector<std::filesystem::path> modelClaimedFolders(const Platform::HomeLayout& layout);

using FullCleanerKit::isSignInFileName;

/// Whether the rule names a tool's whole configuration folder (".config/<tool>"): its
/// settings and sign-in live there beside caches, so only children named as caches or
/// logs are offered from it.
bool isConfigurationRoot(const AICleanRule& rule);
/// "cache" or "log" in any case anywhere in the name, and not a sign-in file's name.
bool isCacheOrLogName(std::string_view name);

/// Whether the checkout at `folder` has changes git has not committed. A folder
/// without a ".git" entry has none; a checkout whose state cannot be read counts as
/// changed. Runs `git` (absolute path) with file-system monitors and optional locks
/// off, so the user's repository configuration cannot run commands.
bool worktreeHasUncommittedChanges(const std::filesystem::path& folder, const std::string& gitExecutable);

/// Finds the items of the cache rules below one home folder. Read-only and blocking;
/// never fails: what cannot be listed or measured contributes nothing.
struct AICleanScanner {
    Platform::HomeLayout layout;
    std::vector<AICleanRule> rules = AICleanRules::all();
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
    std::string gitExecutable = "/usr/bin/git";

    explicit AICleanScanner(Platform::HomeLayout homeLayout) : layout(std::move(homeLayout)) {}

    std::vector<AICleanItem> scan() const;
};

}  // namespace AICleanKit
