/*
 * Finds what applications leave behind in a user's home folder and reports it as sized entries;
 * nothing is deleted here. One application is searched for by identifier through the rule table,
 * by plain name in the XDG base folders, or by dotfile name directly in the home folder. The
 * orphan search works the other way round and lists names that no installed application accounts
 * for. A search first collects matching paths, then sizes them in a single batch whose results are
 * paired back by index, then attaches identity and any refusal. Before orphans are acted on,
 * installedSince puts the same orphan question to a newer set of applications.
 */
#include "AppManagerKit/Leftovers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/VolumesBelow.hpp"

namespace AppManagerKit {

namespace fs = std::filesystem;

namespace {

// The string views point at literals in the table below, so the accessors can hand them out
// without any lifetime concern.
struct KindRow {
    LeftoverKind kind;
    std::string_view raw, display, localized, icon;
};

// The order matters twice: allLeftoverKinds lists the kinds in this order, and the first row
// answers for a kind that has no row.
constexpr KindRow kindRows[] = {
    {LeftoverKind::applicationSupport, "applicationSupport", "Application Support", "应用支持文件", "folder.fill"},
    {LeftoverKind::caches, "caches", "Caches", "缓存与临时数据", "internaldrive.fill"},
    {LeftoverKind::preferences, "preferences", "Preferences", "偏好设置", "gearshape.fill"},
    {LeftoverKind::savedState, "savedState", "Saved State", "保存的窗口与状态", "clock.arrow.circlepath"},
    {LeftoverKind::containers, "containers", "Container", "沙盒隔离容器", "shippingbox.fill"},
    {LeftoverKind::groupContainers, "groupContainers", "Group Container", "编组隔离容器", "square.stack.3d.up.fill"},
    {LeftoverKind::logs, "logs", "Logs", "运行诊断日志", "doc.text.fill"},
    {LeftoverKind::launchAgents, "launchAgents", "Launch Agent", "后台启动代理", "bolt.fill"},
    {LeftoverKind::httpStorages, "httpStorages", "HTTP Storage", "网络持久存储", "network"},
};

// Returns a reference into the static table, so it stays valid for the whole run.
const KindRow& row(LeftoverKind kind) {
    for (const KindRow& r : kindRows)
        if (r.kind == kind) return r;
    // A kind added to the enum without a row here would quietly read as Application Support.
    return kindRows[0];
}

// A text shorter than the prefix is simply unequal, because substr clamps the length instead of
// reading past the end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

/// Apple's own components (the help daemon's cache) exist on macOS only: a folder
/// named after one has no counterpart here.
bool isAppleComponentPlace(const std::string& relativeDir) {
    // Compared component by component, so "Caches/com.apple.helpd/Generated" is caught by its
    // middle part although the whole string begins with "Caches".
    for (const auto& part : fs::path(relativeDir))
        if (startsWith(part.native(), "com.apple.")) return true;
    return false;
}

// The searches list the folders they are given, so counterparts that do not exist are dropped
// here.
std::vector<fs::path> placesOf(const Platform::HomeLayout& layout, const std::string& relativeDir) {
    return placesOfRule(layout, relativeDir, true);
}

// A match before it is sized. The exact flag is false for names that only extend the identifier
// and for dotfiles, and is handed on to the LeftoverFile.
struct Hit {
    fs::path url;
    LeftoverKind kind;
    bool exact;
};

// Sized in one walk; each keeps what its name led to when it was found.
std::vector<LeftoverFile> measuredLeftovers(const std::vector<Hit>& hits) {
    std::vector<fs::path> urls;
    for (const Hit& h : hits) urls.push_back(h.url);
    // Results are paired with the hits by position, so urls must keep the order of hits and hold
    // one path for each.
    const auto usages = DiskAnalyzerKit::FastDiskUsage::measureAll(urls);
    std::vector<LeftoverFile> out;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // A hit without a usage still gets listed, with size 0 and no refusal, instead of reading
        // past the end of usages.
        out.push_back(LeftoverFile::make(hits[i].url, hits[i].kind, i < usages.size() ? usages[i].bytes : 0,
                                         hits[i].exact));
        // Taken from the path as it stands now, so that a later step can tell whether the name
        // still leads to the same item.
        out.back().identity = Platform::identityOf(hits[i].url);
        // The walk that sized it saw what it holds: another volume below it stays out of
        // its size, and it cannot go to the Trash.
        if (i < usages.size() && usages[i].otherVolume)
            out.back().refusal = Platform::holdsOtherVolume(*usages[i].otherVolume);
        else if (i < usages.size())
            out.back().refusal = notReadInFull(hits[i].url, usages[i]);
    }
    return out;
}

// Compares whole path components, so "~/Library2" is not inside "~/Library", while the Library
// folder itself counts as inside. The test is purely lexical: symbolic links are not followed.
bool isInsideLibrary(const Platform::HomeLayout& layout, const fs::path& folder) {
    const fs::path library = (layout.home() / "Library").lexically_normal();
    const fs::path normal = folder.lexically_normal();
    const auto [end, rest] = std::mismatch(library.begin(), library.end(), normal.begin(), normal.end());
    return end == library.end();
}

// True only for the container folder itself, not for anything below it, so callers pass the parent
// of an entry. Both sides are normalised, which makes "~/.var/./app" equal to "~/.var/app".
bool isFlatpakContainerFolder(const Platform::HomeLayout& layout, const fs::path& folder) {
    return folder.lexically_normal() == (layout.home() / ".var/app").lexically_normal();
}

}  // namespace

