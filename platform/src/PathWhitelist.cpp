/*
 * Tells whether a path equals, lies below or contains a whitelisted path, comparing both as
 * resolved text.
 */
#include "Platform/PathWhitelist.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace Platform {

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    if (ec) out = path.lexically_normal();
    std::string text = out.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool within(const fs::path& inner, const fs::path& outer) {
    const std::string& a = inner.native();
    const std::string& b = outer.native();
    if (a.size() <= b.size()) return false;
    // A resolved path ends in a slash only when it is the root; after the others the slash must
    // follow: /a/bc is not within /a/b.
    if (b == "/") return true;
    return a.compare(0, b.size(), b) == 0 && a[b.size()] == '/';
}

}  // namespace

std::vector<fs::path> canonicalWhitelistEntries(const std::vector<fs::path>& entries) {
    std::vector<fs::path> out;
    for (const fs::path& entry : entries)
        if (entry.is_absolute()) out.push_back(resolved(entry));
    return out;
}

// Only the item is resolved here, so entries must already come from canonicalWhitelistEntries,
// which drops relative ones.
bool isProtectedByWhitelist(const fs::path& item, const std::vector<fs::path>& entries) {
    if (entries.empty()) return false;
    const fs::path path = resolved(item);
    for (const fs::path& entry : entries)
        if (path == entry || within(path, entry) || within(entry, path)) return true;
    return false;
}

}  // namespace Platform
