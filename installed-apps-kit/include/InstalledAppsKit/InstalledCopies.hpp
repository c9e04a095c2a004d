#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "InstalledAppsKit/FlatpakReader.hpp"
#include "InstalledAppsKit/InstalledApp.hpp"
#include "Platform/HomeLayout.hpp"

namespace InstalledAppsKit {

/// Every place an application can be installed in, besides one another: what the
/// leftover search and the orphan scan both ask before a file named after an
/// application may go.
struct InstalledPlaces {
    /// Folders of ".app" bundles.
    std::vector<std::filesystem::path> applicationFolders;
    std::vector<FlatpakInstallation> flatpakInstallations;
    /// Folders of desktop entries: "<id>.desktop" (or "<sub>/<id>.desktop", the ID
    /// then "<sub>-<id>") installs <id>.
    std::vector<std::filesystem::path> desktopEntryFolders;
    /// Folders whose AppImages (known by their header, whatever their names) are
    /// self-contained applications.
    std::vector<std::filesystem::path> appImageFolders;
    /// Bundles and AppImages known to be the targets of links (a link may be gone, its
    /// target not).
    std::vector<std::filesystem::path> linkTargets;
    /// Homes searched for AppImages kept anywhere else in them (~/opt/Far/Far.AppImage),
    /// down to `appImageSearchDepth` folders below each, hidden folders and links left
    /// out, at most `appImageSearchBudget` entries in all.
    std::vector<std::filesystem::path> appImageSearchHomes;
    int appImageSearchDepth = 4;
    std::size_t appImageSearchBudget = 200'000;

    /// The places for `layout`'s home: `applicationFolders` and `installations` as
    /// given, desktop entries of its data folder, AppImages in the folders people and
    /// AppImage tools keep them in and in the home's own download and desktop folders
    /// (from its "user-dirs.dirs"). The user's own home adds the session's
    /// $XDG_DATA_DIRS and the machine-wide AppImage folders; any other home (a fixture)
    /// is judged by what it holds alone. `desktopEntryFolders` and `appImageFolders`,
    /// when given, replace those found so.
    static InstalledPlaces forLayout(const Platform::HomeLayout& layout,
                                     std::vector<std::filesystem::path> applicationFolders,
                                     std::vector<FlatpakInstallation> installations,
                                     const std::optional<std::vector<std::filesystem::path>>& desktopEntryFolders,
                                     const std::optional<std::vector<std::filesystem::path>>& appImageFolders);
};

/// One installed copy of an application.
struct InstalledCopy {
    enum class Kind { bundle, flatpak, desktopEntry, linkTarget, appImage };
    std::string id;
    Kind kind = Kind::bundle;
    /// The bundle, the Flatpak's "<installation>/app/<id>", the desktop entry or the
    /// AppImage file.
    std::filesystem::path location;
    /// `location` with links resolved: a desktop entry a Flatpak exports resolves into
    /// that Flatpak's own folder.
    std::filesystem::path resolved;
};

/// What is installed, read once for one search.
struct InstalledSet {
    std::vector<InstalledCopy> copies;
    /// The names the bundles, Flatpaks and AppImages found are shown by.
    std::set<std::string> names;
    /// The names AppImages go by, folded (see appImageNameKey).
    std::set<std::string> appImageNames;
    /// The search of the homes for AppImages stopped at its budget: one may be kept
    /// where it did not look.
    bool appImageSearchIncomplete = false;
    /// The folder that search was reading when its budget ran out: the rest of it, and
    /// every folder it had yet to reach, were not searched. Empty when it read them all.
    std::filesystem::path appImageSearchStoppedIn;
    /// How many entries that search may read.
    std::size_t appImageSearchBudget = 0;

    /// Every identifier some copy has.
    std::set<std::string> ids() const;
    /// A copy of `app.bundleID` other than `app` itself (a desktop entry `app` exports
    /// is `app`): where the files named after it are still in use.
    std::optional<std::filesystem::path> otherCopyOf(const InstalledApp& app) const;
    /// Whether an AppImage may own files of this name: its folded name is the whole
    /// name's or its last dot-separated part's. Such files are never taken for sure.
    bool appImageMayOwn(std::string_view leftoverName) const;
    /// The AppImages (resolved; an empty path for one only a desktop entry names) each
    /// name of `appImageNames` comes from.
    std::map<std::string, std::set<std::filesystem::path>> appImageNameOwners;
    /// appImageMayOwn, leaving out the AppImage at `self` (resolved): an AppImage's own
    /// settings are not "in use" by itself.
    bool appImageOtherThanMayOwn(std::string_view leftoverName, const std::filesystem::path& self) const;
};

/// The files named "*.AppImage" (any case) anywhere below `homes`, down to `depth`
/// folders, neither in hidden folders nor through links, at most `budget` entries read,
/// level by level (every folder of one level before any of the next); `incomplete` tells
/// that the budget ran out first, and `stoppedIn` (when given) the folder being read then.
std::vector<std::filesystem::path> appImagesBelow(const std::vector<std::filesystem::path>& homes, int depth,
                                                  std::size_t budget, bool& incomplete,
                                                  std::filesystem::path* stoppedIn = nullptr);

/// Reads what `places` hold. Never fails: what cannot be read contributes nothing.
InstalledSet readInstalledSet(const InstalledPlaces& places);

/// The name an AppImage file goes by, folded: its stem without version and machine
/// parts ("Tool-1.2-x86_64.AppImage" → "tool"); empty when nothing is left.
std::string appImageName(std::string_view fileName);
/// The same name as the file writes it, its case and separators kept ("Code-OSS" of
/// "Code-OSS-1.85-x86_64.AppImage"): a name the application may give its own files.
std::string appImageNameAsWritten(std::string_view fileName);
/// A name folded for comparing with AppImage names: lower case, letters and digits only.
std::string appImageNameKey(std::string_view name);

}  // namespace InstalledAppsKit
