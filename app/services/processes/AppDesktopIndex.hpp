#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZelkorPro {

/// What a desktop entry tells about an application: its name in the interface
/// language and its icon (a theme name or an absolute path).
struct DesktopAppInfo {
    std::string desktopId;  ///< the entry's id, "org.gnome.Terminal" for org.gnome.Terminal.desktop
    std::string name;
    std::string icon;  ///< empty when the entry names none
    bool operator==(const DesktopAppInfo&) const = default;
};

/// The desktop entries of the application folders, found by an application id
/// (systemd scope, Flatpak) or by an executable: first by the real path its Exec or
/// TryExec program reaches (looked up in the program folders, every symbolic link
/// resolved, so /usr/bin/vim.basic behind an alternatives link finds vim.desktop),
/// then by the program's base name; never an interpreter's, a shell's or a
/// launcher's. Entries the menu
/// does not show (Hidden, NoDisplay) are left out. The folders are read on the
/// first lookup and again on a lookup after one of them changed (an application
/// installed or removed meanwhile); the earlier folder wins for an id, as in the
/// desktop menu. Thread-safe; lookups stat the folders and block on a read: call
/// them off the GUI thread.
class AppDesktopIndex {
  public:
    /// `programFolders`: where a program named without a folder is looked for ($PATH
    /// when absent).
    AppDesktopIndex(std::vector<std::filesystem::path> applicationFolders, std::vector<std::string> languages,
                    std::optional<std::vector<std::filesystem::path>> programFolders = std::nullopt);
    /// $XDG_DATA_HOME and $XDG_DATA_DIRS (each with /applications), then the user's
    /// and the system's Flatpak export folders.
    static std::vector<std::filesystem::path> defaultFolders();
    static AppDesktopIndex& shared();

    std::optional<DesktopAppInfo> forApplicationId(const std::string& applicationId);
    std::optional<DesktopAppInfo> forExecutable(const std::string& executablePath);

  private:
    std::vector<std::optional<std::filesystem::file_time_type>> folderStamps() const;
    void loadLocked();
    std::vector<std::filesystem::path> m_folders;
    std::vector<std::string> m_languages;
    std::vector<std::filesystem::path> m_programFolders;
    std::mutex m_mutex;
    bool m_loaded = false;
    std::vector<std::optional<std::filesystem::file_time_type>> m_stamps;  // of m_folders, at the last read
    std::unordered_map<std::string, DesktopAppInfo> m_byId;
    std::unordered_map<std::string, std::string> m_idByExecutable;  // base name → desktop id
    std::unordered_map<std::string, std::string> m_idByRealPath;    // resolved program → desktop id
};

}  // namespace ZelkorPro
