/*
 * Walks the usual project folders under the home folder, picks out build output and dependency
 * folders by name, and turns them into cleaning suggestions. Each candidate first passes the
 * protection checks, which look for tracked files, nested repositories and key files, and is then
 * measured and dated. It is preselected only if it is old, carries its build tool's mark and,
 * inside a repository, is ignored by git. The walks of one scan share an index cache, so a
 * repository's index is loaded once. Where a check cannot get an answer, the folder is generally
 * left out or left unticked.
 */
#include "DiskCleanerKit/ProjectArtifacts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"

namespace DiskCleanerKit {

namespace {

namespace fs = std::filesystem;
using Platform::BulkDirectoryWalker::readDirectory;

// A name here only makes a folder a candidate. A new name also needs a rule in isBuildToolOutput,
// whose fallback is false, or its folders will be listed but never preselected. Matching is exact,
// including case.
const std::set<std::string>& artifactNames() {
    static const std::set<std::string> names = {
        "node_modules", "target", "build", "dist", "venv", ".venv", ".pytest_cache", ".mypy_cache", ".tox", ".nox",
        ".ruff_cache", ".gradle", "__pycache__", ".next", ".nuxt", ".output", "vendor", ".turbo", ".parcel-cache",
        ".dart_tool", ".zig-cache", "zig-out", ".angular", ".svelte-kit", ".astro", "coverage", "DerivedData", "Pods",
        ".cxx", ".expo", ".build", ".terragrunt-cache", "bin", "obj"};
    return names;
}

// Relative to the home folder; an entry may have more than one component.
const char* const kProjectRoots[] = {"Projects",  "dev",   "www",         "GitHub",           "Code",
                                     "Workspace", "Repos", "Development", ".codex/worktrees", ".claude/worktrees"};

bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Never returns an empty string: "/a/b" gives "/a", and both "/a" and a name without a slash give
// "/". Loops that climb with it rely on arriving at "/".
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether git would ignore `relative` inside the repository at `root`. The index
// already says the folder is untracked; only an ignore rule makes it safe to suggest.
bool ignoredByGit(const ArtifactEnvironment& env, const std::string& root, const std::string& relative) {
    // Without a git to ask, the answer is "not ignored", which leaves the folder unticked.
    if (!env.gitExecutable || !entryExists(*env.gitExecutable)) return false;
    // The slash after the path lets folder-only rules such as "build/" match, and "--" keeps a
    // name with a leading dash from being read as an option. Turning off core.fsmonitor keeps a
    // monitor program set in the repository's config from being started.
    const auto result = CommandKit::CommandRunner::run(
        *env.gitExecutable,
        {"-C", root, "-c", "core.fsmonitor=false", "check-ignore", "-q", "--no-index", "--", relative + "/"}, 20.0,
        65'536, CommandKit::Environment{{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}, {"GIT_OPTIONAL_LOCKS", "0"}});
    // check-ignore exits with 0 when a rule matches, 1 when none does and 128 on an error, so
    // anything but 0 means no.
    return !result.launchError && !result.timedOut && result.exitCode == 0;
}

// For project files whose names vary, such as App.csproj, where a fixed name cannot be tested. A
// folder that cannot be listed gives false.
bool anyEntryEndsWith(const std::string& folder, std::initializer_list<std::string_view> suffixes) {
    const auto listing = readDirectory(folder, true, std::nullopt);
    if (!listing) return false;
    for (const auto& entry : listing->entries)
        for (std::string_view suffix : suffixes)
            if (endsWith(entry.name, suffix)) return true;
    return false;
}

bool anyEntryExists(const std::string& folder, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return entryExists(folder + "/" + name); });
}

}  // namespace

