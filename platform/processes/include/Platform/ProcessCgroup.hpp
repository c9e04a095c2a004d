#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace Platform {

/// Where a /proc/<pid>/cgroup text places a process in the hierarchies systemd
/// keeps: the unified one (the "0::" line) and the legacy "name=systemd" one of v1
/// and hybrid set-ups. Each path is given as its non-empty components, root first,
/// with the " (deleted)" mark of a cgroup removed while the process still sits in
/// it dropped. A hierarchy that is missing, or whose path is not absolute, is absent.
struct SystemdCgroup {
    std::optional<std::vector<std::string_view>> unified;
    std::optional<std::vector<std::string_view>> legacy;

    /// What `pick` finds in the unified path, else in the legacy one: the unified
    /// hierarchy is the one systemd manages on cgroup v2, the legacy one only
    /// stands in where the unified path names nothing.
    template <class Pick>
    auto find(Pick pick) const -> decltype(pick(*unified)) {
        if (unified) {
            if (auto found = pick(*unified)) return found;
        }
        if (legacy) return pick(*legacy);
        return {};
    }
};

/// Parses the lines "hierarchy-id:controller-list:path" of a cgroup text; the views
/// point into `cgroupText`. Lines of other hierarchies and malformed lines are skipped.
SystemdCgroup parseSystemdCgroup(std::string_view cgroupText);

}  // namespace Platform
