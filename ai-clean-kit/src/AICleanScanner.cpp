#include "AICleanKit/AICleanScanner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "AICleanKit/AIModelModel.hpp"
#include "BaseKit/PathContainment.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/FolderListing.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;

bool isConfigurationRoot(const AICleanRule& rule) {
    const fs::path relative(rule.relativePath);
    return std::distance(relative.begin(), relative.end()) == 2 && *relative.begin() == ".config";
}

std::optional<std::string> worktreeStatus(const fs::path& folder, const std::string& gitExecutable) {
    struct stat info {};
    if (::lstat((folder / ".git").c_str(), &info) != 0) return std::string();
    const auto result = CommandKit::CommandRunner::run(
        gitExecutable,
        {"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-c", "core.hooksPath=/dev/null",
         "-C", folder.string(), "status", "--porcelain", "-z", "--untracked-files=all",
         "--ignore-submodules=none"},
        10.0, 1'048'576,
        CommandKit::Environment{{"LC_ALL", "C"},
                                {"GIT_OPTIONAL_LOCKS", "0"},
                                {"GIT_CONFIG_NOSYSTEM", "1"},
                                {"HOME", "/nonexistent"},
                                {"PATH", "/usr/bin:/bin"}});
    if (result.launchError || result.timedOut || result.outputTruncated || result.exitCode != 0)
        return std::nullopt;
    // The same files still not committed may have been edited since: each one's length
    // and change time go with the report, so any edit shows as another report.
    std::string out = result.stdoutText;
    const std::string& text = result.stdoutText;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        const std::string record = text.substr(at, end - at);
        at = end + 1;
        if (record.size() < 4) continue;
        // A rename or copy names its origin in the next record.
        if (record[0] == 'R' || record[0] == 'C') at = std::min(text.find('\0', at), text.size()) + 1;
        struct stat file {};
        if (::lstat((folder / record.substr(3)).c_str(), &file) != 0) continue;
        out += "\n" + std::to_string(file.st_size) + ":" + std::to_string(file.st_ctim.tv_sec) + "." +
               std::to_string(file.st_ctim.tv_nsec);
    }
    return out;
}

bool worktreeHasUncommittedChanges(const fs::path& folder, const std::string& gitExecutable) {
    const auto status = worktreeStatus(folder, gitExecutable);
    return !status || !status->empty();
}

