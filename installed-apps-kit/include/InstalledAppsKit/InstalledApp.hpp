#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/FolderBelow.hpp"

namespace InstalledAppsKit {

inline constexpr std::string_view version = "0.1.0";

using FileDate = DiskAnalyzerKit::FileDate;

/// Where an application is installed, which decides how it is removed.
enum class AppSource {
    /// An ".app" folder, moved to the Trash.
    bundle,
    /// A Flatpak of the user's installation, removed with "flatpak uninstall --user".
    flatpakUser,
    /// A Flatpak of the system installation, removed with "flatpak uninstall --system".
    flatpakSystem,
    /// An AppImage file, moved to the Trash with the desktop integration made for it.
    appImage,
    /// A desktop application of the distribution's packages, removed through the package
    /// manager, never through the Trash.
    debianPackage,
};

/// One installed application. Only `sizeBytes`, `isSizeCalculating`,
/// `sizeUnknownReason` and `sizeIncompleteReason` change after the record is made.
struct InstalledApp {
    std::string name;
    /// The bundle identifier; for a Flatpak its application ID.
    std::string bundleID;
    /// Where the application was listed (links not resolved): the ".app" folder, or
    /// "<installation>/app/<id>" for a Flatpak.
    std::filesystem::path bundleURL;
    std::int64_t sizeBytes = 0;
    bool isProtected = false;
    /// "--" when none is stated.
    std::string version = "--";
    /// "Universal", "Apple Silicon" or "Intel", or the source's own word for another
    /// machine ("armhf", "riscv64"); empty where nothing the source holds tells.
    std::string architecture;
    std::optional<FileDate> lastModified;
    bool isSizeCalculating = true;

    AppSource source = AppSource::bundle;
    /// The Flatpak installation folder; empty for bundles.
    std::filesystem::path installation;
    /// The name of a Flatpak installation Flatpak's configuration adds; empty otherwise.
    std::string installationName;
    /// An icon file, or a theme icon name when no file was found; empty when unknown.
    std::string icon;
    /// What sizing measures and the size cache is keyed by: the resolved bundle path,
    /// or a Flatpak's resolved "files" folder.
    std::filesystem::path sizePath;
    /// The listed ".app" is a symbolic link: removing it removes only the link, and
    /// the application it points to (with its leftovers) stays.
    bool isSymlink = false;
    /// The link's own allocation; what removing a linked listing frees.
    std::int64_t linkSizeBytes = 0;
    /// The package that owns a packaged application's desktop entry; empty otherwise.
    std::string packageName;
    /// The user's own copies of a packaged application's menu entry that shadow the
    /// package's (a menu editor's): the same application, not another copy of it.
    std::vector<std::filesystem::path> shadowingEntries;
    /// What the kernel knew the listed ".app" or AppImage by when it was read (a link as
    /// the link): the Trash takes only that item, never another one put at its name
    /// since. Absent for what the Trash never takes.
    std::optional<Platform::FileIdentity> listedIdentity;
    /// The names an AppImage gives its own files besides its identifier, as its embedded
    /// entry writes them (its StartupWMClass, its untranslated Name); empty otherwise.
    std::vector<std::string> ownNames;
    /// For a packaged application, whose size is what its whole removal would free (the
    /// package with everything that goes with it): why that is not known, once the
    /// package manager could not tell. Absent otherwise.
    std::optional<BaseKit::Sentence> sizeUnknownReason;
    /// Why `sizeBytes` is only a part of the application: a folder inside its bundle,
    /// AppImage folder or Flatpak deployment could not be read when it was measured (the
    /// sentence names it). What cannot be read would go along unseen, so it is held
    /// back. Absent when it was read whole.
    std::optional<BaseKit::Sentence> sizeIncompleteReason;

    const std::string& id() const { return bundleID; }
    bool isFlatpak() const { return source == AppSource::flatpakUser || source == AppSource::flatpakSystem; }
    /// "计算中..." while still calculating with no size, else the byte-count text.
    std::string formattedSize() const;
    bool operator==(const InstalledApp&) const = default;
};

}  // namespace InstalledAppsKit
