#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform::Xdg {

/// The user's home folder: $HOME when it is an absolute path, else the password
/// database entry of the real uid. Never empty: falls back to "/" only when both fail.
std::filesystem::path homeDir();

/// $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME and $XDG_STATE_HOME when set to
/// an absolute path, otherwise the freedesktop defaults below homeDir().
std::filesystem::path dataHome();
std::filesystem::path configHome();
std::filesystem::path cacheHome();
std::filesystem::path stateHome();
/// $XDG_DATA_DIRS in order, relative entries left out; "/usr/local/share" and
/// "/usr/share" when unset or empty.
std::vector<std::filesystem::path> dataDirs();
/// $XDG_RUNTIME_DIR when set and absolute; empty otherwise.
std::filesystem::path runtimeDir();

/// The user's folder `name` ("DOWNLOAD", "DESKTOP", ...) as the text of a
/// "user-dirs.dirs" file writes it: `XDG_<name>_DIR="$HOME/<path>"` or an absolute
/// path, shell-quoted (a backslash takes the next character as it is). Absent when no
/// line names it, the value is neither form, or it is the home folder itself (the
/// folder turned off). A later line wins, as when the shell reads the file. Pure.
std::optional<std::filesystem::path> parseUserDir(std::string_view text, std::string_view name,
                                                  const std::filesystem::path& home);
/// The same, read from `configHome`/user-dirs.dirs: a desktop in another language
/// names its download folder in that language ("~/下载"). Absent when the file cannot
/// be read.
std::optional<std::filesystem::path> userDir(std::string_view name, const std::filesystem::path& home,
                                             const std::filesystem::path& configHome);

/// The application's own folders ("ZelkorPro" below the matching base). They are
/// not created here; use ensurePrivateDir before writing.
std::filesystem::path appDataDir();
std::filesystem::path appConfigDir();
std::filesystem::path appCacheDir();

/// Creates `dir` (and missing parents) with mode 0700 for the last component.
/// Returns false when it cannot be created or is not a directory.
bool ensurePrivateDir(const std::filesystem::path& dir);

}  // namespace Platform::Xdg