// Turns an incomplete measurement into a sentence that names the folder at fault, and returns
// nothing for a complete one. The usage does not say which folder failed, so the tree is walked
// again until a listing fails.
std::optional<BaseKit::Sentence> notReadInFull(const fs::path& path, const DiskAnalyzerKit::FastDiskUsage::Usage& usage) {
    if (usage.isComplete()) return std::nullopt;
    // Only an item the walk already found short is looked into again, and only so far.
    constexpr int entryBound = 100000;
    // Stays the item itself when the second walk meets no error, for example because the bound was
    // reached first; the sentence is returned all the same.
    fs::path unreadable = path;
    std::vector<fs::path> folders{path};
    int seen = 0;
    bool found = false;
    // The vector serves as a stack, so the walk goes depth first without recursion. It ends at the
    // first failed listing, when no folder is left, or after 100000 entries in total across all
    // folders.
    while (!folders.empty() && !found && seen < entryBound) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            // The folder could not be opened at all; below, the same is recorded for one that
            // opened but failed part of the way through.
            unreadable = folder;
            found = true;
            break;
        }
        for (; it != fs::directory_iterator(); it.increment(error)) {
            // A failed increment makes the iterator equal to the end, so the loop stops by itself
            // and the check after it sees the error. Leaving because of the bound keeps error
            // clear, so the current folder is not blamed.
            if (error || ++seen >= entryBound) break;
            // A separate error code keeps an entry whose type cannot be read from passing for a
            // failed listing. is_directory follows links, hence the second test: a linked folder
            // is not entered, which rules out cycles and leaving the item.
            std::error_code kindError;
            if (it->is_directory(kindError) && !it->is_symlink(kindError)) folders.push_back(it->path());
        }
        if (error) {
            unreadable = folder;
            found = true;
        }
    }
    return BaseKit::Sentence{BaseKit::RunTimeText::marked("Cannot be read in full: %1"), {unreadable.string()}};
}

