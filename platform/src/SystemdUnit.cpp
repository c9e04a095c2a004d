/*
 * Finds the systemd service or scope a process runs in from the text of its cgroup file in proc.
 * The parser collects the unified path and the legacy systemd path, and each is then searched from
 * its deepest folder upwards for a unit name. The unified path is tried first and the legacy one
 * serves as the fallback.
 */
#include "Platform/SystemdUnit.hpp"

#include <vector>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace {

// systemd allows only these characters in unit names; anything else is a cgroup
// that systemd did not create.
bool isPlainUnitText(std::string_view name) {
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == ':' || c == '-' || c == '_' || c == '.' || c == '\\' || c == '@';
        if (!allowed) return false;
    }
    return true;
}

// The name must be longer than its suffix, so a bare ".service" is no unit. Slices fail too, which
// lets the search climb past them.
bool isUnitName(std::string_view name) {
    for (std::string_view suffix : {std::string_view(".service"), std::string_view(".scope")}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) return isPlainUnitText(name);
    }
    return false;
}

std::optional<std::string> unitOfPath(std::string_view path) {
    // A cgroup that was removed while the process still sits in it reads with this suffix.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    if (!path.starts_with('/')) return std::nullopt;

    std::vector<std::string_view> components;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto component = path.substr(0, slash);
        // Skips the empty piece before the leading slash; the root path "/" thus has no components
        // and gives no unit.
        if (!component.empty()) components.push_back(component);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (!isUnitName(*it)) continue;
        // The user manager runs in init.scope inside its own user@UID.service.
        if (*it == "init.scope" && std::next(it) != components.rend() &&
            std::next(it)->starts_with("user@") && isUnitName(*std::next(it))) {
            return std::string(*std::next(it));
        }
        return std::string(*it);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parseSystemdUnit(std::string_view cgroupText) {
    std::optional<std::string_view> unified;
    std::optional<std::string_view> legacy;
    while (!cgroupText.empty()) {
        const auto newline = cgroupText.find('\n');
        const auto line = cgroupText.substr(0, newline);
        // Cut the line off before any `continue` below, or a malformed line would be read forever.
        cgroupText.remove_prefix(newline == std::string_view::npos ? cgroupText.size() : newline + 1);

        // "hierarchy-id:controller-list:path"; the path may itself contain ":".
        const auto first = line.find(':');
        if (first == std::string_view::npos) continue;
        const auto second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const auto id = line.substr(0, first);
        const auto controllers = line.substr(first + 1, second - first - 1);
        const auto path = line.substr(second + 1);
        // The unified hierarchy is the line with id 0 and no controllers, as in
        // "0::/system.slice/foo.service".
        if (id == "0" && controllers.empty()) {
            unified = path;
        } else if (controllers == "name=systemd") {
            legacy = path;
        }
    }
    if (unified) {
        // A unified path without a unit name does not end the search, since the legacy path may
        // still hold one.
        if (auto unit = unitOfPath(*unified)) return unit;
    }
    if (legacy) return unitOfPath(*legacy);
    return std::nullopt;
}

std::optional<std::string> readSystemdUnit(pid_t pid, const SystemRoots& roots) {
    // Process ids start at 1, so zero and negative values have no folder in proc.
    if (pid < 1) return std::nullopt;
    const auto text = readFile(roots.proc / std::to_string(pid) / "cgroup");
    if (!text) return std::nullopt;
    return parseSystemdUnit(*text);
}

}  // namespace Platform
