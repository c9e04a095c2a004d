#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MonitorKit/ProcessGroup.hpp"
#include "MonitorKit/ProcessReading.hpp"

namespace MonitorKit {

/// Folds the readings of one pass into applications. Pure; any thread.
///
/// A process belongs to the outermost ".app" bundle on its executable path; on
/// Linux, where executables rarely live in bundles, otherwise to the desktop
/// application named by its systemd scope (ProcessReading::applicationId); else
/// it forms a group of its own. The kernel's own threads form one group, as the
/// kernel is one process where it runs as one: an idle machine has a hundred and
/// more of them, nearly all at 0 %, and as groups of their own they crowded the
/// top of every list and traded places there at each sample.
namespace ProcessGrouping {

/// The id of the group of the kernel's threads (ProcessReading::kernelThread).
inline constexpr std::string_view kernelGroupId = "kernel";

/// The outermost bundle enclosing an absolute executable path: the path up to and
/// including the first component that ends in ".app" (case-sensitive) and is
/// longer than ".app", with empty components dropped. Absent otherwise.
std::optional<std::string> bundlePath(const std::optional<std::string>& executable);

/// The bundle's display name: its last non-empty component without ".app".
std::string appName(std::string_view bundlePath);

/// A desktop application id's display name: its last non-empty dot-separated
/// component ("org.gnome.Terminal" gives "Terminal").
std::string appNameForApplicationId(std::string_view applicationId);

/// One group per application (or lone process), ordered by CPU share, then
/// footprint, both descending; ties keep first-seen order. The readings move into
/// the groups: pass a temporary (or std::move) when they are not needed after.
std::vector<ProcessGroup> fold(std::vector<ProcessReading> readings);

/// The top `perRanking` groups by CPU share followed by the top `perRanking` by
/// footprint that are not already listed. A negative `perRanking` counts as 0.
/// The groups kept move out of `groups`.
std::vector<ProcessGroup> trimmed(std::vector<ProcessGroup> groups, int perRanking);

}  // namespace ProcessGrouping

}  // namespace MonitorKit