// Gives the folders that stand for one "Library" folder, the literal one first. With existingOnly
// false the Linux counterparts are returned whether they exist or not, but the literal folder is
// still listed only if it is there.
std::vector<fs::path> placesOfRule(const Platform::HomeLayout& layout, const std::string& relativeDir,
                                   bool existingOnly) {
    const std::string relative = "Library/" + relativeDir;
    std::vector<fs::path> out;
    const fs::path literal = layout.home() / relative;
    struct stat info {};
    // lstat looks at the name itself, so a link counts as present even when its target is gone.
    if (::lstat(literal.c_str(), &info) == 0) out.push_back(literal);
    if (isAppleComponentPlace(relativeDir)) return out;
    for (fs::path& place : layout.linuxCounterparts(relative)) {
        // A counterpart may be the same path as the literal folder or as an earlier counterpart;
        // listing it twice would repeat the search there.
        if (std::find(out.begin(), out.end(), place) != out.end()) continue;
        if (existingOnly && ::lstat(place.c_str(), &info) != 0) continue;
        out.push_back(std::move(place));
    }
    return out;
}

// Built from the table on first use, so a new row shows up here without a second list to maintain.
const std::vector<LeftoverKind>& allLeftoverKinds() {
    static const std::vector<LeftoverKind> kinds = [] {
        std::vector<LeftoverKind> out;
        for (const KindRow& r : kindRows) out.push_back(r.kind);
        return out;
    }();
    return kinds;
}

std::string_view rawValue(LeftoverKind kind) { return row(kind).raw; }
std::string_view displayName(LeftoverKind kind) { return row(kind).display; }
std::string_view localizedName(LeftoverKind kind) { return row(kind).localized; }
std::string_view iconName(LeftoverKind kind) { return row(kind).icon; }

// The inverse of rawValue. The comparison is case sensitive, and an unknown string gives no value,
// unlike row, which falls back to the first kind.
std::optional<LeftoverKind> leftoverKindFromRawValue(std::string_view raw) {
    for (const KindRow& r : kindRows)
        if (r.raw == raw) return r.kind;
    return std::nullopt;
}

// Fills in only what the caller knows and draws a fresh random id, so two searches give the same
// file different ids. Identity and refusal are not set here; measuredLeftovers adds them
// afterwards.
LeftoverFile LeftoverFile::make(fs::path url, LeftoverKind kind, std::int64_t sizeBytes, bool exact) {
    LeftoverFile file;
    file.id = Uuid::random();
    file.url = std::move(url);
    file.kind = kind;
    file.sizeBytes = sizeBytes;
    file.isExactMatch = exact;
    return file;
}

// Paths are relative to "Library". Containers take the bare identifier only, while the other rules
// also accept dotted extensions of it. The order decides the kind when two rules reach the same
// entry, since the first hit is kept.
const std::vector<LeftoverRule>& LeftoverRules::all() {
    using K = LeftoverKind;
    using M = LeftoverRule::Match;
    static const std::vector<LeftoverRule> table = {
        {"Application Support", K::applicationSupport, M::prefixBundleID},
        {"Caches", K::caches, M::prefixBundleID},
        {"Preferences", K::preferences, M::prefixBundleID},
        {"Saved Application State", K::savedState, M::prefixBundleID},
        {"Containers", K::containers, M::exactBundleID},
        {"Group Containers", K::groupContainers, M::prefixBundleID},
        {"Logs", K::logs, M::prefixBundleID},
        {"LaunchAgents", K::launchAgents, M::prefixBundleID},
        {"HTTPStorages", K::httpStorages, M::prefixBundleID},
        {"WebKit", K::caches, M::prefixBundleID},
        {"Caches/com.apple.helpd/Generated", K::caches, M::prefixBundleID},
    };
    return table;
}

// The suffixes are tried once each, in this order: "a.savedState.plist" becomes "a", but
// "a.plist.savedState" becomes "a.plist". A file called just ".plist" becomes the empty string.
std::string strippedLeftoverName(std::string_view fileName) {
    std::string name(fileName);
    for (std::string_view suffix : {std::string_view(".plist"), std::string_view(".savedState")})
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.resize(name.size() - suffix.size());
    return name;
}

