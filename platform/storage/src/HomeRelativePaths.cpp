#include "Platform/HomeRelativePaths.hpp"

#include <system_error>

#include "BaseKit/PathContainment.hpp"

namespace fs = std::filesystem;

namespace Platform {

namespace {

// The part of `path` below `folder`; `path` lies inside it (isInside).
std::string below(const std::string& path, const std::string& folder) {
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

}  // namespace

HomeRelativePaths::HomeRelativePaths(std::string home, std::string resolvedHome)
    : m_home(std::move(home)), m_resolvedHome(std::move(resolvedHome)) {}

HomeRelativePaths HomeRelativePaths::resolving(const fs::path& home) {
    std::string reached = BaseKit::standardizedPath(home);
    std::error_code ec;
    const fs::path resolved = reached.empty() ? fs::path() : fs::canonical(reached, ec);
    std::string resolvedHome = ec || resolved.empty() ? reached : BaseKit::standardizedPath(resolved);
    return HomeRelativePaths(std::move(reached), std::move(resolvedHome));
}

HomeRelativePaths HomeRelativePaths::reachedOnly(const fs::path& home) {
    std::string reached = BaseKit::standardizedPath(home);
    std::string resolved = reached;
    return HomeRelativePaths(std::move(reached), std::move(resolved));
}

bool HomeRelativePaths::holdsPaths() const {
    // Below "/" lies everything: a path kept relative to it would follow the next
    // launch's home into a place it never was.
    return m_home.size() > 1 && m_home.front() == '/' && m_resolvedHome.size() > 1;
}

fs::path HomeRelativePaths::reached(const fs::path& path) const {
    const std::string standardized = BaseKit::standardizedPath(path);
    // Resolved first: where the home resolves into a folder below its own name, a
    // resolved path is inside both, and only the resolved home says what lies below.
    if (holdsPaths() && BaseKit::isInside(standardized, m_resolvedHome))
        return fs::path(m_home) / below(standardized, m_resolvedHome);
    return standardized;
}

std::string HomeRelativePaths::kept(const fs::path& path) const {
    const std::string standardized = BaseKit::standardizedPath(path);
    if (holdsPaths() && BaseKit::isInside(standardized, m_home)) return below(standardized, m_home);
    return standardized;
}

std::optional<fs::path> HomeRelativePaths::restored(std::string_view kept) const {
    if (kept.empty()) return std::nullopt;
    if (kept.front() == '/') return reached(fs::path(kept));
    if (!holdsPaths()) return std::nullopt;
    for (const fs::path& part : fs::path(kept))
        if (part == "." || part == ".." || part.empty()) return std::nullopt;
    return fs::path(BaseKit::standardizedPath(fs::path(m_home) / kept));
}

std::vector<fs::path> HomeRelativePaths::movedHomeCandidates(const fs::path& path) const {
    std::vector<fs::path> out;
    const std::string standardized = BaseKit::standardizedPath(path);
    if (!holdsPaths() || standardized.empty() || standardized.front() != '/' ||
        BaseKit::isSameOrInside(standardized, m_home) ||
        BaseKit::isSameOrInside(standardized, m_resolvedHome))
        return out;
    const fs::path homeName = fs::path(m_home).filename();
    const fs::path resolvedName = fs::path(m_resolvedHome).filename();
    const fs::path whole(standardized);
    std::vector<fs::path> parts(whole.begin(), whole.end());
    // parts[0] is the root; the last part is the item itself, never a home.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        if (parts[i] != homeName && parts[i] != resolvedName) continue;
        fs::path candidate(m_home);
        for (std::size_t j = i + 1; j < parts.size(); ++j) candidate /= parts[j];
        out.push_back(std::move(candidate));
    }
    return out;
}

}  // namespace Platform
