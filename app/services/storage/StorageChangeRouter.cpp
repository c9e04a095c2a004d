/*
 * Maps changed paths to the stored scan results they make stale. The constructor expands
 * home-relative roots into normalized absolute folders, one list per result, and adds the
 * application folders, the app's own folders and an optional analyzer folder. watchedPaths()
 * merges these lists, without the own folders, for watching; route() tests each changed path
 * against them and sets flags. The lists do not change after construction, so both calls only
 * read.
 */
#include "StorageChangeRouter.hpp"

#include <AICleanKit/AICleanModel.hpp>
#include <AICleanKit/AIModelModel.hpp>
#include <BaseKit/PathContainment.hpp>
#include <InstalledAppsKit/FlatpakReader.hpp>
#include <Platform/Trash.hpp>
#include <Platform/Xdg.hpp>
#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace ZelkorPro {

std::vector<std::string> topLevelRoots(const std::vector<std::string>& relativePaths) {
    std::set<std::string> roots;
    for (const std::string& path : relativePaths) {
        std::vector<std::string> pieces;
        std::size_t start = 0;
        // `<=` lets the loop take one last step at the end of the text, where no piece is added.
        // "Library//Caches/x" gives the pieces "Library", "Caches" and "x", and so the root
        // "Library/Caches".
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start) pieces.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        if (pieces.empty()) continue;
        // A path that is just "Library" has no second piece and becomes the root "Library" itself.
        if (pieces[0] == "Library" && pieces.size() > 1)
            roots.insert(pieces[0] + "/" + pieces[1]);
        else
            roots.insert(pieces[0]);
    }
    return {roots.begin(), roots.end()};
}

const StorageChangeRouter::Roots& StorageChangeRouter::standardRoots() {
    // Built on the first call and shared afterwards; initialization of a function-local static is
    // thread-safe.
    static const Roots roots = [] {
        Roots r;
        r.fullClean = {"Library/Caches", "Library/Containers", "Library/Developer", "Library/Application Support",
                       "Library/Logs"};
        r.orphans = {"Library/Group Containers", "Library/Containers", "Library/Application Support",
                     "Library/Preferences", "Library/Caches", "Library/Logs"};
        std::vector<std::string> aiPaths;
        for (const auto& rule : AICleanKit::AICleanRules::all()) aiPaths.push_back(rule.relativePath);
        r.ai = topLevelRoots(aiPaths);
        std::vector<std::string> modelPaths;
        for (const auto& rule : AICleanKit::AIModelRules::all()) modelPaths.push_back(rule.relativePath);
        r.models = topLevelRoots(modelPaths);
        return r;
    }();
    return roots;
}

namespace {

// Expands each root to every place the layout offers for it. The first occurrence of a folder
// keeps its position and later duplicates are dropped.
std::vector<std::string> resolve(const Platform::HomeLayout& layout, const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    for (const auto& root : roots)
        for (const auto& place : layout.candidates(root)) {
            // lexically_normal() keeps a trailing slash, so "/a/b/" and "/a/b" would count as two
            // folders without the trimming below. The size check keeps "/" from becoming empty.
            std::string text = place.lexically_normal().string();
            while (text.size() > 1 && text.back() == '/') text.pop_back();
            if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
        }
    return out;
}

// A root counts as under itself, and an empty root list matches nothing.
bool underAny(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& root) { return BaseKit::isSameOrInside(path, root); });
}

}  // namespace

std::vector<fs::path> applicationFolders(const Platform::HomeLayout& layout) {
    std::vector<fs::path> out{"/Applications", layout.home() / "Applications"};
    for (const auto& installation : InstalledAppsKit::defaultFlatpakInstallations(layout.bases().dataHome))
        out.push_back(installation.root / "app");
    return out;
}

StorageChangeRouter::StorageChangeRouter(const Platform::HomeLayout& layout, Roots roots,
                                         std::vector<fs::path> applications, std::optional<fs::path> analyzerFolder)
    : m_fullClean(resolve(layout, roots.fullClean)),
      m_orphans(resolve(layout, roots.orphans)),
      m_ai(resolve(layout, roots.ai)),
      m_models(resolve(layout, roots.models)) {
    for (const auto& folder : applications) m_applications.push_back(folder.lexically_normal().string());
    const Platform::XdgBaseDirs& bases = layout.bases();
    // The last component of the app's data folder is reused as its folder name below the config,
    // cache and state bases.
    const fs::path app = Platform::Xdg::appDataDir().filename();
    std::vector<fs::path> own{bases.dataHome / app, bases.configHome / app, bases.cacheHome / app,
                              bases.stateHome / app, layout.home() / ".Trash"};
    // What a move to the Trash writes beside the move follows the cleaners' own work.
    for (fs::path& folder : Platform::trashBookkeepingFolders(bases.dataHome, bases.cacheHome))
        own.push_back(std::move(folder));
    for (const fs::path& folder : own) m_own.push_back(BaseKit::standardizedPath(folder));
    // An absent or empty folder leaves m_analyzer unset, which turns off the analyzer's watch, its
    // path list and the disk flag.
    if (analyzerFolder && !analyzerFolder->empty()) {
        std::string text = analyzerFolder->lexically_normal().string();
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        m_analyzer = std::move(text);
    }
}

std::vector<fs::path> StorageChangeRouter::watchedPaths() const {
    // The results share roots, for example "Library/Caches" in both the full clean and the orphan
    // lists; the set reduces them to one watch each.
    std::set<std::string> roots;
    for (const auto* list : {&m_fullClean, &m_ai, &m_models, &m_orphans}) roots.insert(list->begin(), list->end());
    std::vector<fs::path> out(roots.begin(), roots.end());
    out.insert(out.end(), m_applications.begin(), m_applications.end());
    if (m_analyzer) out.emplace_back(*m_analyzer);
    return out;
}

StorageChangeHits StorageChangeRouter::route(const std::vector<std::string>& batch) const {
    StorageChangeHits hits;
    for (const std::string& path : batch) {
        // Recorded before the own-folder check below, so the analyzer also hears of changes the
        // app made itself. Moving it after that check would lose them.
        if (m_analyzer && BaseKit::isSameOrInside(path, *m_analyzer)) hits.analyzerPaths.push_back(path);
        if (underAny(path, m_own)) continue;
        // An application change marks the orphan result as well, even when the path lies outside
        // m_orphans.
        if (underAny(path, m_applications)) hits.apps = hits.orphans = true;
        // These tests are independent, since one path can make several results stale: with the
        // standard roots, a change in "Library/Logs" sets both fullClean and orphans.
        if (underAny(path, m_fullClean)) hits.fullClean = true;
        if (underAny(path, m_orphans)) hits.orphans = true;
        if (underAny(path, m_ai)) hits.ai = true;
        if (underAny(path, m_models)) hits.models = true;
        if (m_analyzer && BaseKit::isSameOrInside(path, *m_analyzer)) hits.disk = true;
    }
    return hits;
}

}  // namespace ZelkorPro
