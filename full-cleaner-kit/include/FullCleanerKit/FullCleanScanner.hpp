#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FullCleanerKit/FullCleanModel.hpp"
#include "InstalledAppsKit/InstalledCopies.hpp"
#include "InstalledAppsKit/OrphanRule.hpp"
#include "Platform/HomeLayout.hpp"

namespace FullCleanerKit {

/// Where the scanner looks besides the home folder, and its limits. The defaults are
/// this machine's places; tests point them at fixtures.
struct ScannerEnvironment {
    /// Folders whose direct "*.app" children are installed applications (the home
    /// folder's "Applications" is always added).
    std::vector<std::filesystem::path> applicationFolders{"/Applications", "/System/Applications"};
    /// Flatpak installations. Absent means: the user's ($XDG_DATA_HOME/flatpak) and the system's.
    std::optional<std::vector<InstalledAppsKit::FlatpakInstallation>> flatpakInstallations;
    /// Folders of desktop entries and of AppImages; absent: as InstalledPlaces::forLayout finds them.
    std::optional<std::vector<std::filesystem::path>> desktopEntryFolders;
    std::optional<std::vector<std::filesystem::path>> appImageFolders;
    /// Bundles that are the targets of links, whose link may have gone.
    std::vector<std::filesystem::path> linkTargets;
    /// How many entries the search of the home for AppImages kept anywhere in it may
    /// read; absent: InstalledPlaces' own bound.
    std::optional<std::size_t> appImageSearchBudget;
    /// Folders searched, in order, for "brew" and "go"; the user's PATH is never used.
    std::vector<std::filesystem::path> toolSearchDirectories{
        "/opt/homebrew/bin", "/usr/local/bin",   "/usr/bin",        "/bin",
        "/home/linuxbrew/.linuxbrew/bin", "/usr/local/go/bin", "/usr/lib/go/bin"};
    /// Seconds a tool's cache query may take.
    double toolQueryTimeout = 20.0;
    /// Seconds a tool's cleanup may take; cleanups rewrite many files.
    double toolCleanupTimeout = 600.0;
    /// The clock for the age cut-off.
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

/// Finds the cleanable items of each category below one home folder. Only reads: lists
/// folders, sizes with FastDiskUsage, and asks "brew"/"go" where their caches are.
/// Never fails: whatever cannot be read contributes nothing. Every operation blocks
/// and may run on any thread; a scanner value is read-only and can be shared.
struct FullCleanScanner {
    Platform::HomeLayout layout;
    int minAgeDays = 7;
    ScannerEnvironment environment;

    FullCleanScanner(Platform::HomeLayout layout, int minAgeDays, ScannerEnvironment environment = {});

    const std::filesystem::path& homeURL() const { return layout.home(); }

    /// Runs the scan that serves `category` (none for the report-only one).
    std::vector<FullCleanItem> scan(FullCleanCategory category) const;

    /// Items for the direct children of `folder` (hidden ones skipped), sized, largest first.
    std::vector<FullCleanItem> scanChildren(const std::filesystem::path& folder, FullCleanCategory category,
                                            const std::string& namePrefix) const;
    /// The same for a list of entries, shown under `names`.
    std::vector<FullCleanItem> scanEntries(const std::vector<std::filesystem::path>& entries,
                                           const std::vector<std::string>& names, FullCleanCategory category,
                                           const std::string& namePrefix) const;
    std::vector<FullCleanItem> scanContainerCaches(bool group) const;
    std::vector<FullCleanItem> scanAppLeftovers() const;
    /// Where applications are installed for this home, the one notion the uninstaller uses too.
    InstalledAppsKit::InstalledPlaces installedPlaces() const;
    std::vector<FullCleanItem> scanSimulatorData() const;
    std::vector<FullCleanItem> scanDeviceSupport() const;
    std::vector<FullCleanItem> scanHomebrewCache() const;
    std::vector<FullCleanItem> scanGoBuildCache() const;

    /// First executable "<folder>/<name>" in the tool folders.
    std::optional<std::string> findTool(const std::string& name) const;
    /// Standard output, trimmed, of a run that started, exited 0 within `timeout` and
    /// stayed under 1 MiB of output; absent otherwise. On a time-out the tool's whole
    /// process group is stopped.
    std::optional<std::string> runTool(const std::string& executable, const std::vector<std::string>& arguments,
                                       double timeout) const;
    /// The cache folder a tool printed, or absent unless the first non-empty line is
    /// an absolute, normalised path that is neither the root, the home folder (or a
    /// folder above it) nor one of the XDG base folders.
    std::optional<std::filesystem::path> acceptableToolPath(const std::string& output) const;
};

/// Whether a leftover base name (already without ".plist"/".savedState") is left by no
/// application of `installed`: InstalledAppsKit::OrphanRule, the uninstaller's rule too.
bool isLeftoverName(const std::string& base, const std::set<std::string>& installed);

/// Whether the entry `name` of a leftover folder (as listed, ".plist"/".savedState" and
/// all) is offered as an application's leftover by `rule`, read from `installed`: the
/// scan asks it, and the clean again of what is installed then.
bool offeredAsAppLeftover(const std::string& name, const InstalledAppsKit::OrphanRule& rule,
                          const InstalledAppsKit::InstalledSet& installed);

}  // namespace FullCleanerKit
