/*
 * Extracts from the text of a process's cgroup file the paths that systemd uses, split into
 * components. Lines have the form id:controllers:path; the unified and the legacy hierarchy are
 * kept apart, since a machine can show both.
 */
#include "Platform/ProcessCgroup.hpp"

namespace Platform {

namespace {

std::optional<std::vector<std::string_view>> componentsOf(std::string_view path) {
    // A cgroup that was removed while the process still sits in it reads with this suffix.
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    if (!path.starts_with('/')) return std::nullopt;

    std::vector<std::string_view> components;
    // Empty components are dropped: "/user.slice//a.service" gives "user.slice" and "a.service".
    // The root "/" gives an empty list, which differs from the nullopt of a path without a leading
    // slash.
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto component = path.substr(0, slash);
        if (!component.empty()) components.push_back(component);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return components;
}

}  // namespace

SystemdCgroup parseSystemdCgroup(std::string_view cgroupText) {
    std::optional<std::string_view> unified;
    std::optional<std::string_view> legacy;
    while (!cgroupText.empty()) {
        const auto newline = cgroupText.find('\n');
        const auto line = cgroupText.substr(0, newline);
        cgroupText.remove_prefix(newline == std::string_view::npos ? cgroupText.size() : newline + 1);

        // The path may itself contain ":".
        const auto first = line.find(':');
        if (first == std::string_view::npos) continue;
        const auto second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const auto id = line.substr(0, first);
        const auto controllers = line.substr(first + 1, second - first - 1);
        const auto path = line.substr(second + 1);
        // "0::/a" is the unified line; "1:name=systemd:/a" is the legacy one. Other controllers'
        // lines are ignored, and a later match replaces an earlier one.
        if (id == "0" && controllers.empty()) {
            unified = path;
        } else if (controllers == "name=systemd") {
            legacy = path;
        }
    }
    SystemdCgroup cgroup;
    if (unified) cgroup.unified = componentsOf(*unified);
    if (legacy) cgroup.legacy = componentsOf(*legacy);
    return cgroup;
}

}  // namespace Platform
