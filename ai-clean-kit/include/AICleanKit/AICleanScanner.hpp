#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AICleanKit/AICleanModel.hpp"
#include "Platform/HomeLayout.hpp"

namespace AICleanKit {

/// Folders that belong to the model-weight slimmer: the resolved folders of every
/// model rule that exist below the home folder, lexically normal. The cache cleaner
/// lists nothing equal to or below one of them, and splits a folder that holds one,
/// so no folder shows up on both screens.
std::vector<std::filesystem::path> modelClaimedFolders(const Platform::HomeLayout& layout);

/// Whether a file name looks like where a tool keeps its sign-in (tokens, OAuth hosts,
/// credentials); such entries are never offered for removal.
bool isSignInFileName(std::string_view name);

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
