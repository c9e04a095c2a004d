// How the tools whose caches the cleaners know lay them out: which folders are a
// layout's, which of their entries are its units, and what is loose in them.
#include "CacheLayouts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "BaseKit/PathContainment.hpp"
#include "Platform/FolderListing.hpp"

namespace FullCleanerKit {

namespace fs = std::filesystem;

namespace sweep {

std::vector<fs::path> visibleChildren(const fs::path& folder) {
    return Platform::listFolderEntries(folder);
}

std::vector<fs::path> allChildren(const fs::path& folder) {
    return Platform::listFolderEntries(folder, Platform::HiddenEntries::include);
}

bool hasEntry(const fs::path& folder, const char* name, bool folderEntry) {
    struct stat info {};
    if (::lstat((folder / name).c_str(), &info) != 0) return false;
    return folderEntry ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

bool isFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool anyChildStartsWith(const fs::path& folder, std::initializer_list<std::string_view> prefixes) {
    const auto names = Platform::listFolderNames(folder, Platform::HiddenEntries::include);
    if (!names) return false;
    return std::any_of(names->begin(), names->end(), [&](std::string_view name) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](std::string_view prefix) { return name.starts_with(prefix); });
    });
}

bool isBrowserCacheName(std::string_view name) {
    return name == "cache2" || name == "startupCache" || name == "Cache" || name == "Code Cache" ||
           name == "GPUCache" || name == "CacheStorage" || name == "ScriptCache";
}

