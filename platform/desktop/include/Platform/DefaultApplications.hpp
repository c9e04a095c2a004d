#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::DefaultApplications {

/// The first desktop file ID the "[Default Applications]" group of a "mimeapps.list"
/// text names for `mimeType` (the value is a ";"-separated list). Absent when it names
/// none. Pure.
std::optional<std::string> parseDefault(std::string_view text, std::string_view mimeType);

/// The desktop entry of the application the desktop opens `mimeType` with, as the
/// freedesktop association rules find it: the "mimeapps.list" files of
/// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then the "applications" folders of
/// $XDG_DATA_HOME and $XDG_DATA_DIRS, each preceded by "<desktop>-mimeapps.list" for the
/// desktops of $XDG_CURRENT_DESKTOP; the first that names one wins, and the entry is
/// looked up in the "applications" folders. Absent when none names one or its entry is
/// missing. Reads small files: call it off the GUI thread.
std::optional<std::filesystem::path> defaultEntryFor(std::string_view mimeType);

}  // namespace Platform::DefaultApplications
