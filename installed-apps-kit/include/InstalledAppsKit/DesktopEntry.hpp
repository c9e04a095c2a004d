#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace InstalledAppsKit {

/// What one desktop entry file ("[Desktop Entry]" of a .desktop file) says about an
/// application, as every reader of desktop entries here takes it.
struct DesktopEntry {
    std::string name;          ///< Name in the first of the languages that has it, else the plain Name
    std::string icon;          ///< Icon: a theme name or an absolute path; empty when none
    std::string exec;          ///< Exec as written
    std::string tryExec;       ///< TryExec as written
    std::string appImageName;  ///< X-AppImage-Name, which AppImage tools write into the entries they add
    /// Whether the desktop menu lists it: not Hidden (a deleted entry), not NoDisplay
    /// (a helper or handler), and of Type Application (or without a Type).
    bool listed = true;
    bool operator==(const DesktopEntry&) const = default;
};

/// Reads one desktop entry file, at most infoFileSizeLimit bytes (a larger file, a FIFO
/// or a device is refused, never read on and on); a final link is followed. Absent when
/// the file cannot be read, is not a key file or has no "Desktop Entry" group.
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file,
                                             const std::vector<std::string>& languages);

/// The desktop entry files below an application folder with their desktop file IDs:
/// "<sub>/<id>.desktop" is "<sub>-<id>", at most `depth` folders down. Regular files
/// only (a link to one counts); in no particular order; empty when the folder cannot be
/// listed.
std::vector<std::pair<std::string, std::filesystem::path>> listDesktopEntryFiles(
    const std::filesystem::path& folder, int depth);

}  // namespace InstalledAppsKit
