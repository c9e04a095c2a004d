#include "FullCleanerKit/KeptUserData.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "BaseKit/PathContainment.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/FolderListing.hpp"

namespace FullCleanerKit {

namespace fs = std::filesystem;
using DiskAnalyzerKit::FastDiskUsage::Usage;

namespace {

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

const std::string& gitExecutable() {
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git", "/bin/git"})
            if (::access(candidate, X_OK) == 0) return std::string(candidate);
        return std::string();
    }();
    return found;
}

// Whether an untracked or ignored path of a clone is what pre-commit builds in it: an
// environment folder at the clone's top, named "<language's folder>-<version>"
// ("py_env-python3.12", "node_env-default", "conda-default"), or Python's byte code.
// Anything else untracked or ignored may be the user's.
bool isToolMade(const std::string& file) {
    static constexpr std::string_view environments[] = {
        "py_env",  "node_env", "rbenv",    "golangenv", "rustenv",   "conda",  "dotnetenv", "coursier",
        "dartenv", "lua_env",  "perl_env", "renv",      "swift_env", "hs_env", "juliaenv"};
    const auto slash = file.find('/');
    const std::string_view first = std::string_view(file).substr(0, slash);
    const auto dash = first.find('-');
    if (slash != std::string::npos && dash != std::string_view::npos && dash + 1 < first.size() &&
        std::find(std::begin(environments), std::end(environments), first.substr(0, dash)) !=
            std::end(environments))
        return true;
    std::string_view path(file);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::string_view last =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    return last == "__pycache__" || (last.size() > 4 && last.substr(last.size() - 4) == ".pyc");
}

// The first file of `checkout` with changes git has not committed, untracked or
// ignored (the user's notes may be ignored), or the checkout itself when git cannot
// tell; absent when everything is committed or built by the tool.
std::optional<std::string> uncommittedFile(const std::string& checkout) {
    if (gitExecutable().empty()) return checkout;
    const auto result = CommandKit::CommandRunner::run(
        gitExecutable(),
        {"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-c", "core.hooksPath=/dev/null",
         "-C", checkout, "status", "--porcelain", "-z", "--untracked-files=normal", "--ignored=matching",
         "--ignore-submodules=none"},
        10.0, 1'048'576,
        CommandKit::Environment{{"LC_ALL", "C"},
                                {"GIT_OPTIONAL_LOCKS", "0"},
                                {"GIT_CONFIG_NOSYSTEM", "1"},
                                {"HOME", "/nonexistent"},
                                {"PATH", "/usr/bin:/bin"}});
    if (result.launchError || result.timedOut || result.outputTruncated || result.exitCode != 0)
        return checkout;
    const std::string& text = result.stdoutText;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        const std::string record = text.substr(at, end - at);
        at = end + 1;
        if (record.size() < 4) continue;
        if (record[0] == 'R' || record[0] == 'C') at = std::min(text.find('\0', at), text.size()) + 1;
        const std::string file = record.substr(3);
        if ((record.compare(0, 2, "??") == 0 || record.compare(0, 2, "!!") == 0) && isToolMade(file))
            continue;
        return checkout + "/" + (file.empty() || file.back() != '/' ? file : file.substr(0, file.size() - 1));
    }
    return std::nullopt;
}

// The first folder below `root` that cannot be listed, depth first; `root` itself when
// none is found any more (it was unreadable a moment ago).
std::string firstUnreadableFolder(const std::string& root) {
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return folder;
        // Listed but not searchable: its names are known, nothing else of them.
        if (::faccessat(::dirfd(dir), ".", X_OK, AT_EACCESS) != 0) {
            ::closedir(dir);
            return folder;
        }
        std::vector<std::string> below;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
                std::string path = folder + "/" + entry->d_name;
                if (entry->d_type == DT_DIR || isFolder(path)) below.push_back(std::move(path));
            }
        }
        ::closedir(dir);
        std::sort(below.rbegin(), below.rend());
        for (std::string& path : below) stack.push_back(std::move(path));
    }
    return root;
}

