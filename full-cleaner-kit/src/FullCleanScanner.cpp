/*
 * Lists what a cleanup could remove, one category per call of scan. Folder sweeps collect paths
 * and hand them to scanEntries, where KeptUserData judges and sizes each one and an age limit
 * decides the recommendation. App leftovers and tool caches go through the same judge but are
 * listed only if the folder may go whole. A tool's cache folder is learned by running the tool:
 * findTool, runTool and acceptableToolPath must follow each other in that order. The scanning
 * methods are const and work from the layout, age limit and environment given at construction, so
 * one scanner can serve several category scans.
 */
#include "FullCleanerKit/FullCleanScanner.hpp"

#include "InstalledAppsKit/OrphanRule.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "BaseKit/PathContainment.hpp"
#include "BaseKit/Utf8Sanitize.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/FolderListing.hpp"

namespace FullCleanerKit {

namespace {

namespace fs = std::filesystem;
using DiskAnalyzerKit::FastDiskUsage::Usage;

// Joins the levels of a displayed name, such as miniconda3 and pkgs. It belongs to the shown text
// and must not end up in a path.
constexpr const char* kSeparator = " \xE2\x80\xBA ";
// Handed to the runner as its output limit. runTool treats output cut off there as a failure, so a
// shortened answer is never parsed as a path.
constexpr std::int64_t kToolOutputLimit = 1'048'576;

// The length test has to come first: with a shorter text the subtraction would wrap around and
// substr would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
// missing. Any failure of the call, lack of permission included, reads as "not there".
bool pathExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Text made of whitespace alone becomes the empty string, which acceptableToolPath later refuses.
std::string trimmed(const std::string& text) {
    const char* ws = " \t\r\n\v\f";
    const auto begin = text.find_first_not_of(ws);
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(ws);
    return text.substr(begin, end - begin + 1);
}

// The sort is stable, so items of equal size keep the order in which they were collected.
void sortLargestFirst(std::vector<FullCleanItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const FullCleanItem& a, const FullCleanItem& b) { return a.sizeBytes > b.sizeBytes; });
}

// True when candidate is the folder itself or lies above it: for /home/u both /home/u and /home
// match, /home/u/x does not. Only the second argument is normalized here, so the caller must pass
// a candidate already in normal form.
bool isAncestorOrSelf(const fs::path& candidate, const fs::path& of) {
    return BaseKit::isSameOrInside(of.lexically_normal().native(), candidate.native());
}

}  // namespace

FullCleanScanner::FullCleanScanner(Platform::HomeLayout layoutIn, int minAgeDaysIn, ScannerEnvironment environmentIn)
    : layout(std::move(layoutIn)), minAgeDays(minAgeDaysIn), environment(std::move(environmentIn)) {}

