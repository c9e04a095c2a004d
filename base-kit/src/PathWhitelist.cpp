/*
 * Resolves paths and compares them by whole components to decide whether removing an item would
 * touch a listed entry.
 */
#include "BaseKit/PathWhitelist.hpp"

#include <system_error>

#include "BaseKit/PathContainment.hpp"

namespace fs = std::filesystem;

namespace BaseKit {

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    // Resolution failed: the path as given still takes part in the comparison.
    if (ec) out = path;
    return standardizedPath(out);
}

}  // namespace

std::vector<fs::path> canonicalWhitelistEntries(const std::vector<fs::path>& entries) {
    std::vector<fs::path> out;
    for (const fs::path& entry : entries)
        if (entry.is_absolute()) out.push_back(resolved(entry));
    return out;
}

bool isProtectedByWhitelist(const fs::path& item, const std::vector<fs::path>& entries) {
    if (entries.empty()) return false;
    const fs::path path = resolved(item);
    // Checked both ways: with "/a/b" listed, both "/a/b/c" and "/a" are protected.
    for (const fs::path& entry : entries)
        if (isSameOrInside(path.native(), entry.native()) || isInside(entry.native(), path.native())) return true;
    return false;
}

}  // namespace BaseKit