// The dot after the identifier is what separates an extension from a different name: for
// "com.example.editor", "com.example.editor.agent.plist" matches under the prefix rule and
// "com.example.editor2" does not. The size is compared first, so the index of that dot is in
// range.
bool nameMatches(std::string_view fileName, std::string_view bundleID, LeftoverRule::Match match) {
    const std::string name = strippedLeftoverName(fileName);
    if (name == bundleID) return true;
    if (match == LeftoverRule::Match::exactBundleID) return false;
    return name.size() > bundleID.size() && startsWith(name, bundleID) && name[bundleID.size()] == '.';
}


// Searches by identifier. A name has to match, must not belong to another installed application,
// and is reported once even if several rules lead to it.
std::vector<LeftoverFile> searchLeftovers(const std::string& bundleID, const Platform::HomeLayout& layout,
                                          const std::set<std::string>& installedIDs, bool allowUnderscore) {
    // An identifier that is not in reverse-DNS form, such as a plain word, would match far too
    // freely, so it finds nothing here; searchLeftoversNamed handles plain names.
    if (!isReverseDNSIdentifier(bundleID, allowUnderscore)) return {};
    const bool apple = startsWith(bundleID, "com.apple.");
    std::vector<Hit> hits;
    std::set<fs::path> seen;
    for (const LeftoverRule& rule : LeftoverRules::all()) {
        for (const fs::path& folder : placesOf(layout, rule.relativeDir)) {
            // A bundle's own folders hold its helpers under longer names; the shared
            // folders of the desktop hold other applications there ("org.example.App.Devel"
            // is another Flatpak): only the identity itself is this application's.
            const LeftoverRule::Match match =
                isInsideLibrary(layout, folder) ? rule.match : LeftoverRule::Match::exactBundleID;
            for (const fs::path& entry : Platform::listFolderEntries(folder)) {
                const std::string fileName = entry.filename().string();
                if (!nameMatches(fileName, bundleID, match)) continue;
                const std::string name = strippedLeftoverName(fileName);
                if (!apple && startsWith(name, "com.apple.")) continue;
                // Another installed application with a longer identifier owns this name
                // (a helper "com.example.editor.agent" beside "com.example.editor").
                bool ownedByAnother = false;
                // Only strictly longer identifiers are asked, which also leaves out the
                // application's own ID when it is in the set. The prefix rule applies even in
                // shared folders, so the longer application's helper files are kept from this one
                // too.
                for (const std::string& other : installedIDs)
                    if (other.size() > bundleID.size() && nameMatches(fileName, other, LeftoverRule::Match::prefixBundleID))
                        ownedByAnother = true;
                if (ownedByAnother) continue;
                // Normalised so that two spellings of one path count as one. The first rule to
                // reach an entry gives it its kind.
                if (!seen.insert(entry.lexically_normal()).second) continue;
                hits.push_back({entry, rule.kind, name == bundleID});
            }
        }
    }
    return measuredLeftovers(hits);
}

// Guards the searches that join a name to a folder. Without the slash and leading-dot checks, a
// name such as "../x" or ".." would lead out of that folder, and an empty one would name the
// folder itself.
bool isPlainLeftoverName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.' ||
        name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // What the desktop keeps in the user's folders for every application at once.
    static const std::set<std::string_view> shared = {"applications",
                                                      "autostart",
                                                      "backgrounds",
                                                      "dconf",
                                                      "desktop-directories",
                                                      "environment.d",
                                                      "flatpak",
                                                      "fontconfig",
                                                      "fonts",
                                                      "gtk-2.0",
                                                      "gtk-3.0",
                                                      "gtk-4.0",
                                                      "gvfs-metadata",
                                                      "icons",
                                                      "keyrings",
                                                      "menus",
                                                      "mime",
                                                      "mimeapps.list",
                                                      "recently-used.xbel",
                                                      "sounds",
                                                      "systemd",
                                                      "themes",
                                                      "thumbnails",
                                                      "Trash",
                                                      "user-dirs.dirs",
                                                      "user-dirs.locale",
                                                      "xdg-desktop-portal"};
    return !shared.contains(name);
}

