#pragma once

#include <filesystem>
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

/// The application's own folders ("ZelkorPro" below the matching base). They are
/// not created here; use ensurePrivateDir before writing.
std::filesystem::path appDataDir();
std::filesystem::path appConfigDir();
std::filesystem::path appCacheDir();

/// Creates `dir` (and missing parents) with mode 0700 for the last component.
/// Returns false when it cannot be created or is not a directory.
bool ensurePrivateDir(const std::filesystem::path& dir);

}  // namespace Platform::Xdg