bool runsParallel(std::size_t entries) {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<long>(entries) < (online > 0 ? online : 1);
}

}  // namespace

bool offersWhole(const std::vector<OfferablePart>& parts, const fs::path& entry) {
    return parts.size() == 1 && parts.front().path == entry && parts.front().mayTick() &&
           parts.front().units.empty();
}

BaseKit::Sentence leftInPlace(const std::vector<OfferablePart>& parts, const fs::path& entry) {
    for (const OfferablePart& part : parts) {
        if (!part.kept) continue;
        if (part.kept->kind == UserDataKind::unreadable) return keptReason(part.kept->kind, part.kept->path);
        return BaseKit::Sentence(
            BaseKit::RunTimeText::marked("Left in place: it now holds the user's own data: %1"),
            {part.kept->path});
    }
    return BaseKit::Sentence(
        BaseKit::RunTimeText::marked("Left in place: it now holds the user's own data: %1"),
        {entry.string()});
}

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

namespace {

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
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!named(entry->d_name)) continue;
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isFolder(folder / entry->d_name))) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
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

}  // namespace

namespace {

// Whether `name` in the layout's container `folder` is an entry the layout makes there:
// its entries are folders, and only a few tools keep files of their own beside them.
bool namedByLayout(const fs::path& folder, std::string_view name, bool isDirectory) {
    const std::string container = folder.filename().native();
    if (container == "pre-commit")
        return isDirectory ? name.substr(0, 4) == "repo"
                           : name == "db.db" || name == "README" || name == ".lock";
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
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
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
                                                 "workspace", "pre-commit",  "pkgs"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names) ||
           startsWith(name, "http") || isVersionedBucket(name) || isVersionFolder(name);
}

// Every entry of the layout's `folder` (hidden ones too) the layout does not name there.
void addLooseEntries(const std::string& folder, std::vector<Finding>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + entry->d_name;
        const bool directory = entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && isFolder(path));
        names.emplace_back(entry->d_name, directory);
    }
    ::closedir(dir);
    // What the folder is does not change from one entry to the next.
    const fs::path at(folder);
    const bool container = isLayoutContainer(at);
    const Root root = container ? Root::none : layoutRootOf(at);
    if (!container && root == Root::none) return;
    for (const auto& [name, directory] : names)
        if (container ? !namedByLayout(at, name, directory)
                      : namedAtRoot(root, name, directory) == Named::loose)
            out.push_back({folder + "/" + name, UserDataKind::notKnownCache});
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

}  // namespace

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

KeptUserData::KeptUserData(const Platform::HomeLayout& layout)
    : m_places(modelFolderPlaces(layout)), m_cacheHome(BaseKit::standardizedPath(layout.bases().cacheHome)) {}

