#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "InstalledAppsKit/InstalledApp.hpp"

namespace InstalledAppsKit {

/// One Flatpak installation folder and which one it is.
struct FlatpakInstallation {
    FlatpakInstallation() = default;
    FlatpakInstallation(std::filesystem::path root, AppSource source, std::string name = {})
        : root(std::move(root)), source(source), name(std::move(name)) {}

    std::filesystem::path root;
    AppSource source = AppSource::flatpakUser;
    /// What flatpak calls an installation its configuration adds ("--installation=NAME");
    /// empty for the user's and the default system installation.
    std::string name;
};

/// Flatpak's configuration folder: $FLATPAK_CONFIG_DIR when set to an absolute path,
/// else "/etc/flatpak".
std::filesystem::path flatpakConfigDir();

/// The system installations "<configDir>/installations.d/*.conf" add, in file name
/// order: each group [Installation "NAME"] with an absolute Path. Files that cannot be
/// read or parsed, other groups and groups without a Path add nothing.
std::vector<FlatpakInstallation> configuredFlatpakInstallations(const std::filesystem::path& configDir);

/// The user's ($FLATPAK_USER_DIR when absolute, else "<dataHome>/flatpak"), the system's
/// ($FLATPAK_SYSTEM_DIR when absolute, else /var/lib/flatpak) and those Flatpak's
/// configuration adds, each folder once: the one list every reader of installed
/// applications starts from.
std::vector<FlatpakInstallation> defaultFlatpakInstallations(const std::filesystem::path& dataHome,
                                                             const std::filesystem::path& configDir);
std::vector<FlatpakInstallation> defaultFlatpakInstallations(const std::filesystem::path& dataHome);
std::vector<FlatpakInstallation> defaultFlatpakInstallations();

/// A keyfile (desktop entry, Flatpak metadata) as group → key → value; absent when a
/// line is neither a group, a key, a comment nor blank.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;
std::optional<KeyFile> parseKeyFile(std::string_view text);

/// The interface languages to try, most specific first ("de_DE", "de"), from
/// $LANGUAGE, $LC_ALL, $LC_MESSAGES and $LANG.
std::vector<std::string> interfaceLanguages();

/// `key` of `group` in the first of `languages` that has it ("Name[de_DE]"), else the
/// plain key; absent when there is neither.
std::optional<std::string> localizedValue(const KeyFile& file, const std::string& group, const std::string& key,
                                          const std::vector<std::string>& languages);

/// The first release version of AppStream metadata; absent when none is stated.
std::optional<std::string> appStreamVersion(std::string_view xml);

/// Whether `id` can be a Flatpak application ID (three or more dot-separated parts of
/// letters, digits, "_" and "-"): anything else is never used to build a path.
bool isValidFlatpakID(std::string_view id);

/// The applications of the installations (runtimes and broken deployments left out),
/// read from their files only; sizes unknown. Not sorted.
std::vector<InstalledApp> readFlatpakApps(const std::vector<FlatpakInstallation>& installations,
                                          const std::vector<std::string>& languages);

}  // namespace InstalledAppsKit