std::vector<AICleanItem> AICleanScanner::scan() const {
    const FullCleanerKit::KeptUserData kept(layout);
    struct Candidate {
        fs::path url;
        const AICleanRule* rule;
        std::string name;
        // Sized by the walk that judged it; absent for a worktree, walked as it is listed.
        std::optional<DiskAnalyzerKit::FastDiskUsage::Usage> usage;
        BaseKit::Sentence keptNote;
        std::vector<std::string> kept = {};
        std::vector<FullCleanerKit::CacheUnit> units = {};
        std::size_t unitsKept = 0;
        bool wholeCache = false;
    };
    std::vector<Candidate> candidates;
    std::set<fs::path> seen;

    struct Entry {
        fs::path path;
        const AICleanRule* rule;
        std::string name;
        bool namedAsCache = false;
    };
    std::vector<Entry> entries;
    for (const AICleanRule& rule : rules) {
        const bool configurationRoot = isConfigurationRoot(rule);
        for (const fs::path& folder : layout.existing(rule.relativePath)) {
            std::error_code ec;
            if (!fs::exists(folder, ec)) continue;
            // A tool's whole home (its configuration folder, or its folder right in the
            // cache home) keeps settings, sign-in and conversations beside its caches.
            const bool namesOnly = configurationRoot || kept.isToolHomeInCache(folder);
            // A tool's cache ("~/.claude/cache", PyTorch's "~/.cache/torch", whatever its
            // name) is one cache as the user knows it: one row, what must stay in it
            // named beside it (offerable), never a row per entry; so is a browser-family
            // cache, known by its layout. Sessions, worktrees and logs are listed one by
            // one, each with its own age; a tool's home (".cody") offers its children,
            // and a tool's whole home only those named as a cache or a log.
            if (rule.perChild && rule.kind == AICleanDataKind::cache && !configurationRoot && !rule.toolHome) {
                entries.push_back({folder, &rule, folder.filename().string(), true});
            } else if (rule.perChild && !FullCleanerKit::isBrowserCacheFolder(folder)) {
                for (const fs::path& entry : Platform::listFolderEntries(folder))
                    if (!namesOnly || isCacheOrLogName(entry.filename().native()))
                        entries.push_back({entry, &rule, entry.filename().string()});
            } else if (rule.perChild) {
                entries.push_back({folder, &rule, folder.filename().string()});
            } else {
                entries.push_back({folder, &rule, rule.relativePath});
            }
        }
    }

    // A worktree is an agent's checkout: it goes whole or not at all, with the reasons to
    // think twice shown beside it. Everything else leaves only in the parts that hold
    // nothing of the user's.
    std::vector<fs::path> judged;
    std::vector<bool> judgedAsCache;
    std::vector<std::size_t> judgedAt;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].rule->kind == AICleanDataKind::worktrees) continue;
        judged.push_back(entries[i].path);
        judgedAsCache.push_back(entries[i].namedAsCache);
        judgedAt.push_back(i);
    }
    const auto offered = kept.offerableAll(judged, judgedAsCache);
    std::vector<const std::vector<FullCleanerKit::OfferablePart>*> partsOf(entries.size(), nullptr);
    for (std::size_t k = 0; k < judgedAt.size(); ++k) partsOf[judgedAt[k]] = &offered[k];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!partsOf[i]) {
            if (!seen.insert(entry.path.lexically_normal()).second) continue;
            const FullCleanerKit::Survey whole = kept.survey(entry.path);
            BaseKit::Sentence note;
            if (!whole.kept.empty()) note = FullCleanerKit::keptReason(whole.kept.front().kind, whole.kept.front().path);
            std::vector<std::string> keptPaths;
            for (const FullCleanerKit::Finding& f : whole.kept) keptPaths.push_back(f.path);
            candidates.push_back(
                {entry.path, entry.rule, entry.name, whole.usage, std::move(note), std::move(keptPaths)});
            continue;
        }
        for (const FullCleanerKit::OfferablePart& part : *partsOf[i]) {
            std::string shown = entry.name;
            if (BaseKit::isInside(BaseKit::standardizedPath(part.path),
                                  BaseKit::standardizedPath(entry.path)))
                shown += "/" + part.path.lexically_relative(entry.path).string();
            if (!seen.insert(part.path.lexically_normal()).second) continue;
            BaseKit::Sentence note;
            std::vector<std::string> keptPaths;
            if (part.kept) {
                note = FullCleanerKit::keptReason(part.kept->kind, part.kept->path);
                keptPaths.push_back(part.kept->path);
            }
            candidates.push_back({part.path, entry.rule, shown, part.usage, std::move(note), std::move(keptPaths),
                                  part.units, part.unitsKept,
                                  entry.namedAsCache && part.path.lexically_normal() == entry.path.lexically_normal()});
        }
    }

    std::vector<AICleanItem> items;
    for (const Candidate& c : candidates) {
        const auto& usage = *c.usage;
        if (usage.bytes < 1) continue;
        bool recommended = true;
        if (c.rule->retentionDays) {
            const auto cutoff = now() - std::chrono::seconds(std::int64_t{*c.rule->retentionDays} * 86'400);
            recommended = !usage.newest || *usage.newest < cutoff;
        }
        AICleanItem item = AICleanItem::make(c.url, c.rule->tool, c.rule->kind,
                                             std::string(displayName(c.rule->kind)) + ": " + c.name, usage.bytes,
                                             usage.newest, recommended);
        // What is not known to be a cache is listed with its reason, for the user to pick by hand.
        if (!c.keptNote.empty()) {
            item.isRecommended = false;
            item.keptNote = c.keptNote;
        }
        item.units = c.units;
        item.unitsKept = c.unitsKept;
        item.wholeCache = c.wholeCache;
        if (c.rule->kind == AICleanDataKind::worktrees) {
            // A worktree may hold an agent's unmerged work: the user picks it by hand.
            item.isRecommended = false;
            const auto status = worktreeStatus(c.url, gitExecutable);
            item.hasUncommittedChanges = !status || !status->empty();
            item.scannedStatus = status;
            item.keptNote = c.keptNote;
            item.scannedKept = c.kept;
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace AICleanKit
