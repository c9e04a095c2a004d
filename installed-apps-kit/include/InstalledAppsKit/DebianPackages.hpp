#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "InstalledAppsKit/InstalledApp.hpp"

namespace InstalledAppsKit {

/// What the package database says of one installed package.
struct PackageFacts {
    std::string name;
    std::string version;
    /// dpkg's architecture ("amd64", "arm64", "all").
    std::string architecture;
    std::int64_t installedBytes = 0;
    bool essential = false;
    /// dpkg's priority ("required", "important", "optional", ...).
    std::string priority;
};

/// The lines of `dpkg-query -S`: each listed path and the package that owns it (the
/// first, when several share it). Diversion notes and refusals are left out.
std::map<std::string, std::string> parsePathOwners(std::string_view output);

/// The lines of the fields query `packageFactsQuery` asks for, by package name.
std::map<std::string, PackageFacts> parsePackageFacts(std::string_view output);

/// The packages the desktop itself is made of: the direct dependencies of the installed
/// desktop task and environment packages, read from `dpkg-query` lines of
/// "<package>\t<depends>". Removing one would take the desktop with it.
std::set<std::string> parseDesktopDependencies(std::string_view output);

/// Those of `names` that are essential, required or part of the desktop, asked of the
/// package database; all of them when it cannot be asked.
std::vector<std::string> protectedPackagesAmong(const std::vector<std::string>& names);

/// What the files dpkg lists for `packages` take on the disk (each file and link once,
/// folders left out: packages share them); absent when dpkg cannot tell for every one of
/// them (one is not installed, or dpkg cannot be asked).
std::optional<std::int64_t> packageFileBytes(const std::vector<std::string>& packages);

/// dpkg's status file: every installation and removal of a package rewrites it, so a
/// change of it is when what a removal would take may have changed.
std::filesystem::path packageDatabaseFile();

/// "Intel" for amd64 and i386, "Apple Silicon" for arm64, and dpkg's own word for "all"
/// (architecture-independent) and the rest: never "Universal", which names a build that
/// carries code for several machines.
std::string architectureOfPackage(std::string_view architecture);

/// The applications of the distribution's packages: every visible desktop entry of
/// type Application (not NoDisplay, not Hidden) in `desktopFolders` that an installed
/// package owns, with the package's version, architecture and installed size, and
/// protected when the package is essential, required, or part of the desktop. Read
/// through dpkg-query; nothing when the package database cannot be asked.
std::vector<InstalledApp> readPackagedApps(const std::vector<std::filesystem::path>& desktopFolders,
                                           const std::vector<std::string>& languages);

/// The system's folders of desktop entries: $XDG_DATA_DIRS (or /usr/local/share and
/// /usr/share) with "applications" appended.
std::vector<std::filesystem::path> systemDesktopEntryFolders();

}  // namespace InstalledAppsKit
