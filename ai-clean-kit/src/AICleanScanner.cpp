#include "AICleanKit/AICleanScanner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "AICleanKit/AIModelModel.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/PathContainment.hpp"
#include "ScanSupport.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;

std::vector<fs::path> modelClaimedFolders(const Platform::HomeLayout& layout) {
    return FullCleanerKit::modelFolderPlaces(layout);
}

bool isConfigurationRoot(const AICleanRule& rule) {
    const fs::path relative(rule.relativePath);
    return std::distance(relative.begin(), relative.end()) == 2 && *relative.begin() == ".config";
}

bool isCacheOrLogName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return (lower.find("cache") != std::string::npos || lower.find("log") != std::string::npos) &&
           !isSignInFileName(name);
}

bool worktreeHasUncommittedChanges(const fs::path& folder, const std::string& gitExecutable) {
    struct stat info {};
    if (::lstat((folder / ".git").c_str(), &info) != 0) return false;
    const auto result = CommandKit::CommandRunner::run(
        gitExecutable,
        {"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-c", "core.hooksPath=/dev/null",
         "-C", folder.string(), "status", "--porcelain", "--untracked-files=normal", "--ignore-submodules=none"},
        10.0, 1'048'576, CommandKit::Environment{{"LC_ALL", "C"}, {"GIT_OPTIONAL_LOCKS", "0"},
                                                 {"GIT_CONFIG_NOSYSTEM", "1"}, {"HOME", "/nonexistent"},
                                                 {"PATH", "/usr/bin:/bin"}});
    const bool clean = !result.launchError && !result.timedOut && !result.outputTruncated && result.exitCode == 0 &&
                       result.stdoutText.empty();
    return !clean;
}

std::vector<AICleanItem> AICleanScanner::scan() const {
    const std::vector<fs::path> claimed = modelClaimedFolders(layout);
    struct Candidate {
        fs::path url;
        const AICleanRule* rule;
        std::string name;
    };
    std::vector<Candidate> candidates;
    std::set<fs::path> seen;

    // An entry that holds a folder of the slimmer is split into its own entries, so the
    // weights stay on the slimmer's screen and the rest of the folder stays cleanable.
    std::function<void(const fs::path&, const AICleanRule&, const std::string&)> take =
        [&](const fs::path& entry, const AICleanRule& rule, const std::string& name) {
            const fs::path normal = entry.lexically_normal();
            // Sign-in state kept beside a tool's cache is not cache: removing it logs the user out.
            switch (FullCleanerKit::judgeSweepEntry(entry, claimed, rule.kind == AICleanDataKind::cache)) {
                case FullCleanerKit::SweepVerdict::skip: return;
                case FullCleanerKit::SweepVerdict::split:
                    for (const fs::path& child : ScanSupport::visibleEntries(entry))
                        take(child, rule, name + "/" + child.filename().string());
                    return;
                case FullCleanerKit::SweepVerdict::offer: break;
            }
            if (!seen.insert(normal).second) return;
            candidates.push_back({entry, &rule, name});
        };

    for (const AICleanRule& rule : rules) {
        const bool configurationRoot = isConfigurationRoot(rule);
        for (const fs::path& folder : layout.existing(rule.relativePath)) {
            std::error_code ec;
            if (!fs::exists(folder, ec)) continue;
            if (rule.perChild) {
                for (const fs::path& entry : ScanSupport::visibleEntries(folder))
                    if (!configurationRoot || isCacheOrLogName(entry.filename().native()))
                        take(entry, rule, entry.filename().string());
            } else {
                take(folder, rule, rule.relativePath);
            }
        }
    }

    std::vector<fs::path> urls;
    urls.reserve(candidates.size());
    for (const Candidate& c : candidates) urls.push_back(c.url);
    const auto usages = DiskAnalyzerKit::FastDiskUsage::measureAll(urls);

    std::vector<AICleanItem> items;
    for (std::size_t i = 0; i < candidates.size() && i < usages.size(); ++i) {
        const Candidate& c = candidates[i];
        const auto& usage = usages[i];
        if (usage.bytes < 1) continue;
        bool recommended = true;
        if (c.rule->retentionDays) {
            const auto cutoff = now() - std::chrono::seconds(std::int64_t{*c.rule->retentionDays} * 86'400);
            recommended = !usage.newest || *usage.newest < cutoff;
        }
        AICleanItem item = AICleanItem::make(c.url, c.rule->tool, c.rule->kind,
                                             std::string(displayName(c.rule->kind)) + ": " + c.name, usage.bytes,
                                             usage.newest, recommended);
        if (c.rule->kind == AICleanDataKind::worktrees) {
            // A worktree may hold an agent's unmerged work: the user picks it by hand.
            item.isRecommended = false;
            item.hasUncommittedChanges = worktreeHasUncommittedChanges(c.url, gitExecutable);
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace AICleanKit