// Looks for evidence that a tool made the folder, mostly the project file beside it. The path must
// have no trailing slash, as the name is whatever follows the last one. An unknown name gives
// false.
bool isBuildToolOutput(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string parent = parentOf(path);
    // A tool's own mark inside: a virtual environment's config, a cache's tag.
    if (name == "venv" || name == ".venv") return entryExists(path + "/pyvenv.cfg");
    if (name == ".pytest_cache" || name == ".mypy_cache" || name == ".ruff_cache")
        return entryExists(path + "/CACHEDIR.TAG");
    // The one name accepted without any mark.
    if (name == "__pycache__") return true;
    if (name == "node_modules") return anyEntryExists(parent, {"package.json"});
    if (name == "target")
        return anyEntryExists(parent, {"Cargo.toml", "pom.xml", "build.sbt", "project.clj"});
    // For the first group a project file beside the folder is enough. A CMake or Meson project may
    // have a build folder of its own sources, so there a file generated by configuring must also
    // be found inside.
    if (name == "build")
        return anyEntryExists(parent,
                              {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts",
                               "setup.py", "pyproject.toml", "package.json", "pubspec.yaml"}) ||
               (anyEntryExists(parent, {"CMakeLists.txt", "meson.build"}) &&
                anyEntryExists(path, {"CMakeCache.txt", "build.ninja", "meson-info"}));
    if (name == "dist") return anyEntryExists(parent, {"package.json", "setup.py", "pyproject.toml"});
    if (name == ".tox") return anyEntryExists(parent, {"tox.ini", "setup.cfg", "pyproject.toml"});
    if (name == ".nox") return anyEntryExists(parent, {"noxfile.py"});
    if (name == ".gradle" || name == ".cxx")
        return anyEntryExists(parent,
                              {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"});
    if (name == ".next" || name == ".nuxt" || name == ".output" || name == ".turbo" ||
        name == ".parcel-cache" || name == ".angular" || name == ".svelte-kit" || name == ".astro" ||
        name == ".expo" || name == "coverage")
        return anyEntryExists(parent, {"package.json"});
    // A go.mod beside the folder is not enough: modules.txt, which go mod vendor writes, must be
    // inside as well.
    if (name == "vendor")
        return anyEntryExists(parent, {"composer.json"}) ||
               (anyEntryExists(parent, {"go.mod"}) && entryExists(path + "/modules.txt"));
    if (name == ".dart_tool") return anyEntryExists(parent, {"pubspec.yaml"});
    if (name == ".zig-cache" || name == "zig-out") return anyEntryExists(parent, {"build.zig"});
    if (name == "DerivedData") return anyEntryEndsWith(parent, {".xcodeproj", ".xcworkspace"});
    if (name == "Pods") return anyEntryExists(parent, {"Podfile"});
    if (name == ".build") return anyEntryExists(parent, {"Package.swift"});
    if (name == ".terragrunt-cache") return anyEntryExists(parent, {"terragrunt.hcl"});
    if (name == "bin" || name == "obj") return anyEntryEndsWith(parent, {".csproj", ".fsproj", ".vbproj"});
    return false;
}

// Largest first. The stable sort keeps items of equal size in the order they were found.
void sortBySize(std::vector<CleanItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const CleanItem& a, const CleanItem& b) { return a.sizeBytes > b.sizeBytes; });
}