// Looks up one path in each base folder instead of listing it, so the match is exact and case
// sensitive wherever the file system is.
std::vector<LeftoverFile> searchLeftoversNamed(const std::string& name, const Platform::HomeLayout& layout) {
    if (!isPlainLeftoverName(name)) return {};
    const Platform::XdgBaseDirs& bases = layout.bases();
    const std::pair<const fs::path*, LeftoverKind> places[] = {
        {&bases.configHome, LeftoverKind::applicationSupport},
        {&bases.cacheHome, LeftoverKind::caches},
        {&bases.dataHome, LeftoverKind::applicationSupport},
        {&bases.stateHome, LeftoverKind::savedState},
    };
    std::vector<Hit> hits;
    std::set<fs::path> seen;
    for (const auto& [folder, kind] : places) {
        // Joining a name to an empty path gives a relative one, which would be looked up in the
        // current working directory.
        if (folder->empty()) continue;
        const fs::path entry = *folder / name;
        struct stat info {};
        // Exactly this name: a folder "htop-extra" or "myhtop" is another program's.
        if (::lstat(entry.c_str(), &info) != 0) continue;
        // Base folders can be set to the same place, for instance config and data; the entry is
        // then reported once, with the kind of the earlier row.
        if (!seen.insert(entry.lexically_normal()).second) continue;
        hits.push_back({entry, kind, true});
    }
    return measuredLeftovers(hits);
}

// For "vim" this looks at "~/.vimrc" and "~/.vim". Both are reported as inexact, which tells the
// caller not to treat them as certain.
std::vector<LeftoverFile> searchHomeDotfiles(const std::string& name, const Platform::HomeLayout& layout) {
    if (!isPlainLeftoverName(name)) return {};
    std::vector<Hit> hits;
    // A program of the days before XDG keeps "~/.<name>rc" and "~/.<name>/": exactly its
    // name, never one that only begins with it. Written by the user as often as by the
    // program, so neither is taken for sure.
    for (const auto& [file, kind] : {std::pair{"." + name + "rc", LeftoverKind::preferences},
                                     std::pair{"." + name, LeftoverKind::applicationSupport}}) {
        const fs::path entry = layout.home() / file;
        struct stat info {};
        if (::lstat(entry.c_str(), &info) != 0) continue;
        hits.push_back({entry, kind, false});
    }
    return measuredLeftovers(hits);
}

// A narrower list than the rule table: leftovers of unknown owners are looked for only in these
// places, so group containers, logs and launch agents never turn up as orphans.
const std::vector<OrphanLocation>& orphanLocations() {
    static const std::vector<OrphanLocation> table = {
        {"Application Support", LeftoverKind::applicationSupport},
        {"Caches", LeftoverKind::caches},
        {"Containers", LeftoverKind::containers},
        {"Saved Application State", LeftoverKind::savedState},
        {"Preferences", LeftoverKind::preferences},
    };
    return table;
}

// Builds the rule from plain sets of identifiers and names; the overload below does the work.
std::vector<OrphanLeftover> searchOrphans(const Platform::HomeLayout& layout, const std::set<std::string>& installedIDs,
                                          const std::set<std::string>& installedNames) {
    return searchOrphans(layout, InstalledAppsKit::OrphanRule(installedIDs, installedNames));
}