// "archive-v0", "environments-v2": a uv cache's buckets, each entry of which is a unit.
bool isVersionedBucket(std::string_view name) {
    const auto dash = name.rfind("-v");
    if (dash == std::string_view::npos || dash == 0 || dash + 2 >= name.size()) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 2, name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Yarn's "v6".
bool isVersionFolder(std::string_view name) {
    return name.size() >= 2 && name[0] == 'v' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A folder whose every entry is one unit of a tool's cache.
bool isLayoutContainer(const fs::path& folder) {
    const std::string name = folder.filename().native();
    const fs::path parentPath = folder.parent_path();
    const std::string parent = parentPath.filename().native();
    if (parent == "uv" && isVersionedBucket(name)) return true;
    if (parent == "pip" && (name == "wheels" || name.rfind("http", 0) == 0)) return true;
    if ((parent == "pypoetry" || parent == "poetry") && (name == "artifacts" || name == "virtualenvs"))
        return true;
    if (name == "repositories" && parent == "cache" && parentPath.parent_path().filename() == "pypoetry")
        return true;
    if (parent == "yarn" && isVersionFolder(name)) return true;
    // Coding agents' worktrees: each a checkout of the user's.
    if (name == "worktrees" && (parent == ".claude" || parent == ".codex" || parent == ".cline")) return true;
    if (name == "workspace" && parent == ".openhands") return true;
    // pre-commit: its clones beside its own database of them.
    if (name == "pre-commit" && (hasEntry(folder, "db.db", false) || parent == ".cache")) return true;
    if (name == "pkgs") {
        static constexpr std::string_view condaRoots[] = {".conda",     "miniconda3", "anaconda3",
                                                          "miniforge3", "mambaforge", "miniconda",
                                                          "anaconda",   "micromamba"};
        if (std::find(std::begin(condaRoots), std::end(condaRoots), parent) != std::end(condaRoots))
            return true;
        if (hasEntry(parentPath, "conda-meta", true)) return true;
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool anyChildFolder(const fs::path& folder, bool (*named)(std::string_view)) {
    const auto listing = Platform::listFolderKinds(folder, Platform::HiddenEntries::include);
    if (!listing) return false;
    return std::any_of(listing->entries.begin(), listing->entries.end(),
                       [&](const Platform::FolderEntry& e) { return e.isFolder && named(e.name); });
}

// A tool's cache root whose top holds a fixed set of entries: folders of its layout
// (judged by their own entries) and the tool's own files. Each is told by its name and
// an entry only that tool makes there, so that a Python package called "uv" or "pip"
// inside another cache is no root.
enum class Root {
    none,
    uv,
    pip,
    poetry,
    poetryCache,
    yarn,
    goBuild,
    ccache,
    firefoxCache,
    startupCache,
    chromiumCache
};
enum class Named { loose, layoutFolder, unit };

bool isTwoHexDigits(std::string_view name) {
    return name.size() == 2 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool isOneHexDigit(std::string_view name) {
    return name.size() == 1 && ((name[0] >= '0' && name[0] <= '9') || (name[0] >= 'a' && name[0] <= 'f'));
}

// ccache fans its results and manifests out into "0".."f", each with its own counters
// ("stats") and tag; a folder of that name without them is someone else's.
bool isCcacheRoot(const fs::path& folder) {
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", "f"})
        if (hasEntry(folder / digit, "stats", false) || hasEntry(folder / digit, "CACHEDIR.TAG", false)) return true;
    return false;
}

Root layoutRootOf(const fs::path& folder) {
    const std::string name = folder.filename().native();
    if (isBrowserCacheName(name) && isBrowserCacheFolder(folder)) {
        if (name == "cache2") return Root::firefoxCache;
        if (name == "startupCache") return Root::startupCache;
        // One folder per origin, named by its hash, each the worker's own: no table of names.
        if (name == "CacheStorage") return Root::none;
        return Root::chromiumCache;
    }
    if (name == "uv") return anyChildFolder(folder, isVersionedBucket) ? Root::uv : Root::none;
    if (name == "pip")
        return hasEntry(folder, "wheels", true) || hasEntry(folder, "http", true) ||
                       hasEntry(folder, "http-v2", true) || hasEntry(folder, "selfcheck", true)
                   ? Root::pip
                   : Root::none;
    if (name == "pypoetry")
        return hasEntry(folder, "artifacts", true) || hasEntry(folder, "virtualenvs", true) ||
                       hasEntry(folder, "cache", true)
                   ? Root::poetry
                   : Root::none;
    if (name == "cache" && folder.parent_path().filename() == "pypoetry") return Root::poetryCache;
    if (name == "yarn") return anyChildFolder(folder, isVersionFolder) ? Root::yarn : Root::none;
    if (name == "go-build")
        return hasEntry(folder, "README", false) || hasEntry(folder, "trim.txt", false) ? Root::goBuild
                                                                                        : Root::none;
    if (name == "ccache" || name == ".ccache") return isCcacheRoot(folder) ? Root::ccache : Root::none;
    return Root::none;
}

// A Chromium-family cache's own entries: the simple cache's index and entry files
// ("<16 hex digits>_0", "_1", "_s"), the block files, and their folders.
bool isChromiumCacheEntry(std::string_view name, bool isDirectory) {
    if (isDirectory)
        return name == "Cache_Data" || name == "index-dir" || name == "js" || name == "wasm" ||
               name == "webui_js" || startsWith(name, "todelete_");
    if (name == "index" || name == "the-real-index" || startsWith(name, "data_") || startsWith(name, "f_") ||
        startsWith(name, "todelete_"))
        return true;
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return name.size() == 18 && std::all_of(name.begin(), name.begin() + 16, isHex) && name[16] == '_' &&
           (name[17] == '0' || name[17] == '1' || name[17] == 's');
}

// What the root's table makes of its entry `name`.
Named namedAtRoot(Root root, std::string_view name, bool isDirectory) {
    switch (root) {
        case Root::none:
            return Named::loose;
        case Root::uv:
            if (isDirectory && isVersionedBucket(name)) return Named::layoutFolder;
            if (isDirectory) return startsWith(name, ".tmp") ? Named::unit : Named::loose;
            return name == "CACHEDIR.TAG" || name == ".gitignore" || name == ".lock" ? Named::unit
                                                                                     : Named::loose;
        case Root::pip:
            if (isDirectory && (name == "wheels" || startsWith(name, "http"))) return Named::layoutFolder;
            return (isDirectory && name == "selfcheck") || (!isDirectory && name == "selfcheck.json")
                       ? Named::unit
                       : Named::loose;
        case Root::poetry:
            return isDirectory && (name == "artifacts" || name == "virtualenvs" || name == "cache")
                       ? Named::layoutFolder
                       : Named::loose;
        case Root::poetryCache:
            return isDirectory && name == "repositories" ? Named::layoutFolder : Named::loose;
        case Root::yarn:
            return isDirectory && isVersionFolder(name) ? Named::layoutFolder : Named::loose;
        case Root::goBuild:
            if (isDirectory) return isTwoHexDigits(name) ? Named::unit : Named::loose;
            return name == "README" || name == "trim.txt" || name == "testexpire.txt" ? Named::unit
                                                                                      : Named::loose;
        case Root::ccache:
            // Its own settings ("ccache.conf", the size the user gave it) are no cache.
            if (isDirectory) return isOneHexDigit(name) || name == "tmp" ? Named::unit : Named::loose;
            return name == "CACHEDIR.TAG" || name == "stats" ? Named::unit : Named::loose;
        case Root::firefoxCache:
            if (isDirectory)
                return name == "entries" || name == "doomed" || startsWith(name, "trash") ? Named::unit
                                                                                          : Named::loose;
            return name == "index" || name == "index.log" || name == "index.tmp" ? Named::unit : Named::loose;
        case Root::startupCache:
            return !isDirectory && (startsWith(name, "startupCache.") || startsWith(name, "scriptCache") ||
                                    startsWith(name, "urlCache"))
                       ? Named::unit
                       : Named::loose;
        case Root::chromiumCache:
            return isChromiumCacheEntry(name, isDirectory) ? Named::unit : Named::loose;
    }
    return Named::loose;
}



// Whether `name` in the layout's container `folder` is an entry the layout makes there:
// its entries are folders, and only a few tools keep files of their own beside them.
bool namedByLayout(const fs::path& folder, std::string_view name, bool isDirectory) {
    const std::string container = folder.filename().native();
    if (container == "pre-commit")
        return isDirectory ? name.substr(0, 4) == "repo"
                           : name == "db.db" || name == "README" || name == ".lock";
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    // uv's buckets ("interpreter-v4", "python-v0", "simple-v16"...): entries by hash or
    // package, its records of them in its own formats, the locks and scratch files.
    if (folder.parent_path().filename() == "uv" && isVersionedBucket(container)) {
        if (isDirectory) return true;
        static constexpr std::string_view uvFiles[] = {".msgpack", ".rkyv", ".json", ".lock", ".http", ".tmp"};
        return startsWith(name, ".tmp") || std::any_of(std::begin(uvFiles), std::end(uvFiles), endsWith);
    }
    if (isDirectory) {
        const std::string parent = folder.parent_path().filename().native();
        // yarn names every entry after its registry ("npm-<name>-<version>-..."), beside its scratch folder.
        if (parent == "yarn") return startsWith(name, "npm-") || name == ".tmp";
        // pip's wheels and HTTP responses, Poetry's artifacts: fanned out by the first
        // hex digits of a hash.
        if (parent == "pip" && container == "wheels") return isTwoHexDigits(name);
        if (parent == "pip")
            return name.size() == 1 && std::isxdigit(static_cast<unsigned char>(name[0])) &&
                   !std::isupper(static_cast<unsigned char>(name[0]));
        if (container == "artifacts") return isTwoHexDigits(name);
        // conda: "<name>-<version>-<build>", its index cache and its trash.
        if (container == "pkgs")
            return std::count(name.begin(), name.end(), '-') >= 2 || name == "cache" || name == ".trash";
        return true;
    }
    if (container == "pkgs")
        return endsWith(".conda") || endsWith(".tar.bz2") || name == "urls" || name == "urls.txt";
    if (container == "virtualenvs") return name == "envs.toml";
    return false;
}

bool isLayoutFolder(const fs::path& folder) {
    return isLayoutContainer(folder) || layoutRootOf(folder) != Root::none;
}

// A name a layout's folder may have: worth asking the layout about while walking.
bool mayNameLayoutFolder(std::string_view name) {
    static constexpr std::string_view names[] = {"uv",        "pip",         "pypoetry",     "poetry",
                                                 "cache",     "yarn",        "go-build",     "wheels",
                                                 "artifacts", "virtualenvs", "repositories", "worktrees",
                                                 "workspace", "pre-commit",  "pkgs",
                                                 "ccache",    ".ccache"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names) ||
           startsWith(name, "http") || isVersionedBucket(name) || isVersionFolder(name);
}

// Every entry of the layout's `folder` (hidden ones too) the layout does not name there.
void addLooseEntries(const std::string& folder, std::vector<Finding>& out) {
    const auto listing = Platform::listFolderKinds(folder, Platform::HiddenEntries::include);
    if (!listing) return;
    // What the folder is does not change from one entry to the next.
    const fs::path at(folder);
    const bool container = isLayoutContainer(at);
    const Root root = container ? Root::none : layoutRootOf(at);
    if (!container && root == Root::none) return;
    for (const Platform::FolderEntry& e : listing->entries)
        if (container ? !namedByLayout(at, e.name, e.isFolder) : namedAtRoot(root, e.name, e.isFolder) == Named::loose)
            out.push_back({folder + "/" + e.name, UserDataKind::notKnownCache});
}

// Whether `path`, below `entry`, lies directly in a layout's folder and every folder from
// `entry` down to it is one of the layout's.
bool isLooseInLayout(const std::string& entry, const std::string& path) {
    if (!BaseKit::isInside(path, entry)) return false;
    for (fs::path at = fs::path(path).parent_path();; at = at.parent_path()) {
        if (!isLayoutFolder(at)) return false;
        if (at.native() == entry) return true;
        if (!at.has_relative_path()) return false;
    }
}

// Whether `folder` is a layout's folder whose every entry is one the layout names, the
// layout's folders in it too.
bool isWholeLayoutContainer(const fs::path& folder) {
    if (!isFolder(folder)) return false;
    if (isLayoutContainer(folder)) {
        const std::vector<fs::path> children = visibleChildren(folder);
        return std::all_of(children.begin(), children.end(),
                           [](const fs::path& child) { return isLayoutUnit(child); });
    }
    const Root root = layoutRootOf(folder);
    if (root == Root::none) return false;
    for (const fs::path& child : visibleChildren(folder)) {
        const Named named = namedAtRoot(root, child.filename().native(), isFolder(child));
        if (named == Named::loose || (named == Named::layoutFolder && !isWholeLayoutContainer(child)))
            return false;
    }
    return true;
}

// Whether `root` is a browser's cache or lies inside one.
bool insideBrowserCache(const fs::path& root) {
    for (fs::path at = root; !at.empty() && at != at.root_path(); at = at.parent_path())
        if (isBrowserCacheName(at.filename().native()) && isBrowserCacheFolder(at)) return true;
    return false;
}

bool allHex(std::string_view text, bool upper) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (upper ? c >= 'A' && c <= 'F' : c >= 'a' && c <= 'f');
    });
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutLast(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// Caches that file every entry under a hash fan out into folders named by its first
// digits, the files named by the hash: an entry `name` in `folder` of another name is
// nothing their tool makes. Told by the names first (every entry of a walk passes
// here), then by the cache's own folder.
bool foreignToHashedLayout(std::string_view folder, std::string_view name, bool isDirectory) {
    const std::string_view last = lastComponent(folder);
    const std::string_view parent = withoutLast(folder);
    // pip: "http-v2/a/b/c/d/e/<hash>" (and its ".body") and "wheels/ab/cd/ef/<hash>/<wheel>.whl".
    for (std::string_view at = folder; !at.empty(); at = withoutLast(at)) {
        const std::string_view bucket = lastComponent(at);
        if (lastComponent(withoutLast(at)) != "pip") continue;
        const bool http =
            bucket == "http" || (startsWith(bucket, "http-v") && allHex(bucket.substr(6), false));
        if (!http && bucket != "wheels") continue;
        bool fits = false;
        if (http)
            fits = isDirectory
                       ? name.size() == 1 && allHex(name, false)
                       : allHex(name.ends_with(".body") ? name.substr(0, name.size() - 5) : name, false);
        else
            fits = isDirectory ? allHex(name, false)
                               : name.ends_with(".whl") || name == "origin.json" || name.ends_with(".tmp");
        return !fits && layoutRootOf(fs::path(std::string(withoutLast(at)))) == Root::pip;
    }
    // Go: "go-build/3f/<hash>-a" and "-d".
    if (lastComponent(parent) == "go-build" && isTwoHexDigits(last)) {
        const bool fits = !isDirectory && name.size() > 2 && (name.ends_with("-a") || name.ends_with("-d")) &&
                          allHex(name.substr(0, name.size() - 2), false);
        return !fits && layoutRootOf(fs::path(std::string(parent))) == Root::goBuild;
    }
    // Firefox: "cache2/entries/<hash in upper-case hex digits>".
    if (last == "entries" && lastComponent(parent) == "cache2") {
        const bool fits = !isDirectory && allHex(name, true);
        return !fits && isBrowserCacheFolder(fs::path(std::string(parent)));
    }
    // Chromium and its family: the simple cache's files in "Cache_Data", its index folder, script caches.
    const bool chromium =
        ((last == "Cache_Data" || last == "index-dir") && lastComponent(parent) == "Cache") ||
        (last == "index-dir" && lastComponent(parent) == "Cache_Data") ||
        ((last == "js" || last == "wasm" || last == "webui_js") && lastComponent(parent) == "Code Cache");
    if (chromium && !isChromiumCacheEntry(name, isDirectory)) {
        std::string_view cache = parent;
        if (lastComponent(cache) == "Cache_Data") cache = withoutLast(cache);
        return isBrowserCacheFolder(fs::path(std::string(cache)));
    }
    return false;
}

}  // namespace sweep

using namespace sweep;

bool isBrowserCacheFolder(const fs::path& folder) {
    const std::string name = folder.filename().native();
    if (!isBrowserCacheName(name) || !isFolder(folder)) return false;
    // Firefox: "cache2/entries" with the response bodies, "startupCache.8.little".
    if (name == "cache2") return hasEntry(folder, "entries", true);
    if (name == "startupCache") return anyChildStartsWith(folder, {"startupCache.", "scriptCache"});
    // Chromium and its family: the simple cache ("Cache_Data", "index-dir") or the
    // older block files ("index" and "data_0").
    if (name == "Cache")
        return hasEntry(folder, "Cache_Data", true) || hasEntry(folder, "index-dir", true) ||
               (hasEntry(folder, "index", false) && hasEntry(folder, "data_0", false));
    if (name == "Code Cache") return hasEntry(folder, "js", true) || hasEntry(folder, "wasm", true);
    // A service worker's caches: the responses a site's worker stored ("CacheStorage",
    // one folder per origin) and its scripts (a simple cache); its registrations
    // ("Database") are no cache.
    if (name == "CacheStorage" || name == "ScriptCache") {
        if (folder.parent_path().filename() != "Service Worker") return false;
        return name == "CacheStorage" || hasEntry(folder, "index", false) || hasEntry(folder, "index-dir", true);
    }
    return hasEntry(folder, "index", false) && hasEntry(folder, "data_0", false);
}

bool isLayoutUnit(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode) && isBrowserCacheFolder(path)) return true;
    // A checkout is a unit only where a layout names checkouts (pre-commit's clones,
    // agents' worktrees); elsewhere the folder around it is judged whole.
    const fs::path parent = path.parent_path();
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) return false;
    if (!isLayoutContainer(parent))
        return namedAtRoot(layoutRootOf(parent), path.filename().native(), S_ISDIR(info.st_mode)) ==
               Named::unit;
    return namedByLayout(parent, path.filename().native(), S_ISDIR(info.st_mode));
}

bool isTaggedCache(const fs::path& folder) {
    std::ifstream in(folder / "CACHEDIR.TAG", std::ios::binary);
    char head[43] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head &&
           std::string_view(head, sizeof head) == "Signature: 8a477f597d28d172789f06886806bc55";
}

}  // namespace FullCleanerKit