// Maps a category to its search. launchServices has no files to list and yields nothing; the
// return after the switch serves a value that matches no enumerator.
std::vector<FullCleanItem> FullCleanScanner::scan(FullCleanCategory category) const {
    switch (category) {
        case FullCleanCategory::userSystemCaches: {
            // The literal folder and its Linux counterpart form one sweep, sorted together.
            std::vector<FullCleanItem> items;
            for (const fs::path& root : layout.candidates("Library/Caches")) {
                std::vector<FullCleanItem> part = scanChildren(root, category, "");
                items.insert(items.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
            }
            // conda keeps the packages it downloaded and unpacked beside its
            // environments, in its install folder: each package is one unit, the
            // environments are no cache.
            std::vector<fs::path> conda;
            // Runs parallel to conda: scanEntries pairs path and name by index, so both lists grow
            // together and only after the existence check.
            std::vector<std::string> condaNames;
            for (const char* root : {".conda", "miniconda3", "anaconda3", "miniforge3", "mambaforge"}) {
                const fs::path pkgs = homeURL() / root / "pkgs";
                if (!pathExists(pkgs)) continue;
                conda.push_back(pkgs);
                condaNames.push_back(std::string(root) + kSeparator + "pkgs");
            }
            // The pkgs folders go in as entries themselves, not their children, which leaves the
            // split into packages to KeptUserData. A part found below pkgs gets its relative path
            // appended to the name.
            std::vector<FullCleanItem> part = scanEntries(conda, condaNames, category, "");
            items.insert(items.end(), std::make_move_iterator(part.begin()),
                         std::make_move_iterator(part.end()));
            sortLargestFirst(items);
            return items;
        }
        case FullCleanCategory::appContainers: return scanContainerCaches(false);
        case FullCleanCategory::groupContainers: return scanContainerCaches(true);
        case FullCleanCategory::appLeftovers: return scanAppLeftovers();
        case FullCleanCategory::simulatorRuntimes: return scanSimulatorData();
        case FullCleanCategory::xcodeDeviceSupport: return scanDeviceSupport();
        case FullCleanCategory::homebrewCache: return scanHomebrewCache();
        case FullCleanCategory::goBuildCache: return scanGoBuildCache();
        case FullCleanCategory::launchServices: return {};
    }
    return {};
}

// A folder that cannot be listed gives an empty result, not an error, so callers can try places
// that may not exist on this system.
std::vector<FullCleanItem> FullCleanScanner::scanChildren(const fs::path& folder, FullCleanCategory category,
                                                          const std::string& namePrefix) const {
    const auto names = Platform::listFolderNames(folder);
    if (!names) return {};
    std::vector<fs::path> entries;
    for (const std::string& name : *names) entries.push_back(folder / name);
    return scanEntries(entries, *names, category, namePrefix);
}

// Turns paths into items. entries and names must have equal length and order. One entry may give
// no item, one, or several, because the judge answers with a list of parts for each. Age never
// hides an item, it only withholds the recommendation.
std::vector<FullCleanItem> FullCleanScanner::scanEntries(const std::vector<fs::path>& entries,
                                                         const std::vector<std::string>& names,
                                                         FullCleanCategory category,
                                                         const std::string& namePrefix) const {
    // With 7 days the cutoff lies 604,800 seconds back. The cast widens before the multiplication,
    // so a large day count cannot overflow int.
    const auto cutoff =
        environment.now() - std::chrono::seconds(static_cast<std::int64_t>(minAgeDays) * 86'400);
    // What is the user's (weights, databases, documents, editor history, sign-in), what
    // cannot be read and what lies beside it is never cache, however old: a folder
    // holding it is listed unticked with its reason, split only where a layout says
    // where its units are. The walk that judges each child also sizes it.
    const KeptUserData kept(layout);
    const std::vector<std::vector<OfferablePart>> offered = kept.offerableAll(entries);
    std::vector<FullCleanItem> items;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (const OfferablePart& part : offered[e]) {
            const Usage& usage = part.usage;
            if (usage.bytes <= 0) continue;
            std::string shown = names[e];
            // A part below its entry shows the way down to it: entry tool with part tool/a/b is
            // named by tool, a and b. When the part is the entry itself the relative path would be
            // ".", which the test keeps out of the name.
            if (BaseKit::isInside(BaseKit::standardizedPath(part.path),
                                  BaseKit::standardizedPath(entries[e])))
                for (const fs::path& piece : part.path.lexically_relative(entries[e])) shown += kSeparator + piece.string();
            // Something changed exactly at the cutoff already counts as old enough, and so does a
            // part without a known newest time. Age alone is not sufficient: the judge must also
            // allow the tick.
            const bool recommended = part.mayTick() && !(usage.newest && *usage.newest > cutoff);
            // Only the shown name is sanitized. The path keeps its raw bytes, since a changed byte
            // would no longer find the file.
            items.push_back(FullCleanItem::make(part.path, namePrefix + BaseKit::sanitizeUtf8(shown),
                                                usage.bytes, usage.newest, category, recommended));
            if (part.kept) items.back().keptNote = keptReason(part.kept->kind, part.kept->path);
            // The clean needs the units again: it hands them to planMove and uses them to decide
            // which other selected items leave together with this one.
            items.back().units = part.units;
            items.back().unitsKept = part.unitsKept;
        }
    }
    sortLargestFirst(items);
    return items;
}

// Each container's caches are sorted on their own and prefixed with the container's name, so the
// result is grouped by container and not ordered by size overall.
std::vector<FullCleanItem> FullCleanScanner::scanContainerCaches(bool group) const {
    const std::string rootRelative = group ? "Library/Group Containers" : "Library/Containers";
    const std::string cachesRelative = group ? "Library/Caches" : "Data/Library/Caches";
    const FullCleanCategory category = group ? FullCleanCategory::groupContainers : FullCleanCategory::appContainers;
    std::vector<FullCleanItem> items;
    const std::vector<fs::path> roots = layout.candidates(rootRelative);
    for (std::size_t r = 0; r < roots.size(); ++r) {
        const auto names = Platform::listFolderNames(roots[r]);
        if (!names) continue;
        for (const std::string& name : *names) {
            // The same position in the layout's answer is the same kind of place: the
            // macOS container's caches for the literal root, Flatpak's cache folder for
            // its counterpart.
            const std::vector<fs::path> caches = layout.candidates(rootRelative + "/" + name + "/" + cachesRelative);
            // The layout may give fewer answers for the long path than for the root, so the index
            // is checked before it is used.
            if (r >= caches.size()) continue;
            std::vector<FullCleanItem> part =
                scanChildren(caches[r], category, BaseKit::sanitizeUtf8(name) + kSeparator);
            items.insert(items.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
    }
    return items;
}

// Asks the orphan rule alone, built anew for each call, without the AppImage checks that
// offeredAsAppLeftover adds.
bool isLeftoverName(const std::string& base, const std::set<std::string>& installed) {
    return InstalledAppsKit::OrphanRule(installed, {}).isOrphan(base);
}

bool offeredAsAppLeftover(const std::string& name, const InstalledAppsKit::OrphanRule& rule,
                          const InstalledAppsKit::InstalledSet& installed) {
    // The rule compares identifiers, so one known suffix is cut first: org.example.App.savedState
    // loses 11 characters and org.example.App.plist loses 6, both leaving org.example.App. Other
    // names are judged as they stand.
    std::string base = name;
    if (endsWith(name, ".plist"))
        base = name.substr(0, name.size() - 6);
    else if (endsWith(name, ".savedState"))
        base = name.substr(0, name.size() - 11);
    if (!rule.isOrphan(base)) return false;
    // A name an AppImage may go by may be a live application's: this category has no
    // place for "possibly in use", so it is left out; so is every name when the search
    // for AppImages stopped short of the home.
    return !installed.appImageMayOwn(base) && !installed.appImageSearchIncomplete;
}

// Filters by name first and judges contents afterwards, so the costly walk covers only names that
// belong to no installed application. The clean repeats the name test right before it moves a
// leftover.
std::vector<FullCleanItem> FullCleanScanner::scanAppLeftovers() const {
    static const char* kRoots[] = {"Library/Application Support", "Library/Caches", "Library/Preferences",
                                   "Library/Saved Application State", "Library/Containers"};
    const InstalledAppsKit::InstalledSet installed = InstalledAppsKit::readInstalledSet(installedPlaces());
    // The uninstaller's orphan screen judges the same folders by this same rule.
    const InstalledAppsKit::OrphanRule rule(installed, {});
    // Should two roots lead to the same folder, the normalized path lets it through once only;
    // otherwise its size would be listed twice.
    std::set<std::string> accepted;
    std::vector<fs::path> candidates;
    std::vector<std::string> names;
    for (const char* relative : kRoots) {
        for (const fs::path& root : layout.candidates(relative)) {
            const auto entries = Platform::listFolderNames(root);
            if (!entries) continue;
            for (const std::string& name : *entries) {
                if (!offeredAsAppLeftover(name, rule, installed)) continue;
                const fs::path path = (root / name).lexically_normal();
                if (!accepted.insert(path.native()).second) continue;
                candidates.push_back(root / name);
                names.push_back(name);
            }
        }
    }
    // A leftover holding anything of the user's is no leftover to offer whole, and its
    // parts mean nothing alone: only what may go whole is listed, sized by the walk that judged it.
    const std::vector<std::vector<OfferablePart>> offered = KeptUserData(layout).offerableAll(candidates);
    std::vector<FullCleanItem> items;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // This test stands before front(), which must not be called on an empty list of parts.
        if (!offersWhole(offered[i], candidates[i])) continue;
        const Usage& usage = offered[i].front().usage;
        if (usage.bytes < 1) continue;
        // The final false means a leftover is never recommended, whatever its age: the user has to
        // tick it.
        items.push_back(FullCleanItem::make(candidates[i], BaseKit::sanitizeUtf8(names[i]), usage.bytes,
                                            usage.newest, FullCleanCategory::appLeftovers, false));
    }
    sortLargestFirst(items);
    return items;
}

// Both the scan and the check before a move read the installed applications from these places, so
// the two cannot disagree about where to look. Values set in the environment take precedence, and
// the defaults fill in for Flatpak installations and the search budget when nothing is set.
InstalledAppsKit::InstalledPlaces FullCleanScanner::installedPlaces() const {
    std::vector<fs::path> appFolders = environment.applicationFolders;
    appFolders.push_back(homeURL() / "Applications");
    auto places = InstalledAppsKit::InstalledPlaces::forLayout(
        layout, std::move(appFolders),
        environment.flatpakInstallations.value_or(
            InstalledAppsKit::defaultFlatpakInstallations(layout.bases().dataHome)),
        environment.desktopEntryFolders, environment.appImageFolders);
    places.linkTargets = environment.linkTargets;
    if (environment.appImageSearchBudget) places.appImageSearchBudget = *environment.appImageSearchBudget;
    return places;
}

// Order holds only within one folder: entries from Caches come before those from Devices, whatever
// their sizes.
std::vector<FullCleanItem> FullCleanScanner::scanSimulatorData() const {
    std::vector<FullCleanItem> items;
    for (const char* sub : {"Caches", "Devices"}) {
        for (const fs::path& folder : layout.candidates(std::string("Library/Developer/CoreSimulator/") + sub)) {
            auto part = scanChildren(folder, FullCleanCategory::simulatorRuntimes, std::string(sub) + kSeparator);
            items.insert(items.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
    }
    return items;
}

std::vector<FullCleanItem> FullCleanScanner::scanDeviceSupport() const {
    std::vector<FullCleanItem> items;
    for (const char* platform : {"iOS", "watchOS", "tvOS", "visionOS"}) {
        const std::string folder = std::string(platform) + " DeviceSupport";
        for (const fs::path& path : layout.candidates("Library/Developer/Xcode/" + folder)) {
            // The prefix leaves out the word DeviceSupport, so a child 17.0 of the iOS folder is
            // shown under iOS.
            auto part = scanChildren(path, FullCleanCategory::xcodeDeviceSupport, std::string(platform) + kSeparator);
            items.insert(items.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
    }
    return items;
}

// The first match in the order of toolSearchDirectories wins. stat follows links, so a tool
// installed as a link is found, and the regular-file test is needed because a directory can pass
// the X_OK check too.
std::optional<std::string> FullCleanScanner::findTool(const std::string& name) const {
    for (const fs::path& folder : environment.toolSearchDirectories) {
        const std::string path = folder.native() + "/" + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

// Gives nothing on any kind of failure, including a timeout or truncated output. A successful run
// that prints nothing still gives a value, the empty string, and the cleanup depends on that to
// tell success from failure.
std::optional<std::string> FullCleanScanner::runTool(const std::string& executable,
                                                     const std::vector<std::string>& arguments,
                                                     double timeout) const {
    const CommandKit::CommandResult result =
        CommandKit::CommandRunner::run(executable, arguments, timeout, kToolOutputLimit, std::nullopt, 0.5);
    if (result.launchError || result.timedOut || result.outputTruncated || result.exitCode != 0) return std::nullopt;
    return trimmed(result.stdoutText);
}

// Accepts the first non-empty line of a tool's answer if it is an absolute path in normal form.
// For example /home/u/.cache/go-build/ becomes /home/u/.cache/go-build, while /home/u/../x is
// refused because its normal form differs.
std::optional<fs::path> FullCleanScanner::acceptableToolPath(const std::string& output) const {
    std::string line;
    std::size_t start = 0;
    // Empty output passes through the loop once, finds no line, and ends because start is then 1
    // and the size 0.
    while (start <= output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) {
            line = output.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    if (line.empty() || line.front() != '/') return std::nullopt;
    // The slash must go before the comparisons below, as a path with a trailing slash is not equal
    // to the same path without one.
    if (line.size() > 1 && line.back() == '/') line.pop_back();
    const fs::path path(line);
    if (path.lexically_normal().native() != line || line == "/") return std::nullopt;
    // A tool misconfigured to report a whole personal or XDG folder must not turn
    // that folder into one cleanable item.
    if (isAncestorOrSelf(path, homeURL())) return std::nullopt;
    const Platform::XdgBaseDirs& bases = layout.bases();
    // Only the base folders themselves are refused. One below them, such as go-build in the cache
    // folder, is the usual answer and stays allowed.
    for (const fs::path& base : {bases.cacheHome, bases.configHome, bases.dataHome, bases.stateHome}) {
        if (base.lexically_normal() == path) return std::nullopt;
    }
    return path;
}

namespace {

// Each step may end the search with an empty list, so a tool that is not installed, fails or names
// an unusable folder simply adds no item. The item is recommended regardless of the age limit; its
// newest time is only recorded.
std::vector<FullCleanItem> toolCacheItem(const FullCleanScanner& scanner, const std::string& tool,
                                         const std::vector<std::string>& query, const char* displayName,
                                         FullCleanCategory category) {
    const auto executable = scanner.findTool(tool);
    if (!executable) return {};
    const auto output = scanner.runTool(*executable, query, scanner.environment.toolQueryTimeout);
    if (!output) return {};
    const auto path = scanner.acceptableToolPath(*output);
    // A tool can name its cache folder before it has ever created it.
    if (!path || !pathExists(*path)) return {};
    // The tool empties the whole folder: it is offered only when nothing in it is the user's.
    const auto parts = KeptUserData(scanner.layout).offerable(*path);
    if (!offersWhole(parts, *path)) return {};
    const Usage& usage = parts.front().usage;
    if (usage.bytes <= 0) return {};
    return {FullCleanItem::make(*path, displayName, usage.bytes, usage.newest, category, true)};
}

}  // namespace

// Asking brew finds a cache moved by its own settings, which a fixed path would miss.
std::vector<FullCleanItem> FullCleanScanner::scanHomebrewCache() const {
    return toolCacheItem(*this, "brew", {"--cache"}, "Homebrew downloads cache", FullCleanCategory::homebrewCache);
}

std::vector<FullCleanItem> FullCleanScanner::scanGoBuildCache() const {
    return toolCacheItem(*this, "go", {"env", "GOCACHE"}, "Go build/test cache", FullCleanCategory::goBuildCache);
}

}  // namespace FullCleanerKit