// Collects names the rule calls orphans, sizes them together, then drops the tiny ones. Size has
// to come last because it is known only after the walk.
std::vector<OrphanLeftover> searchOrphans(const Platform::HomeLayout& layout, const InstalledAppsKit::OrphanRule& rule) {
    struct Candidate {
        fs::path url;
        std::string name, fileName;
        LeftoverKind kind;
    };
    std::vector<Candidate> candidates;
    std::set<fs::path> seen;
    for (const OrphanLocation& location : orphanLocations()) {
        for (const fs::path& folder : placesOf(layout, location.relativeDir)) {
            // The rule is told whether a name comes from the Flatpak container folder;
            // installedSince works this out again from the parent path, so both must agree.
            const bool flatpakContainers = isFlatpakContainerFolder(layout, folder);
            for (const fs::path& entry : Platform::listFolderEntries(folder)) {
                const std::string fileName = entry.filename().string();
                const std::string name = strippedLeftoverName(fileName);
                if (!rule.isOrphan(name, flatpakContainers)) continue;
                if (!seen.insert(entry.lexically_normal()).second) continue;
                candidates.push_back({entry, name, fileName, location.kind});
            }
        }
    }
    std::vector<fs::path> urls;
    for (const Candidate& c : candidates) urls.push_back(c.url);
    // Called once for all candidates; usages[i] belongs to candidates[i].
    const auto usages = DiskAnalyzerKit::FastDiskUsage::measureAll(urls);
    std::vector<OrphanLeftover> out;
    for (std::size_t i = 0; i < candidates.size() && i < usages.size(); ++i) {
        const Candidate& c = candidates[i];
        // One it could not read whole is listed, held back, whatever the part it read
        // holds: it may be large.
        std::optional<BaseKit::Sentence> unread = notReadInFull(c.url, usages[i]);
        // An entry of 1024 bytes is dropped and one of 1025 is listed. The floor is skipped for an
        // entry that was not read in full, since its size is only a lower bound.
        if (!unread && usages[i].bytes < 1025) continue;
        std::optional<FileDate> modified;
        struct stat st {};
        // Gives the time of the entry itself, not of a link's target. If the entry has vanished
        // since it was listed, the date stays empty.
        if (::lstat(c.url.c_str(), &st) == 0)
            modified = FileDate(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        OrphanLeftover orphan;
        orphan.id = Uuid::random();
        orphan.name = c.name;
        orphan.bundleIDOrHint = c.fileName;
        orphan.url = c.url;
        orphan.kind = c.kind;
        orphan.sizeBytes = usages[i].bytes;
        orphan.lastModified = modified;
        orphan.identity = Platform::identityOf(c.url);
        // Another volume is the more specific reason, so it wins over an incomplete read when both
        // apply.
        if (usages[i].otherVolume)
            orphan.refusal = Platform::holdsOtherVolume(*usages[i].otherVolume);
        else
            orphan.refusal = std::move(unread);
        out.push_back(std::move(orphan));
    }
    return out;
}


BaseKit::Sentence keptForAnotherCopy(const fs::path& copy) {
    return BaseKit::Sentence(BaseKit::RunTimeText::marked("Kept: another copy of the application uses it: %1"),
                             {copy.string()});
}

// Gives one slot for each orphan in the same order, empty where the orphan may still go and a
// reason where it must be kept. An empty input gives an empty result.
std::vector<std::optional<BaseKit::Sentence>> installedSince(const Platform::HomeLayout& layout,
                                                             const InstalledAppsKit::InstalledSet& installed,
                                                             const std::set<std::string>& appNames,
                                                             const std::vector<OrphanLeftover>& orphans) {
    // Built from the set passed in now, not the one the scan used, which is how an application
    // installed in between is noticed.
    const InstalledAppsKit::OrphanRule rule(installed, appNames);
    std::vector<std::optional<BaseKit::Sentence>> out(orphans.size());
    for (std::size_t i = 0; i < orphans.size(); ++i) {
        const OrphanLeftover& orphan = orphans[i];
        const bool gone = rule.isOrphan(orphan.name, isFlatpakContainerFolder(layout, orphan.url.parent_path()));
        // One the scan already held apart for an AppImage was chosen knowing that.
        const bool appImageNow = !orphan.possiblyInUse && installed.appImageMayOwn(orphan.name);
        // Either reason keeps the entry: the rule no longer calls it an orphan, or an AppImage may
        // own it and the scan had not flagged that.
        if (!gone || appImageNow)
            out[i] = BaseKit::RunTimeText::marked("Kept: its application is installed now");
    }
    return out;
}

}  // namespace AppManagerKit
