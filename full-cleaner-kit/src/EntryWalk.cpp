// The one walk of an entry that both sizes it and finds what of the user's it holds.
#include "EntryWalk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <atomic>
#include <map>
#include <mutex>

#include "BaseKit/PathContainment.hpp"
#include "CacheLayouts.hpp"
#include "CheckoutWork.hpp"
#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "Platform/FolderListing.hpp"

namespace FullCleanerKit::sweep {

namespace fs = std::filesystem;

// The first folder below `root` that cannot be listed, depth first; `root` itself when
// none is found any more (it was unreadable a moment ago).
std::string firstUnreadableFolder(const std::string& root) {
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        const auto listing = Platform::listFolderKinds(folder, Platform::HiddenEntries::include);
        // Listed but not searchable: its names are known, nothing else of them.
        if (!listing || !listing->searchable) return folder;
        std::vector<std::string> below;
        for (const Platform::FolderEntry& e : listing->entries)
            if (e.isFolder) below.push_back(folder + "/" + e.name);
        std::sort(below.rbegin(), below.rend());
        for (std::string& path : below) stack.push_back(std::move(path));
    }
    return root;
}

namespace {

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

// A package manager's install folder (npm's "node_modules", Python's "site-packages"
// and "dist-packages"): every file in it came with a package, so its manifests, readmes
// and licences are judged by their names, as in a known cache, and none is opened.
bool inPackageFolder(std::string_view folder) {
    static constexpr std::string_view installs[] = {"node_modules", "site-packages", "dist-packages"};
    for (std::string_view packages : installs)
        for (std::size_t at = folder.find(packages); at != std::string_view::npos;
             at = folder.find(packages, at + 1)) {
            const std::size_t end = at + packages.size();
            if (at > 0 && folder[at - 1] == '/' && (end == folder.size() || folder[end] == '/')) return true;
        }
    return false;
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

}  // namespace

// One walk of `entry` that sizes it as moving it frees space, as `du` counts: every
// file once, the folders' and links' own blocks with them, and nothing for a file that
// keeps a name outside the entry (its blocks stay with that name). With `classify`, the
// same walk finds what of the user's the entry holds.
// `byNameRules`: whether what only a name tells is judged (not in a model folder, whose
// weights leave with their cards and notes from the model list); `inCacheHome`: whether
// plain text is, too.
Survey walkEntry(const fs::path& entry, bool parallel, bool classify, bool byNameRules, bool inCacheHome) {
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
            if (const auto kind = classifyFileByMetadata(entry)) out.kept.push_back({root, *kind});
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
    // A known cache's files are the tool's unless their names say otherwise: none is
    // read, as du reads none (the layout's folders met so far, found before what they hold).
    std::atomic<bool> anyLayoutFolder{false};
    const auto inKnownCache = [&](const std::string& folder) {
        if (inLayout || inPackageFolder(folder)) return true;
        if (!anyLayoutFolder.load(std::memory_order_acquire)) return false;
        std::lock_guard guard(lock);
        return std::any_of(layoutFolders.begin(), layoutFolders.end(),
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
            if (!judgeContents) {
                // Inside a browser's cache nothing is judged but whether it can be read.
                if (e.isRegular && !mayReadFileAt(folderFd, e.name.c_str(), e.owner, e.permissions)) {
                    std::lock_guard guard(lock);
                    out.kept.push_back({folder + "/" + e.name, UserDataKind::unreadable});
                }
                return;
            }
            // A pipe, a socket or a device belongs to whatever made it, maybe a program
            // running now; no cache is one.
            if (!e.isRegular && !e.isDirectory && !e.isSymlink) {
                found = Finding{folder + "/" + e.name, UserDataKind::notKnownCache};
            } else if (e.isRegular) {
                const bool browser = inBrowserCache(folder);
                if (browser || inKnownCache(folder)) {
                    std::string path = folder + "/" + e.name;
                    const auto kind =
                        browser ? (mayReadFileAt(folderFd, e.name.c_str(), e.owner, e.permissions)
                                       ? std::nullopt
                                       : std::optional(UserDataKind::unreadable))
                                : classifyFileByName(folderFd, e.name.c_str(), path, e.owner, e.permissions,
                                                     e.length);
                    if (!kind) return;
                    found = Finding{std::move(path), *kind};
                } else {
                std::string path;
                path.reserve(folder.size() + 1 + e.name.size());
                path.append(folder).append(1, '/').append(e.name);
                // Outside a known layout a file's head tells what its name may not (a key
                // in "api_key.txt", weights in an extensionless blob); it is read only
                // where the name, the length and the place leave that open, so a shader
                // cache or a folder of thumbnails is judged without opening a file.
                if (const auto kind = classifyFileByMetadata(folderFd, e.name.c_str(), path, e.owner,
                                                             e.permissions, e.length)) {
                    // A LevelDB store is its folder as a whole.
                    const bool wholeFolder = *kind == UserDataKind::database && e.name == "CURRENT";
                    found = Finding{wholeFolder ? folder : path, *kind};
                } else if (judgeNames && inCacheHome && isPlainTextName(e.name)) {
                    std::lock_guard guard(lock);
                    byName.push_back({std::move(path), UserDataKind::notKnownCache});
                    return;
                }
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
                    anyLayoutFolder.store(true, std::memory_order_release);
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


}  // namespace FullCleanerKit::sweep
