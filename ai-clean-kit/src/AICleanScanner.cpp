#include "AICleanKit/AICleanScanner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "AICleanKit/AIModelModel.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/KeptUserData.hpp"
#include "Platform/PathContainment.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;

bool isConfigurationRoot(const AICleanRule& rule) {
    const fs::path relative(rule.relativePath);
    return std::distance(relative.begin(), relative.end()) == 2 && *relative.begin() == ".config";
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
    const Platform::KeptUserData kept(layout);
    struct Candidate {
        fs::path url;
        const AICleanRule* rule;
        std::string name;
    };
    std::vector<Candidate> candidates;
    std::set<fs::path> seen;

    // Weights stay on the slimmer's screen, sign-in and a tool's own data stay put,
    // whatever kind of data the rule names; a folder holding weights is offered in the
    // parts that hold none.
    auto take = [&](const fs::path& entry, const AICleanRule& rule, const std::string& name) {
        for (const fs::path& part : kept.offerable(entry)) {
            std::string shown = name;
            const fs::path relative = part.lexically_relative(entry);
            if (!relative.empty() && relative != ".") shown += "/" + relative.string();
            if (!seen.insert(part.lexically_normal()).second) continue;
            candidates.push_back({part, &rule, shown});
        }
    };

    for (const AICleanRule& rule : rules) {
        const bool configurationRoot = isConfigurationRoot(rule);
        for (const fs::path& folder : layout.existing(rule.relativePath)) {
            std::error_code ec;
            if (!fs::exists(folder, ec)) continue;
            // A tool's whole home (its configuration folder, or its folder right in the
            // cache home) keeps settings, sign-in and conversations beside its caches.
            const bool namesOnly = configurationRoot || kept.isToolHomeInCache(folder);
            if (rule.perChild) {
                for (const fs::path& entry : Platform::listFolderEntries(folder))
                    if (!namesOnly || isCacheOrLogName(entry.filename().native()))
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
