/*
 * Maps home-relative paths in the macOS "Library" layout to the places that hold the same kind of
 * data on Linux. The relative path is split and checked first, its second component picks a base
 * folder, and the remaining components are appended. Candidates put the literal path under the
 * home first and the Linux counterparts after it; a last step keeps those present on disk.
 */
#include "Platform/HomeLayout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace Platform {

namespace {

namespace fs = std::filesystem;

// Splits on "/" and drops empty and "." components; absent when the path is absolute
// or contains "..", so no rule can reach outside the folder it names.
std::optional<std::vector<std::string>> components(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes size() so that the part after the last slash is looked at too; "a/" ends
    // with an empty part, which is dropped.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Appends the components from index `from` on; when there are none left, the base itself is the
// result.
fs::path joined(fs::path base, const std::vector<std::string>& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size(); ++i) base /= parts[i];
    return base;
}

fs::path absoluteEnv(const char* name, fs::path fallback) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all give the fallback, so a base folder never depends on
    // the working directory.
    if (value == nullptr || value[0] != '/') return fallback;
    return fs::path(value).lexically_normal();
}

}  // namespace

HomeLayout::HomeLayout(fs::path home)
    : HomeLayout(home, XdgBaseDirs{home / ".cache", home / ".config", home / ".local/share",
                                   home / ".local/state"}) {}

HomeLayout::HomeLayout(fs::path home, XdgBaseDirs bases) : m_home(std::move(home)), m_bases(std::move(bases)) {}

HomeLayout HomeLayout::fromEnvironment(fs::path home) {
    // The fallbacks read `home`, so it is moved from only after all four are built.
    XdgBaseDirs bases{absoluteEnv("XDG_CACHE_HOME", home / ".cache"),
                      absoluteEnv("XDG_CONFIG_HOME", home / ".config"),
                      absoluteEnv("XDG_DATA_HOME", home / ".local/share"),
                      absoluteEnv("XDG_STATE_HOME", home / ".local/state")};
    return HomeLayout(std::move(home), std::move(bases));
}

std::vector<fs::path> HomeLayout::linuxCounterparts(std::string_view relative) const {
    const auto parts = components(relative);
    // "Library" alone has no counterpart; at least one component must follow to choose the area.
    if (!parts || parts->size() < 2 || (*parts)[0] != "Library") return {};
    const std::string& area = (*parts)[1];
    if (area == "Caches") return {joined(m_bases.cacheHome, *parts, 2)};
    if (area == "Application Support")
        return {joined(m_bases.configHome, *parts, 2), joined(m_bases.dataHome, *parts, 2)};
    if (area == "Preferences") return {joined(m_bases.configHome, *parts, 2)};
    if (area == "Logs") return {joined(m_bases.stateHome, *parts, 2)};
    if (area == "Containers") {
        const fs::path apps = m_home / ".var/app";
        // "Library/Containers/x" becomes ".var/app/x" under the home, and "Library/Containers"
        // alone becomes ".var/app".
        if (parts->size() <= 3) return {joined(apps, *parts, 2)};
        // A sandboxed app's caches live in Data/Library/Caches on macOS and in the
        // Flatpak container's cache folder here; nothing else inside maps across.
        if (parts->size() >= 6 && (*parts)[3] == "Data" && (*parts)[4] == "Library" && (*parts)[5] == "Caches")
            return {joined(apps / (*parts)[2] / "cache", *parts, 6)};
        return {};
    }
    return {};
}

std::vector<fs::path> HomeLayout::candidates(std::string_view relative) const {
    const auto parts = components(relative);
    if (!parts) return {};
    std::vector<fs::path> out{joined(m_home, *parts, 0)};
    for (fs::path& p : linuxCounterparts(relative)) {
        // A base folder set to lie inside "Library" can yield the literal path again, which is
        // listed once.
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
    }
    return out;
}

std::vector<fs::path> HomeLayout::existing(std::string_view relative) const {
    std::vector<fs::path> out;
    for (fs::path& p : candidates(relative)) {
        struct stat info {};
        // lstat looks at the entry itself, so a dangling link counts as existing. Order is kept,
        // and a path that cannot be examined is left out.
        if (::lstat(p.c_str(), &info) == 0) out.push_back(std::move(p));
    }
    return out;
}

}  // namespace Platform