// Counts the space a file takes on disk, not its length: st_blocks is in units of 512 bytes, so a
// one-byte file that occupies 8 blocks counts as 4096. Links and special files count as 0, while
// nullopt means the path could not be examined.
std::optional<std::int64_t> folderSize(const fs::path& url) {
    struct stat info {};
    if (::lstat(url.c_str(), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return static_cast<std::int64_t>(info.st_blocks) * 512;
    if (!S_ISDIR(info.st_mode)) return 0;
    // Nobody sets this flag, so the measurement is not cancelled part way.
    const DiskAnalyzerKit::CancelFlag never;
    return DiskAnalyzerKit::BulkDirectoryWalker::measureTree(url, false, never, 0, std::nullopt).bytes;
}

// Reads a link's own date, not its target's.
std::optional<FileDate> modificationDate(const fs::path& url) {
    struct stat info {};
    if (::lstat(url.c_str(), &info) != 0) return std::nullopt;
    return FileDate(std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// Gives nullopt when the folder itself cannot be listed or holds more than limit entries, because
// a newer file might then go unseen. The caller treats that as "not known to be old".
std::optional<FileDate> newestModificationDate(const fs::path& folder, std::size_t limit) {
    FileDate newest = modificationDate(folder).value_or(FileDate::min());
    std::vector<std::string> pending{folder.native()};
    std::size_t count = 0;
    bool first = true;
    while (!pending.empty()) {
        // The string is moved out before pop_back destroys the element it lived in.
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        const auto listing = readDirectory(dir, true, std::nullopt);
        if (!listing) {
            // Only the first listing, that of the folder itself, makes the date unknown; a
            // subfolder that cannot be listed is passed over.
            if (first) return std::nullopt;
            continue;
        }
        first = false;
        for (const auto& entry : listing->entries) {
            if (++count > limit) return std::nullopt;
            if (entry.modified && *entry.modified > newest) newest = *entry.modified;
            if (entry.isDirectory) pending.push_back(dir + "/" + entry.name);
        }
    }
    return newest;
}

// True means "protect", so the walk stops at the first doubt as well as at the first find.
bool containsRepositoryOrKeyFile(const std::string& folder, std::size_t limit) {
    std::vector<std::string> pending{folder};
    std::size_t count = 0;
    while (!pending.empty()) {
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        const auto listing = readDirectory(dir, true, std::nullopt);
        // A folder inside that cannot be read may hide a repository: protect.
        if (!listing) return true;
        for (const auto& entry : listing->entries) {
            // The count runs over the whole tree, not per folder. Beyond the limit the rest stays
            // unseen, which is answered like a find.
            if (++count > limit) return true;
            // The type of .git does not matter: worktrees and submodules have a file there instead
            // of a folder.
            if (entry.name == ".git" || endsWith(entry.name, "-keypair.json")) return true;
            if (entry.isDirectory) pending.push_back(dir + "/" + entry.name);
        }
    }
    return false;
}

// Needs both a project file beside the folder and a Debug or Release entry inside, since many
// projects keep their own scripts in a folder called bin.
bool isDotNetBuildOutput(const std::string& path, const std::string& parent) {
    const auto listing = readDirectory(parent, true, std::nullopt);
    bool project = false;
    if (listing)
        for (const auto& entry : listing->entries)
            if (endsWith(entry.name, ".csproj") || endsWith(entry.name, ".fsproj") || endsWith(entry.name, ".vbproj"))
                project = true;
    if (!project) return false;
    return entryExists(path + "/Debug") || entryExists(path + "/Release");
}

// True means nothing under the path is tracked or no repository surrounds it, false means
// something is tracked, and nullopt means the repository's index could not be used. Callers must
// keep the last apart from true.
std::optional<bool> isUntrackedByGit(const std::string& path, IndexCache& cache, std::string* repositoryRoot) {
    std::string dir = parentOf(path);
    while (dir.size() > 1) {
        // The nearest .git decides; a repository further out is not asked. The climb starts at the
        // parent, so a .git inside the path itself is left to containsRepositoryOrKeyFile.
        if (entryExists(dir + "/.git")) {
            auto found = cache.find(dir);
            if (found == cache.end()) {
                std::optional<GitIndex> index;
                if (const auto gitDir = resolveGitDirectory(dir + "/.git")) index = loadGitIndex(*gitDir);
                // A failed load is stored too, so a damaged index is not read again for each
                // candidate of that repository.
                found = cache.emplace(dir, std::move(index)).first;
            }
            // Set before the index is judged, so the caller learns the root even when the answer
            // is unknown.
            if (repositoryRoot) *repositoryRoot = dir;
            if (!found->second) return std::nullopt;
            // Parent folders are in the covered set, so looking up "build" for /h/p/build in /h/p
            // also finds a tracked build/x/y.
            return found->second->covered.count(path.substr(dir.size() + 1)) == 0;
        }
        dir = parentOf(dir);
    }
    return true;
}

bool isProtectedArtifact(const fs::path& candidate, IndexCache& cache) {
    char resolved[PATH_MAX];
    // Links in the path are resolved first, so that the climb for .git goes through the real
    // parents. A path that cannot be resolved is protected.
    if (::realpath(candidate.c_str(), resolved) == nullptr) return true;
    const std::string path(resolved);
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string parent = parentOf(path);
    if (name == "vendor" && !entryExists(parent + "/composer.json")) return true;
    if (name == "bin" && !isDotNetBuildOutput(path, parent)) return true;
    // Comes after the tests by name, which need no walk through the whole tree.
    if (containsRepositoryOrKeyFile(path, artifactEntryLimit)) return true;
    // Comparing with a filled optional makes both false and nullopt protect. Testing the optional
    // alone would let tracked folders through.
    return isUntrackedByGit(path, cache) != std::optional<bool>(true);
}

std::vector<CleanItem> walkProjectRoot(const fs::path& root, int maxDepth, const fs::path& home, IndexCache& cache,
                                       const ArtifactEnvironment& environment) {
    // Seven days: 7 * 86,400 seconds.
    const auto cutoff = environment.now - std::chrono::seconds(604'800);
    // The closing slash keeps /home/al from matching /home/alice.
    const std::string homePrefix = home.native() + "/";
    std::vector<CleanItem> items;
    struct Pending {
        std::string path;
        int depth;
    };
    std::vector<Pending> stack{{root.native(), 0}};
    while (!stack.empty()) {
        const Pending current = std::move(stack.back());
        stack.pop_back();
        const auto listing = readDirectory(current.path, true, std::nullopt);
        if (!listing) continue;
        std::vector<Pending> children;
        for (const auto& entry : listing->entries) {
            const int depth = current.depth + 1;
            // Entries of the root have depth 1. Links are not followed, which keeps the walk
            // inside the root and free of cycles.
            if (depth > maxDepth || !entry.isDirectory || entry.isSymlink) continue;
            const std::string path = current.path + "/" + entry.name;
            if (artifactNames().count(entry.name)) {
                // A protected folder is not entered either, so nothing inside it is offered on its
                // own.
                if (isProtectedArtifact(path, cache)) continue;
                const auto size = folderSize(path);
                if (!size || *size < 1) continue;
                const auto newest = newestModificationDate(path, artifactEntryLimit);
                // Its name and age say nothing of whose it is: only the build tool's own
                // file beside it (or its mark inside) says it is the tool's output.
                bool recommended = newest && *newest < cutoff && isBuildToolOutput(path);
                if (recommended) {
                    char resolved[PATH_MAX];
                    std::string repository;
                    if (::realpath(path.c_str(), resolved) != nullptr) {
                        const std::string real(resolved);
                        // The protection check has already required "untracked", so this call
                        // serves to fetch the root. Outside a repository the root stays empty, and
                        // age and the tool's mark decide alone.
                        if (isUntrackedByGit(real, cache, &repository) && !repository.empty())
                            recommended = ignoredByGit(environment, repository, real.substr(repository.size() + 1));
                    } else {
                        // Without a real path git cannot be asked, so the folder stays listed but
                        // unticked.
                        recommended = false;
                    }
                }
                const std::string display =
                    path.rfind(homePrefix, 0) == 0 ? path.substr(homePrefix.size()) : entry.name;
                items.push_back(CleanItem::make(path, display, *size, newest, CleanCategory::projectArtifacts, recommended));
                // An artifact is not searched further: a node_modules nested in it is already part
                // of its size and would be counted twice.
                continue;
            }
            // Hidden folders and macOS bundles are not entered.
            if (entry.name.front() == '.' || endsWith(entry.name, ".app")) continue;
            children.push_back({path, depth});
        }
        // Keep discovery close to listing order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return items;
}

std::vector<CleanItem> scanProjectArtifacts(const fs::path& home, const ArtifactEnvironment& environment) {
    // Lives for one scan, so the next scan sees changes made to the repositories since.
    IndexCache cache;
    std::vector<CleanItem> items;
    for (const char* name : kProjectRoots) {
        const fs::path root = home / name;
        if (!entryExists(root.native())) continue;
        auto found = walkProjectRoot(root, artifactMaxDepth, home, cache, environment);
        items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // Each walk returns its items unsorted, so the order by size is made once over all roots.
    sortBySize(items);
    return items;
}

}  // namespace DiskCleanerKit
