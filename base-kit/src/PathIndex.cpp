/*
 * Answers containment questions from a sorted vector of unique paths. The constructor sets up the
 * order that the binary searches rely on; coversPath then looks upwards through the folders of a
 * path, and holdsEntryBelow looks downwards with one search.
 */
#include "BaseKit/PathIndex.hpp"

#include <algorithm>

namespace BaseKit {

PathIndex::PathIndex(std::vector<std::string> paths) : m_paths(std::move(paths)) {
    for (std::string& path : m_paths)
        while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::sort(m_paths.begin(), m_paths.end());
    m_paths.erase(std::unique(m_paths.begin(), m_paths.end()), m_paths.end());
}

bool PathIndex::has(std::string_view path) const {
    return std::binary_search(m_paths.begin(), m_paths.end(), path,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

bool PathIndex::coversPath(std::string_view path) const {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty() || m_paths.empty()) return false;
    for (std::string_view folder = path;;) {
        if (has(folder)) return true;
        const auto slash = folder.rfind('/');
        if (slash == std::string_view::npos) return false;
        // The last parent is the root: "/a/b" tries "/a/b", "/a", then "/". A `folder` of "/" has
        // already been looked up.
        if (slash == 0) return folder != "/" && has("/");
        folder = folder.substr(0, slash);
    }
}

bool PathIndex::holdsEntryBelow(std::string_view path) const {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return false;
    // The closing slash keeps "/home/ab" from counting as below "/home/a". Entries with this
    // prefix sort together, so checking the first one is enough.
    const std::string prefix = path == "/" ? std::string("/") : std::string(path) + "/";
    const auto it = std::lower_bound(m_paths.begin(), m_paths.end(), prefix);
    // "/" itself sorts before "/x" and is no entry below "/".
    auto below = it;
    while (below != m_paths.end() && *below == prefix) ++below;
    return below != m_paths.end() && below->compare(0, prefix.size(), prefix) == 0;
}

}  // namespace BaseKit