namespace {

// One walk of `entry` that sizes it as moving it frees space, as `du` counts: every
// file once, the folders' and links' own blocks with them, and nothing for a file that
// keeps a name outside the entry (its blocks stay with that name). With `classify`, the
// same walk finds what of the user's the entry holds.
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

// Text a person writes ("notes.md", "todo.txt"): in a tool's folder in the cache home,
// outside what a known layout makes, nothing tells it is a cache.
bool isPlainTextName(std::string_view name) {
    static constexpr std::string_view extensions[] = {".txt", ".md",  ".markdown", ".org",
                                                      ".rst", ".tex", ".adoc",     ".text"};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string extension(name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

std::string lowered(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A tool's record of the user's conversations, and the documents an application keeps
// to recover unsaved work after a crash: both the user's wherever a tool keeps them.
std::optional<UserDataKind> namedFolderKind(std::string_view name) {
    const std::string folder = lowered(name);
    if (folder == "conversations" || folder == "chats" || folder == "chat_history" ||
        folder == "chat-history")
        return UserDataKind::conversations;
    if (folder == "recovery") return UserDataKind::editorHistory;
    return std::nullopt;
}

// `byNameRules`: whether what only a name tells is judged (not in a model folder, whose
// weights leave with their cards and notes from the model list); `inCacheHome`: whether
// plain text is, too.
Survey walkEntry(const fs::path& entry, bool parallel, bool classify, bool byNameRules = false,
                 bool inCacheHome = false) {
    Survey out;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return out;
    const std::string root = BaseKit::standardizedPath(entry);
    if (!S_ISDIR(info.st_mode)) {
        // A link offered on its own is never sized: what it names stays.
        if (!S_ISREG(info.st_mode)) return out;
        out.usage = DiskAnalyzerKit::FastDiskUsage::measure(entry, false);
        // Another name keeps its blocks: moving this one frees nothing.
        if (info.st_nlink > 1) out.usage.bytes = 0;
        if (classify)
            if (const auto kind = classifyFile(entry)) out.kept.push_back({root, *kind});
        return out;
    }
    std::mutex lock;
    // Hard-linked files by identity: the names seen inside, its link count and blocks.
    struct Linked {
        std::uint32_t seen = 0, links = 0;
        std::int64_t allocated = 0;
    };
    std::map<std::pair<dev_t, std::uint64_t>, Linked> linked;
    std::atomic<std::int64_t> ownBlocks{0};
    // A browser's cache is one by its layout: a web PDF or a photo in its entries is a
    // response it kept, not a document, so nothing below one is read.
    const bool judgeContents = classify && !insideBrowserCache(root);
    // What a known layout makes is the tool's whatever its name says: a unit judged on
    // its own (right before it moves) lies in its layout's folder.
    bool inLayout = false;
    if (judgeContents) {
        inLayout = isLayoutFolder(root);
        for (fs::path at = fs::path(root).parent_path(); !inLayout && at.has_relative_path();
             at = at.parent_path())
            inLayout = isLayoutFolder(at);
    }
    const bool judgeNames = judgeContents && byNameRules && !inLayout;
    std::vector<std::string> browserCaches;
    std::atomic<bool> anyBrowserCache{false};
    std::vector<std::string> checkouts;
    // The folders of known layouts met, and what is judged by its name unless it lies
    // in one of them (a package's README in a uv entry is the package's).
    std::vector<std::string> layoutFolders;
    std::vector<Finding> byName;
    const auto inBrowserCache = [&](const std::string& folder) {
        if (!anyBrowserCache.load(std::memory_order_acquire)) return false;
        std::lock_guard guard(lock);
        return std::any_of(browserCaches.begin(), browserCaches.end(),
                           [&](const std::string& cache) { return BaseKit::isSameOrInside(folder, cache); });
    };
    const DiskAnalyzerKit::BulkDirectoryWalker::EntryVisitor visitor =
        [&](int folderFd, const std::string& folder, const DiskAnalyzerKit::BulkDirectoryWalker::Entry& e) {
            // A folder's and a link's own blocks leave with them; what is mounted here
            // or lies on another device is not walked, so it is not counted either.
            if ((e.isDirectory || e.isSymlink) && e.device == info.st_dev && !e.isMountRoot)
                ownBlocks.fetch_add(e.allocatedSize, std::memory_order_relaxed);
            std::optional<Finding> found;
            if (e.isRegular && e.linkCount > 1) {
                std::lock_guard guard(lock);
                Linked& l = linked[{e.device, e.inode}];
                ++l.seen;
                l.links = e.linkCount;
                l.allocated = e.allocatedSize;
            }
            if (!classify) return;
            // A checkout's work not committed is judged by git once the walk is done.
            if (e.name == ".git") {
                std::lock_guard guard(lock);
                checkouts.push_back(folder);
                if (folder == root) out.isRepository = true;
                return;
            }
            // Inside a browser's cache too, where nothing else is read.
            if (foreignToHashedLayout(folder, e.name, e.isDirectory)) {
                std::lock_guard guard(lock);
                out.kept.push_back({folder + "/" + e.name, UserDataKind::notKnownCache});
            }
            if (!judgeContents) return;
            // A pipe, a socket or a device belongs to whatever made it, maybe a program
            // running now; no cache is one.
            if (!e.isRegular && !e.isDirectory && !e.isSymlink) {
                found = Finding{folder + "/" + e.name, UserDataKind::notKnownCache};
            } else if (e.isRegular) {
                if (inBrowserCache(folder)) return;
                std::string path;
                path.reserve(folder.size() + 1 + e.name.size());
                path.append(folder).append(1, '/').append(e.name);
                if (const auto kind = classifyFileAt(folderFd, e.name.c_str(), path, e.length)) {
                    // A LevelDB store is its folder as a whole.
                    const bool wholeFolder = *kind == UserDataKind::database && e.name == "CURRENT";
                    found = Finding{wholeFolder ? folder : path, *kind};
                } else if (judgeNames && inCacheHome && isPlainTextName(e.name)) {
                    std::lock_guard guard(lock);
                    byName.push_back({std::move(path), UserDataKind::notKnownCache});
                    return;
                }
            } else if (e.isDirectory) {
                std::string path = folder + "/" + e.name;
                if (isBrowserCacheName(e.name) && isBrowserCacheFolder(path) && !inBrowserCache(folder)) {
                    std::lock_guard guard(lock);
                    browserCaches.push_back(path);
                    layoutFolders.push_back(std::move(path));
                    anyBrowserCache.store(true, std::memory_order_release);
                    return;
                }
                if (inBrowserCache(folder)) return;
                if (mayNameLayoutFolder(e.name) && isLayoutFolder(path)) {
                    std::lock_guard guard(lock);
                    layoutFolders.push_back(path);
                }
                if (isEditorHistoryFolder(path)) {
                    found = Finding{std::move(path), UserDataKind::editorHistory};
                } else if (const auto kind = judgeNames ? namedFolderKind(e.name) : std::nullopt) {
                    std::lock_guard guard(lock);
                    byName.push_back({std::move(path), *kind});
                    return;
                }
            }
            if (!found) return;
            std::lock_guard guard(lock);
            out.kept.push_back(std::move(*found));
        };
    const DiskAnalyzerKit::CancelFlag never;
    out.usage = DiskAnalyzerKit::BulkDirectoryWalker::measureTree(root, true, never, parallel ? 2 : 0,
                                                                  info.st_dev, &visitor);
    // A tree without a single file is nothing to offer, whatever its folders take.
    if (out.usage.files > 0)
        out.usage.bytes += static_cast<std::int64_t>(info.st_blocks) * 512 + ownBlocks.load();
    // A file with a name outside the entry keeps its blocks when the entry moves: it
    // frees nothing, and is not counted as freed.
    for (const auto& [identity, l] : linked)
        if (l.links > l.seen) out.usage.bytes = std::max<std::int64_t>(0, out.usage.bytes - l.allocated);
    if (!classify) return out;
    if (isEditorHistoryFolder(root)) out.kept.push_back({root, UserDataKind::editorHistory});
    // What the walk could not list may hold anything.
    if (!out.usage.isComplete()) out.kept.push_back({firstUnreadableFolder(root), UserDataKind::unreadable});
    // Another file system mounted below is never walked: nothing tells what it holds.
    if (out.usage.otherVolume) out.kept.push_back({*out.usage.otherVolume, UserDataKind::unreadable});
    if (judgeContents && isLayoutFolder(root))
        layoutFolders.push_back(root);
    else if (!judgeContents && isBrowserCacheFolder(root))
        layoutFolders.push_back(root);
    if (judgeNames)
        if (const auto kind = namedFolderKind(fs::path(root).filename().native()))
            byName.push_back({root, *kind});
    for (const Finding& f : byName)
        if (std::none_of(layoutFolders.begin(), layoutFolders.end(),
                         [&](const std::string& folder) { return BaseKit::isInside(f.path, folder); }))
            out.kept.push_back(f);
    // A layout's folder holds only what the tool makes there: anything else is not its.
    std::sort(layoutFolders.begin(), layoutFolders.end());
    layoutFolders.erase(std::unique(layoutFolders.begin(), layoutFolders.end()), layoutFolders.end());
    for (const std::string& folder : layoutFolders) addLooseEntries(folder, out.kept);
    std::sort(checkouts.begin(), checkouts.end());
    checkouts.erase(std::unique(checkouts.begin(), checkouts.end()), checkouts.end());
    for (const std::string& checkout : checkouts)
        if (auto file = uncommittedFile(checkout))
            out.kept.push_back({std::move(*file), UserDataKind::uncommittedWork});
    std::sort(out.kept.begin(), out.kept.end(),
              [](const Finding& a, const Finding& b) { return a.path < b.path; });
    out.kept.erase(std::unique(out.kept.begin(), out.kept.end()), out.kept.end());
    std::sort(browserCaches.begin(), browserCaches.end());
    out.browserCaches = std::move(browserCaches);
    return out;
}

}  // namespace

Survey KeptUserData::survey(const fs::path& entry, bool parallel) const {
    const std::string normal = BaseKit::standardizedPath(entry);
    const bool inCacheHome = !m_cacheHome.empty() && BaseKit::isInside(normal, m_cacheHome);
    return walkEntry(entry, parallel, true, placeVerdict(normal) != SweepVerdict::skip, inCacheHome);
}

DiskAnalyzerKit::FastDiskUsage::Usage freedByMoving(const fs::path& entry, bool parallel) {
    return walkEntry(entry, parallel, false).usage;
}

std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> freedByMovingAll(const std::vector<fs::path>& entries) {
    std::vector<Usage> out(entries.size());
    const bool parallel = runsParallel(entries.size());
    DiskAnalyzerKit::concurrentPerform(entries.size(),
                                       [&](std::size_t i) { out[i] = freedByMoving(entries[i], parallel); });
    return out;
}

SweepVerdict KeptUserData::placeVerdict(const std::string& normal) const {
    bool holdsPlace = false;
    for (const fs::path& place : m_places) {
        if (BaseKit::isSameOrInside(normal, place.native())) return SweepVerdict::skip;
        if (BaseKit::isInside(place.native(), normal)) holdsPlace = true;
    }
    return holdsPlace ? SweepVerdict::split : SweepVerdict::offer;
}

SweepVerdict KeptUserData::judge(const fs::path& entry) const {
    const std::vector<OfferablePart> parts = offerableWith(entry, true);
    if (offersWhole(parts, entry)) return SweepVerdict::offer;
    return parts.empty() ? SweepVerdict::skip : SweepVerdict::split;
}

bool KeptUserData::isToolHomeInCache(const fs::path& folder) const {
    return !m_cacheHome.empty() &&
           fs::path(BaseKit::standardizedPath(folder)).parent_path().native() == m_cacheHome;
}

std::vector<OfferablePart> KeptUserData::offerable(const fs::path& entry) const {
    return offerableWith(entry, true);
}

std::vector<std::vector<OfferablePart>> KeptUserData::offerableAll(
    const std::vector<fs::path>& entries) const {
    std::vector<std::vector<OfferablePart>> out(entries.size());
    const bool parallel = runsParallel(entries.size());
    DiskAnalyzerKit::concurrentPerform(entries.size(),
                                       [&](std::size_t i) { out[i] = offerableWith(entries[i], parallel); });
    return out;
}

std::vector<OfferablePart> KeptUserData::offerableWith(const fs::path& entry, bool parallel) const {
    const std::string normal = BaseKit::standardizedPath(entry);
    const SweepVerdict place = placeVerdict(normal);
    if (place == SweepVerdict::skip) return {};
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode)) {
        if (S_ISREG(info.st_mode) && classifyFile(entry)) return {};
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            OfferablePart part;
            part.path = entry;
            part.kept = Finding{normal, UserDataKind::notKnownCache};
            return {std::move(part)};
        }
        return {{entry, freedByMoving(entry, false)}};
    }
    std::vector<OfferablePart> out;
    if (place == SweepVerdict::split) {
        // A folder holding a model folder: its other children are judged each on its
        // own. A local-model tool's home in the cache home keeps its conversations and
        // presets beside its models, nothing a header tells: only what is named as a
        // cache or a log leaves it.
        const bool namesOnly = isToolHomeInCache(entry) && !isTaggedCache(entry);
        for (const fs::path& child : visibleChildren(entry)) {
            if (namesOnly && !isCacheOrLogName(child.filename().native())) continue;
            for (OfferablePart& part : offerableWith(child, parallel)) out.push_back(std::move(part));
        }
        return out;
    }
    Survey found = survey(entry, parallel);
    if (found.kept.empty()) return {{entry, found.usage}};
    // What keeps a folder may lie in units a layout knows (a package manager's archive
    // entry, a checkout, a browser's cache): those stay whole, each one row, and the
    // rest of the layout is offered. Anything else keeps the folder whole, one row:
    // beside the user's data lies what no header tells (an upload, a note).
    std::map<std::string, bool> unitAt;
    const auto isUnit = [&](const std::string& path) {
        const auto [it, fresh] = unitAt.try_emplace(path, false);
        if (fresh) it->second = isLayoutUnit(path);
        return it->second;
    };
    // A browser's cache is one by its layout: whatever keeps a part of it keeps it all.
    if (insideBrowserCache(entry)) return {{entry, found.usage, found.kept.front()}};
    std::map<std::string, Finding> units;
    std::optional<Finding> whole;
    for (const Finding& f : found.kept) {
        std::optional<std::string> unit;
        if (f.path.size() > normal.size() + 1 && f.path.compare(0, normal.size(), normal) == 0 &&
            f.path[normal.size()] == '/') {
            for (std::size_t slash = normal.size();;) {
                slash = f.path.find('/', slash + 1);
                std::string at = f.path.substr(0, slash);
                if (isUnit(at)) {
                    unit = std::move(at);
                    break;
                }
                if (slash == std::string::npos) break;
            }
        }
        // An entry loose in a layout's folder stays on its own where every folder from
        // the entry down to it is the layout's.
        if (!unit && f.kind == UserDataKind::notKnownCache && isLooseInLayout(normal, f.path)) unit = f.path;
        if (!unit) {
            // The row names what the content tells first, then what only its place tells.
            if (!whole ||
                (whole->kind == UserDataKind::notKnownCache && f.kind != UserDataKind::notKnownCache))
                whole = f;
            continue;
        }
        // As for the whole: what the content tells first.
        const auto [at, fresh] = units.try_emplace(*unit, f);
        if (!fresh && at->second.kind == UserDataKind::notKnownCache && f.kind != UserDataKind::notKnownCache)
            at->second = f;
    }
    if (whole) {
        // A browser's caches lie beside its profile's data: each goes whole on its own,
        // and the rest stays as one row with what keeps it.
        std::vector<fs::path> caches;
        for (const std::string& cache : found.browserCaches)
            if (std::none_of(found.kept.begin(), found.kept.end(),
                             [&](const Finding& f) { return BaseKit::isSameOrInside(f.path, cache); }))
                caches.emplace_back(cache);
        const std::vector<Usage> sizes = freedByMovingAll(caches);
        std::vector<OfferablePart> parts;
        Usage rest = found.usage;
        for (std::size_t i = 0; i < caches.size(); ++i) {
            if (sizes[i].bytes <= 0 || !sizes[i].isComplete()) continue;
            rest.bytes = std::max<std::int64_t>(0, rest.bytes - sizes[i].bytes);
            rest.files = std::max<decltype(rest.files)>(0, rest.files - sizes[i].files);
            parts.push_back({caches[i], sizes[i]});
        }
        parts.push_back({entry, rest, *whole});
        return parts;
    }
    std::vector<fs::path> rows;
    std::function<void(const fs::path&)> descend = [&](const fs::path& folder) {
        for (const fs::path& child : allChildren(folder)) {
            const std::string path = BaseKit::standardizedPath(child);
            OfferablePart part;
            part.path = child;
            if (const auto unit = units.find(path); unit != units.end()) {
                part.kept = unit->second;
                out.push_back(std::move(part));
                rows.push_back(child);
                continue;
            }
            const auto below = units.lower_bound(path + "/");
            if (below != units.end() && below->first.compare(0, path.size() + 1, path + "/") == 0) {
                descend(child);
                continue;
            }
            // A hidden entry is listed only when it keeps something; otherwise it stays.
            if (child.filename().native().front() == '.') continue;
            // The tag marks the whole cache; alone it is nothing to offer.
            if (child.filename() == "CACHEDIR.TAG") continue;
            // Beside the user's data only what the layout names is known to be a cache:
            // a note of the user's in the tool's folder is no entry of it.
            if (!isLayoutUnit(child) && !isWholeLayoutContainer(child))
                part.kept = Finding{path, UserDataKind::notKnownCache};
            out.push_back(std::move(part));
            rows.push_back(child);
        }
    };
    descend(entry);
    const std::vector<Usage> sizes = freedByMovingAll(rows);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].usage = sizes[i];
        // The walk names one folder it could not read; another one keeps its own part.
        if (!out[i].kept && !sizes[i].isComplete())
            out[i].kept = Finding{firstUnreadableFolder(BaseKit::standardizedPath(out[i].path)),
                                  UserDataKind::unreadable};
    }
    // The cache stays one row, as the user knows it: its units that go are one ticked
    // part, the entry, sized without what stays; each kept unit is a row of its own.
    OfferablePart rest;
    rest.path = entry;
    std::vector<OfferablePart> keptRows;
    for (OfferablePart& part : out) {
        if (part.kept) {
            keptRows.push_back(std::move(part));
            continue;
        }
        // An empty unit frees nothing; it stays with the cache.
        if (part.usage.bytes <= 0) continue;
        rest.usage.fold(part.usage);
        rest.units.push_back({std::move(part.path), part.usage, std::nullopt});
    }
    for (CacheUnit& unit : rest.units) unit.identity = Platform::identityOf(unit.path);
    rest.unitsKept = keptRows.size();
    std::vector<OfferablePart> parts;
    if (!rest.units.empty()) parts.push_back(std::move(rest));
    for (OfferablePart& part : keptRows) parts.push_back(std::move(part));
    return parts;
}

