/*
 * Finds what can be cleaned, one category per call, and moves nothing itself. CleanScanner::scan
 * asks scanPlaces for raw candidates, which come from fixed tables, folder listings or walks below
 * the home folder, and then passes every category but the Trash through KeptUserData. That rule
 * lets an item through whole, splits it into parts, or leaves it listed unticked with a note. The
 * scan methods are const and share the layout, which turns home-relative names into real folders,
 * and the artifact environment, which supplies the current time. The browser and developer tables
 * also feed the exclusions of the system cache sweep, so a change to them touches two categories.
 */
#include "DiskCleanerKit/CleanScanner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "BaseKit/PathContainment.hpp"
#include "BaseKit/Utf8Sanitize.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/BulkDirectoryWalker.hpp"
#include "Platform/FolderListing.hpp"

namespace DiskCleanerKit {

namespace {

namespace fs = std::filesystem;
using Platform::BulkDirectoryWalker::readDirectory;

// Folder names looked up below "Library/Caches" and compared exactly, case included. A name added
// here moves that folder from the system caches to the browser caches, because scanSystemCaches
// excludes the whole list.
const std::vector<std::string> kBrowserNames = {"Google", "Chrome",   "Chromium", "BraveSoftware",    "Microsoft Edge",
                                                "Arc",    "Vivaldi",  "Opera",    "Firefox",          "com.apple.Safari",
                                                "Blisk",  "Stack Browser"};
const std::vector<std::string> kSafariData = {"Library/Caches/com.apple.Safari", "Library/Safari/LocalStorage",
                                              "Library/Safari/Databases"};
// Excluded from the system cache sweep by exact name. A kDeveloperTable row below
// "Library/Caches", such as "go-build" or "CocoaPods", needs its folder name here too, since the
// sweep derives exclusions from the table just for rows that begin with ".cache/".
const std::set<std::string> kDeveloperCacheNames = {"com.apple.dt.Xcode", "CocoaPods", "go-build",
                                                    "com.apple.dt.cordova", "Homebrew"};
// Searched for anywhere in the lowercased folder name, so an entry must be written in lowercase or
// it can't match.
const char* const kProtectedFragments[] = {"systemsettings",     "systempreferences", "controlcenter",
                                           "com.apple.settings", "com.apple.notes",   "com.apple.finder",
                                           "com.apple.dock"};

// Pairs of shown label and home-relative path. Labels may repeat, as the Conda rows do, but when
// two rows lead to the same normalized path the earlier row gives the label. A path that begins
// with ".cache/" also removes that folder from the system cache sweep.
const std::vector<std::pair<const char*, const char*>> kDeveloperTable = {
    {"npm", ".npm/_cacache"},
    {"pnpm Store", "Library/pnpm/store"},
    {".pnpm Store", ".pnpm-store"},
    {"Yarn Cache", ".yarn/cache"},
    {"tnpm Cache", ".tnpm/_cacache"},
    {"pip Cache", ".cache/pip"},
    {"uv Cache", ".cache/uv"},
    {"Poetry Cache", ".cache/poetry"},
    {"pyenv Cache", ".pyenv/cache"},
    {"MyPy Cache", ".cache/mypy"},
    {"Ruff Cache", ".cache/ruff"},
    {"pre-commit Cache", ".cache/pre-commit"},
    {"Go Build Cache", "Library/Caches/go-build"},
    {"Go Modules", "go/pkg/mod"},
    {"Cargo Registry Cache", ".cargo/registry/cache"},
    {"CocoaPods Cache", "Library/Caches/CocoaPods"},
    {"Composer Cache", ".composer/cache"},
    {"Gradle Daemon", ".gradle/daemon"},
    {"Gradle Notifications", ".gradle/notifications"},
    {"Gradle Workers", ".gradle/workers"},
    {"Bazel Cache", ".cache/bazel"},
    {"Zig Cache", ".cache/zig"},
    {"Turbo Cache", ".turbo/cache"},
    {"Vite Cache", ".vite/cache"},
    {"Vite Global Cache", ".cache/vite"},
    {"Parcel Cache", ".parcel-cache"},
    {"Webpack Cache", ".cache/webpack"},
    {"TypeScript Cache", ".cache/typescript"},
    {"ESLint Cache", ".cache/eslint"},
    {"Prettier Cache", ".cache/prettier"},
    {"Prisma Cache", ".cache/prisma"},
    {"Electron Cache", ".cache/electron"},
    {"node-gyp Cache", ".cache/node-gyp"},
    {"node-gyp Build Cache", ".node-gyp"},
    {"Swift PM Cache", ".cache/swift-package-manager"},
    {"Flutter Cache", ".cache/flutter"},
    {"Dart Pub Cache", ".pub-cache"},
    {"Terraform Cache", ".cache/terraform"},
    {"Conda Packages", ".conda/pkgs"},
    {"Conda Packages", "miniconda3/pkgs"},
    {"Conda Packages", "anaconda3/pkgs"},
    {"Conda Packages", "miniforge3/pkgs"},
    {"Conda Packages", "mambaforge/pkgs"},
    {"Poetry Cache", ".cache/pypoetry"},
    {"Ruby Bundler Cache", ".bundle/cache"},
    {"gem Spec Cache", ".gem/specs"},
    {"rbenv Cache", ".rbenv/cache"},
    {"Hex Cache", ".hex/cache"},
    {"Opam Cache", ".opam/download-cache"},
    {"CPAN Build", ".cpan/build"},
    {"Android Build Cache", ".android/build-cache"},
    {"Android SDK Cache", ".android/cache"},
    {"Android AVD (Breakpad)", ".android/breakpad"},
    {"Docker BuildX Cache", ".docker/buildx/cache"},
    {"Kubernetes Cache", ".kube/cache"},
    {"AWS CLI Cache", ".aws/cli/cache"},
    {"Azure CLI Logs", ".azure/logs"},
    {"Google Cloud Logs", ".config/gcloud/logs"},
    {"Jupyter Runtime", ".jupyter/runtime"},
    {"Oh My Zsh Cache", ".oh-my-zsh/cache"},
    {"SonarQube Cache", ".sonar"},
};
const char* const kExpoNames[] = {"android-apk-cache",    "expo-go",      "ios-simulator-app-cache",
                                  "native-modules-cache", "schema-cache", "template-cache",
                                  "versions-cache"};
// Lowercase and without the dot, because scanDownloads lowercases the extension and strips its dot
// before comparing.
const char* const kInstallerExtensions[] = {"dmg", "pkg", "mpkg", "iso", "xip"};
const char* const kLargeFileRoots[] = {"Downloads", "Documents", "Movies", "Music", "Pictures", "Desktop"};

// In bytes: 100 * 1024 * 1024.
constexpr std::int64_t kLargeFileSize = 104'857'600;
// In seconds: 90 days * 86,400.
constexpr std::int64_t kLargeFileAge = 7'776'000;
constexpr std::size_t kLargeFileCap = 200;
// Counts directory entries looked at, not folders opened or files found.
constexpr std::size_t kDSStoreWalkLimit = 5'000;
// The least size a ".DS_Store" is listed with: one of 100 bytes, or one that lstat can't read,
// starts out as 4,096.
constexpr std::int64_t kDSStoreMinimum = 4'096;

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which bytes of non-ASCII names would give where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Uses lstat, so a symbolic link whose target is gone still exists here. A failure for another
// reason, such as a folder that may not be searched, reads as absent.
bool pathExists(const fs::path& p) {
    struct stat info {};
    return ::lstat(p.c_str(), &info) == 0;
}

FileDate dateOf(const struct stat& info) {
    return FileDate(std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// Normalization is purely textual: "a/./b" and "a/b" count as one path, while a symbolic link and
// its target remain two. The first occurrence keeps its place.
void appendUnique(std::vector<fs::path>& out, fs::path p) {
    p = p.lexically_normal();
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
}

}  // namespace

// Affects the label alone. The lookup keeps using the raw name, so "Google" and "Chrome" are
// searched separately and both shown as "Chrome".
std::string browserDisplayName(const std::string& name) {
    if (name == "Google") return "Chrome";
    if (name == "BraveSoftware") return "Brave";
    if (name == "Microsoft Edge") return "Edge";
    if (name == "com.apple.Safari") return "Safari";
    return name;
}

// Paths are relative to the cache home and may have more than one component: scanBrowserCaches
// uses "mozilla/firefox" in full, while scanSystemCaches excludes its first component, "mozilla".
// A browser without an entry here gives an empty list and adds no place.
std::vector<std::string> linuxBrowserCacheFolders(const std::string& name) {
    if (name == "Google" || name == "Chrome") return {"google-chrome"};
    if (name == "Chromium") return {"chromium"};
    if (name == "Firefox") return {"mozilla/firefox"};
    if (name == "BraveSoftware") return {"BraveSoftware"};
    if (name == "Microsoft Edge") return {"microsoft-edge"};
    if (name == "Opera") return {"opera"};
    if (name == "Vivaldi") return {"vivaldi"};
    return {};
}

CleanScanner::CleanScanner(Platform::HomeLayout layoutIn, ArtifactEnvironment artifactsIn)
    : layout(std::move(layoutIn)), artifacts(std::move(artifactsIn)) {}

// Turns the raw candidates into what the user sees. An item can come out unchanged, resized,
// replaced by several parts, annotated and unticked, or not at all, so callers can't match the
// result one to one with scanPlaces.
std::vector<CleanItem> CleanScanner::scan(CleanCategory category) const {
    std::vector<CleanItem> found = scanPlaces(category);
    // What is already in the Trash was thrown away by the user. Everything else, project
    // artifacts included, passes the one content rule: the user's data is not offered,
    // whichever table named its folder.
    if (category == CleanCategory::trash) return found;
    // Built once from the layout and reused for all items of this call.
    const FullCleanerKit::KeptUserData kept(layout);
    std::vector<CleanItem> items;
    // Records whether a size or the set of rows differs from what scanPlaces returned. If nothing
    // differs, the order it delivered still holds and no second sort is needed.
    bool changed = false;
    for (CleanItem& item : found) {
        const std::vector<FullCleanerKit::OfferablePart> parts = kept.offerable(item.url);
        // What is shown is what moving it frees, from the walk that judged it: hidden
        // entries and the folders' own blocks go too, a file with a name elsewhere stays.
        if (FullCleanerKit::offersWhole(parts, item.url)) {
            changed = changed || item.sizeBytes != parts.front().usage.bytes;
            item.sizeBytes = parts.front().usage.bytes;
            items.push_back(std::move(item));
            continue;
        }
        // Set before the cases below part ways, because dropping, annotating and splitting an item
        // all make the incoming order unreliable.
        changed = true;
        // The user's own file, or a place that keeps model weights: listed unticked with
        // why, never moved from here.
        struct stat info {};
        // An item with no offerable part that has also vanished from disk skips this block, finds
        // nothing to loop over below and so drops out of the list.
        if (parts.empty() && ::lstat(item.url.c_str(), &info) == 0) {
            // Folders, symbolic links and other special entries aren't classified. They leave kind
            // empty and therefore get the model note below.
            const auto kind =
                S_ISREG(info.st_mode) ? FullCleanerKit::classifyFileByMetadata(item.url) : std::nullopt;
            // In a model folder the model list shows it; elsewhere what it is says why it stays.
            const std::string normal = BaseKit::standardizedPath(item.url);
            // Tests by path, against the folder itself as well as what is inside it. A match wins
            // over the file's own kind when the note is chosen.
            const bool listedAsModel =
                std::any_of(kept.modelPlaces().begin(), kept.modelPlaces().end(),
                            [&](const fs::path& place) { return BaseKit::isSameOrInside(normal, place.native()); });
            item.keptNote = listedAsModel || !kind
                                ? BaseKit::Sentence(BaseKit::RunTimeText::marked(
                                                        "Model weights, removed only from the model list: %1"),
                                                    {item.url.string()})
                                : FullCleanerKit::keptReason(*kind, item.url.string());
            // DiskCleaner::scan ticks the recommended items, so clearing this keeps the row out of
            // the initial selection.
            item.isRecommended = false;
            items.push_back(std::move(item));
            continue;
        }
        for (const FullCleanerKit::OfferablePart& part : parts) {
            // What is not known to be a cache is listed unticked, with what keeps it.
            if (part.usage.bytes < 1) continue;
            // For a part below the item, the relative path is appended piece by piece with a "›"
            // between: an item "Tool" at "x/tool" with a part at "x/tool/a/b" is shown as "Tool ›
            // a › b". A part at the item's own path keeps the plain name. The pieces are sanitized
            // one at a time because file names need not be valid UTF-8.
            std::string shown = item.displayName;
            if (BaseKit::isInside(BaseKit::standardizedPath(part.path), BaseKit::standardizedPath(item.url)))
                for (const fs::path& piece : part.path.lexically_relative(item.url))
                    shown += " \xE2\x80\xBA " + BaseKit::sanitizeUtf8(piece.string());
            // The date is read from the part, not taken over from its parent. A tick needs both
            // the scan's recommendation and the part's consent, so splitting can remove a tick but
            // can't add one.
            items.push_back(CleanItem::make(part.path, std::move(shown), part.usage.bytes,
                                            modificationDate(part.path), category,
                                            item.isRecommended && part.mayTick()));
            if (part.kept)
                items.back().keptNote = FullCleanerKit::keptReason(part.kept->kind, part.kept->path);
            // The units travel with the item, because DiskCleaner::cleanStep hands them to
            // planMove when the row is cleaned.
            items.back().units = part.units;
            items.back().unitsKept = part.unitsKept;
        }
    }
    // The ".DS_Store" list keeps the order its walk found.
    if (changed && category != CleanCategory::dsStore) sortBySize(items);
    return items;
}

// Collects candidates without judging their content; scan does that afterwards. The switch has no
// default, which lets a compiler warn when a new category has no case.
std::vector<CleanItem> CleanScanner::scanPlaces(CleanCategory category) const {
    switch (category) {
        case CleanCategory::systemCaches: return scanSystemCaches();
        case CleanCategory::browserCaches: return scanBrowserCaches();
        case CleanCategory::developerTools: return scanDeveloperCaches();
        case CleanCategory::systemLogs: {
            // Takes folders alone, so loose files directly in "Library/Logs" aren't listed.
            std::vector<CleanItem> items = listChildren(homeURL() / "Library/Logs", true, category);
            // The state folder stands in for the logs folder here, but editors and shells
            // also keep swap files with unsaved edits, undo history and sessions there:
            // only what is named as a log is offered, and the user picks it by hand.
            // Applications keep their logs one level down ("nvim/log", "zed/logs").
            auto offerLogs = [&](const fs::path& folder, const std::string& prefix) {
                // The name is tested on the raw file name, before the prefix and the sanitized
                // label come into play. Clearing the recommendation here overrides the value
                // listChildren set for the category.
                for (CleanItem& item : listChildren(folder, false, category)) {
                    if (!isLogName(item.url.filename().native())) continue;
                    item.displayName = prefix + item.displayName;
                    item.isRecommended = false;
                    items.push_back(std::move(item));
                }
            };
            // Works in two passes per folder: first the log-named entries directly in it, then the
            // log-named entries of its subfolders. The prefix keeps the origin visible, so "log"
            // inside "nvim" is shown as "nvim/log".
            for (const fs::path& folder : layout.linuxCounterparts("Library/Logs")) {
                offerLogs(folder, "");
                for (const std::string& name : Platform::listFolderNames(folder).value_or(std::vector<std::string>{})) {
                    struct stat info {};
                    const fs::path child = folder / name;
                    // A folder that is itself named as a log was already offered whole by the
                    // first pass; entering it would list its contents twice. Since lstat doesn't
                    // follow links, a linked folder isn't entered either.
                    if (isLogName(name) || ::lstat(child.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
                    offerLogs(child, BaseKit::sanitizeUtf8(name) + "/");
                }
            }
            // The pieces were sorted separately by listChildren, so the joined list needs its own
            // sort.
            sortBySize(items);
            return items;
        }
        case CleanCategory::trash: {
            // The macOS Trash folder and the desktop's freedesktop Trash.
            std::vector<CleanItem> items = listChildren(homeURL() / ".Trash", false, category);
            auto linux = listChildren(layout.bases().dataHome / "Trash/files", false, category);
            items.insert(items.end(), linux.begin(), linux.end());
            sortBySize(items);
            return items;
        }
        case CleanCategory::downloads: return scanDownloads();
        // Searches from the home folder with the environment given to the constructor, including
        // its current time.
        case CleanCategory::projectArtifacts: return scanProjectArtifacts(homeURL(), artifacts);
        case CleanCategory::dsStore: return scanDSStoreFiles();
        case CleanCategory::savedState: {
            std::vector<CleanItem> items;
            for (const fs::path& folder : layout.candidates("Library/Saved Application State")) {
                auto part = listChildren(folder, false, category);
                items.insert(items.end(), part.begin(), part.end());
            }
            sortBySize(items);
            return items;
        }
        case CleanCategory::largeFiles: return scanLargeFiles();
    }
    // Reached just for a value outside the cases above.
    return {};
}

// Lists one level of a folder, with subfolders measured as a whole. A folder that is missing or
// can't be listed gives an empty result, not an error. Entries that vanish before lstat, folders
// that can't be measured and entries of size zero are left out.
std::vector<CleanItem> CleanScanner::listChildren(const fs::path& folder, bool foldersOnly, CleanCategory category) const {
    std::vector<CleanItem> items;
    for (const std::string& name : Platform::listFolderNames(folder).value_or(std::vector<std::string>{})) {
        const fs::path child = folder / name;
        struct stat info {};
        if (::lstat(child.c_str(), &info) != 0) continue;
        const bool isDir = S_ISDIR(info.st_mode);
        if (foldersOnly && !isDir) continue;
        std::int64_t size = 0;
        if (isDir) {
            const auto measured = folderSize(child);
            if (!measured) continue;
            size = *measured;
        } else {
            // st_blocks counts units of 512 bytes, so a file of 100 bytes that occupies 8 blocks
            // is listed with 4,096, the space it takes on disk. With no blocks reported, the
            // file's length is used.
            size = info.st_blocks > 0 ? static_cast<std::int64_t>(info.st_blocks) * 512 : info.st_size;
        }
        if (size < 1) continue;
        // Items already in the Trash are only reported, never preselected.
        const bool recommended = !isReportOnly(category);
        items.push_back(
            CleanItem::make(child, BaseKit::sanitizeUtf8(name), size, dateOf(info), category, recommended));
    }
    sortBySize(items);
    return items;
}

// Offers what is left of the cache folders once browsers, developer tools and protected system
// names are taken out. Just real folders that measure at least one byte qualify; loose files and
// links are passed over.
std::vector<CleanItem> CleanScanner::scanSystemCaches() const {
    std::set<std::string> excluded(kBrowserNames.begin(), kBrowserNames.end());
    excluded.insert(kDeveloperCacheNames.begin(), kDeveloperCacheNames.end());
    // On Linux the browsers and developer tools below have their own categories; the
    // sweep of the cache folder must not offer them a second time.
    for (const std::string& name : kBrowserNames)
        for (const std::string& folder : linuxBrowserCacheFolders(name)) excluded.insert(folder.substr(0, folder.find('/')));
    // Extracts the first component after ".cache/", which is 7 characters long: ".cache/pip" gives
    // "pip". Without a further slash, find returns npos and the oversized count is clamped by
    // substr to the end of the string.
    for (const auto& [label, path] : kDeveloperTable) {
        const std::string_view p(path);
        if (p.rfind(".cache/", 0) == 0) excluded.insert(std::string(p.substr(7, p.find('/', 7) - 7)));
    }
    std::vector<CleanItem> items;
    for (const fs::path& folder : layout.candidates("Library/Caches")) {
        for (const std::string& name : Platform::listFolderNames(folder).value_or(std::vector<std::string>{})) {
            // Compares the name with its original case; the fragment test that follows works on
            // the lowercased copy.
            if (excluded.count(name)) continue;
            const std::string lowered = lower(name);
            if (std::any_of(std::begin(kProtectedFragments), std::end(kProtectedFragments),
                            [&](const char* f) { return lowered.find(f) != std::string::npos; }))
                continue;
            const fs::path child = folder / name;
            // A folder that directly holds an entry of this name is left out entirely, whatever
            // else is in it.
            if (pathExists(child / "com.apple.e5rt.e5bundlecache")) continue;
            struct stat info {};
            if (::lstat(child.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
            // A folder that can't be measured counts as 0 and is dropped by the next test.
            const std::int64_t size = folderSize(child).value_or(0);
            if (size < 1) continue;
            items.push_back(CleanItem::make(child, BaseKit::sanitizeUtf8(name), size, dateOf(info),
                                            CleanCategory::systemCaches, true));
        }
    }
    sortBySize(items);
    return items;
}

// Looks up each browser in the cache folders of the layout and in its Linux cache folder, then
// adds the Safari data. An empty folder can be returned here, since just a failed measurement
// excludes a place.
std::vector<CleanItem> CleanScanner::scanBrowserCaches() const {
    std::vector<CleanItem> items;
    std::vector<fs::path> seen;
    // Offers a place once, under the label that reached it first. "Google" and "Chrome" both lead
    // to "google-chrome", for instance, and without this check its size would count twice. A place
    // is remembered after it has been measured, so a failed one isn't recorded.
    auto offer = [&](const fs::path& url, const std::string& display) {
        const fs::path normal = url.lexically_normal();
        if (std::find(seen.begin(), seen.end(), normal) != seen.end()) return;
        const auto size = folderSize(normal);
        if (!size) return;
        seen.push_back(normal);
        items.push_back(CleanItem::make(normal, display, *size, modificationDate(normal), CleanCategory::browserCaches, true));
    };
    for (const std::string& name : kBrowserNames) {
        std::vector<fs::path> places;
        for (const fs::path& p : layout.candidates("Library/Caches/" + name)) appendUnique(places, p);
        for (const std::string& folder : linuxBrowserCacheFolders(name)) appendUnique(places, layout.bases().cacheHome / folder);
        for (const fs::path& p : places) offer(p, browserDisplayName(name));
    }
    // "Library/Caches/com.apple.Safari" was already reached through kBrowserNames, so once listed
    // there it keeps the label "Safari" and is skipped here.
    for (const std::string& relative : kSafariData)
        for (const fs::path& p : layout.candidates(relative)) offer(p, "Safari Data");
    sortBySize(items);
    return items;
}

// Gathers fixed Xcode places, Gradle build caches, Expo folders and the developer table, in that
// order. The order matters when two sources name the same folder, because the first one decides
// its label and recommendation.
std::vector<CleanItem> CleanScanner::scanDeveloperCaches() const {
    std::vector<CleanItem> items;
    std::vector<fs::path> seen;
    // With allowZero an existing but empty folder is still added; without it, a folder needs at
    // least one byte. Either way a folder that can't be measured is left out.
    auto add = [&](const fs::path& url, const std::string& display, bool recommended, bool allowZero) {
        const fs::path normal = url.lexically_normal();
        if (std::find(seen.begin(), seen.end(), normal) != seen.end()) return;
        const auto size = folderSize(normal);
        if (!size || (!allowZero && *size < 1)) return;
        seen.push_back(normal);
        items.push_back(
            CleanItem::make(normal, display, *size, modificationDate(normal), CleanCategory::developerTools, recommended));
    };
    const fs::path developer = homeURL() / "Library/Developer";
    add(developer / "Xcode/DerivedData", "Xcode DerivedData", true, true);
    // Listed but not recommended, unlike the other places in this method.
    add(developer / "Xcode/Archives", "Xcode Archives", false, true);
    add(developer / "CoreSimulator/Caches", "Simulator Caches", true, true);
    // Takes just the subfolders whose names begin with "build-cache-"; the rest of
    // ".gradle/caches" isn't offered by this loop.
    const fs::path gradleCaches = homeURL() / ".gradle/caches";
    for (const std::string& name : Platform::listFolderNames(gradleCaches, Platform::HiddenEntries::include)
                                       .value_or(std::vector<std::string>{}))
        if (name.rfind("build-cache-", 0) == 0) add(gradleCaches / name, "Gradle Build Cache", true, false);
    for (const char* name : kExpoNames) add(homeURL() / ".expo" / name, std::string("Expo ") + name, true, false);
    // A row may resolve to several folders, and each gets its own item under the same label.
    for (const auto& [label, path] : kDeveloperTable)
        for (const fs::path& p : layout.candidates(path)) add(p, label, true, false);
    sortBySize(items);
    return items;
}

// Lists installer files directly in Downloads, without entering subfolders. Folders, links and
// empty files are skipped, so an installer package that is really a folder doesn't appear.
std::vector<CleanItem> CleanScanner::scanDownloads() const {
    std::vector<CleanItem> items;
    const fs::path folder = homeURL() / "Downloads";
    for (const std::string& name : Platform::listFolderNames(folder).value_or(std::vector<std::string>{})) {
        const fs::path child = folder / name;
        struct stat info {};
        if (::lstat(child.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) continue;
        const std::string extension = lower(child.extension().string());
        // The extension includes its dot, so a shorter one is empty or a lone dot. This test also
        // protects the substr(1) below, which would throw on an empty string.
        if (extension.size() < 2) continue;
        if (std::none_of(std::begin(kInstallerExtensions), std::end(kInstallerExtensions),
                         [&](const char* e) { return extension.substr(1) == e; }))
            continue;
        // A disk image may be a virtual machine's disk or the user's copy of one: nothing
        // tells it is an installer, so it waits for the user.
        const bool diskImage = extension == ".iso";
        items.push_back(CleanItem::make(child, BaseKit::sanitizeUtf8(name), info.st_size, dateOf(info),
                                        CleanCategory::downloads, !diskImage));
        // The note survives scan when the item is offered whole, because that path changes nothing
        // but the size.
        if (diskImage)
            items.back().keptNote = BaseKit::Sentence(
                BaseKit::RunTimeText::marked("Kept, not known to be an installer: %1"), {child.string()});
    }
    sortBySize(items);
    return items;
}

// Walks the home folder breadth first, so that folders near the top are covered before deep ones
// use up the entry limit. On reaching the limit it returns what it has found so far. Folders that
// can't be read are skipped.
std::vector<CleanItem> CleanScanner::scanDSStoreFiles() const {
    std::vector<CleanItem> items;
    // The trailing slash makes the prefix end at a folder boundary. It is cut off for display, so
    // "a/.DS_Store" is shown instead of the full path.
    const std::string homePrefix = homeURL().native() + "/";
    std::vector<std::string> pending{homeURL().native()};
    std::size_t number = 0;
    while (!pending.empty()) {
        // The name is moved out before the erase, which would otherwise destroy it.
        const std::string dir = std::move(pending.front());
        pending.erase(pending.begin());
        const auto listing = readDirectory(dir, true, std::nullopt);
        if (!listing) continue;
        for (const auto& entry : listing->entries) {
            if (number++ > kDSStoreWalkLimit) return items;
            const std::string path = dir + "/" + entry.name;
            if (entry.name == ".DS_Store") {
                struct stat info {};
                const std::int64_t size = ::lstat(path.c_str(), &info) == 0 ? info.st_size : 0;
                const std::string display = path.rfind(homePrefix, 0) == 0 ? path.substr(homePrefix.size()) : entry.name;
                items.push_back(CleanItem::make(path, BaseKit::sanitizeUtf8(display),
                                                std::max(size, kDSStoreMinimum), entry.modified,
                                                CleanCategory::dsStore, true));
            }
            // Applies at any depth, not just directly below the home folder: a project folder
            // named "Library" isn't entered either.
            if (entry.name == "Library" || entry.name == ".Trash") continue;
            if (entry.isDirectory) pending.push_back(path);
        }
    }
    return items;
}

// Lists files in the usual user folders that are both large and old, and recommends none of them.
// The cutoff comes from artifacts.now, which DiskCleaner sets at the start of a scan, so the age
// is measured from that moment.
std::vector<CleanItem> CleanScanner::scanLargeFiles() const {
    const auto cutoff = artifacts.now - std::chrono::seconds(kLargeFileAge);
    std::vector<CleanItem> items;
    for (const char* rootName : kLargeFileRoots) {
        const fs::path root = homeURL() / rootName;
        if (!pathExists(root)) continue;
        // Used as a stack, so the walk goes deep first and its order says nothing about size; the
        // list is sorted at the end.
        std::vector<std::string> pending{root.native()};
        bool capped = false;
        while (!pending.empty() && !capped) {
            const std::string dir = std::move(pending.back());
            pending.pop_back();
            const auto listing = readDirectory(dir, false, std::nullopt);
            if (!listing) continue;
            for (const auto& entry : listing->entries) {
                const std::string path = dir + "/" + entry.name;
                if (entry.isDirectory) {
                    pending.push_back(path);
                    continue;
                }
                if (entry.isSymlink || entry.allocatedSize <= 0) continue;
                // A file of exactly kLargeFileSize passes, while one modified exactly at the
                // cutoff does not. A file without a known date is left out, since its age can't be
                // shown.
                if (entry.allocatedSize < kLargeFileSize || !entry.modified || !(*entry.modified < cutoff)) continue;
                items.push_back(CleanItem::make(path, BaseKit::sanitizeUtf8(entry.name), entry.allocatedSize,
                                                entry.modified, CleanCategory::largeFiles, false));
                if (items.size() > kLargeFileCap) {
                    // Ends the inner and the middle loop for this root; the outer loop goes on
                    // with the next root.
                    capped = true;
                    break;
                }
            }
        }
    }
    sortBySize(items);
    return items;
}

}  // namespace DiskCleanerKit
