#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AICleanKit/AICleanModel.hpp"
#include "FullCleanerKit/UserData.hpp"
#include "Platform/HomeLayout.hpp"

namespace AICleanKit {

using FullCleanerKit::isCacheOrLogName;
using FullCleanerKit::isSignInFileName;

/// Whether the rule names a tool's whole configuration folder (".config/<tool>"): its
/// settings and sign-in live there beside caches, so only children named as caches or
/// logs are offered from it.
bool isConfigurationRoot(const AICleanRule& rule);

/// Whether the checkout at `folder` has changes git has not committed. A folder
/// without a ".git" entry has none; a checkout whose state cannot be read counts as
/// changed. Runs `git` (absolute path) with file-system monitors and optional locks
/// off, so the user's repository configuration cannot run commands.
bool worktreeHasUncommittedChanges(const std::filesystem::path& folder, const std::string& gitExecutable);

/// What git reports not committed in the checkout at `folder` ("status --porcelain",
/// run as worktreeHasUncommittedChanges runs it): empty when nothing, absent when its
/// state cannot be read. A folder without a ".git" entry has nothing.
std::optional<std::string> worktreeStatus(const std::filesystem::path& folder,
                                          const std::string& gitExecutable);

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