MovePlan planMove(const KeptUserData& kept, const fs::path& url, const std::optional<Platform::FileIdentity>& identity,
                  const std::vector<CacheUnit>& units) {
    MovePlan plan;
    if (units.empty()) {
        const std::vector<OfferablePart> parts = kept.offerable(url);
        if (offersWhole(parts, url))
            plan.moves.push_back({url, identity, parts.front().usage.bytes});
        else if (DiskAnalyzerKit::BatchTrash::alreadyGone(url))
            plan.gone = true;
        else
            plan.refused = leftInPlace(parts, url);
        return plan;
    }
    // Each unit is judged on its own, as it now is: one the user's data came into since
    // the scan stays, and so does every unit the list did not show.
    std::size_t gone = 0;
    for (const CacheUnit& unit : units) {
        const std::vector<OfferablePart> parts = kept.offerable(unit.path);
        if (offersWhole(parts, unit.path)) {
            plan.moves.push_back({unit.path, unit.identity, parts.front().usage.bytes});
        } else if (DiskAnalyzerKit::BatchTrash::alreadyGone(unit.path)) {
            ++gone;
        } else if (!plan.refused) {
            plan.refused = leftInPlace(parts, unit.path);
        }
    }
    plan.gone = gone == units.size();
    return plan;
}

}  // namespace FullCleanerKit
