/*
 * Decides how paths relate to each other and to a whitelist: nesting within a list is worked out
 * here on normalized text, while whitelist matching is passed on to BaseKit.
 */
#include "PathRules.hpp"

#include <algorithm>
#include <numeric>
#include <system_error>

#include "BaseKit/PathContainment.hpp"
#include "BaseKit/PathWhitelist.hpp"

namespace FullCleanerKit {

namespace {

namespace fs = std::filesystem;

}  // namespace

std::vector<bool> containedInAnother(const std::vector<fs::path>& paths) {
    std::vector<fs::path> normal;
    normal.reserve(paths.size());
    for (const fs::path& p : paths) normal.emplace_back(BaseKit::standardizedPath(p));
    // Indices are sorted instead of the paths, so the flags line up with the caller's order.
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // Component-wise order puts every folder right before everything inside it, and
    // equal paths next to each other (earlier input first).
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return normal[a] < normal[b]; });
    std::vector<bool> nested(paths.size(), false);
    std::vector<std::size_t> outers;
    // For /a/b, /a-b, /a the visit order is /a, /a/b, /a-b: the second is flagged, the third drops
    // /a and becomes the new outer, giving true, false, false.
    for (std::size_t index : order) {
        while (!outers.empty() &&
               !BaseKit::isSameOrInside(normal[index].native(), normal[outers.back()].native()))
            outers.pop_back();
        if (!outers.empty()) {
            nested[index] = true;
        } else {
            outers.push_back(index);
        }
    }
    return nested;
}

std::vector<fs::path> canonicalEntries(const std::vector<fs::path>& entries) {
    return BaseKit::canonicalWhitelistEntries(entries);
}

// The entries are not canonicalized here, so pass the result of canonicalEntries.
bool isProtected(const fs::path& item, const std::vector<fs::path>& entries) {
    return BaseKit::isProtectedByWhitelist(item, entries);
}

}  // namespace FullCleanerKit
