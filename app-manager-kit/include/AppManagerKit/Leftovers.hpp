#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "BaseKit/Sentence.hpp"
#include "FullCleanerKit/FullCleanModel.hpp"
#include "InstalledAppsKit/InstalledApp.hpp"
#include "InstalledAppsKit/OrphanRule.hpp"
#include "Platform/FolderBelow.hpp"
#include "Platform/HomeLayout.hpp"

namespace AppManagerKit {

inline constexpr std::string_view version = "0.1.0";

using FullCleanerKit::Uuid;
using InstalledAppsKit::AppSource;
using InstalledAppsKit::FileDate;
using InstalledAppsKit::InstalledApp;

/// The kinds of leftover, shared by the leftover and orphan searches.
enum class LeftoverKind {
    applicationSupport,
    caches,
    preferences,
    savedState,
    containers,
    groupContainers,
    logs,
    launchAgents,
    httpStorages,
};

const std::vector<LeftoverKind>& allLeftoverKinds();
std::string_view rawValue(LeftoverKind kind);
std::optional<LeftoverKind> leftoverKindFromRawValue(std::string_view raw);
std::string_view displayName(LeftoverKind kind);
std::string_view localizedName(LeftoverKind kind);
std::string_view iconName(LeftoverKind kind);

/// One leftover of an application.
struct LeftoverFile {
    Uuid id;
    std::filesystem::path url;
    LeftoverKind kind = LeftoverKind::applicationSupport;
    std::int64_t sizeBytes = 0;
    /// The name is the identifier itself, not only a name beginning with it and a dot.
    bool isExactMatch = false;
    /// An AppImage on this machine may go by this name and use the file: shown apart,
    /// never chosen for the user.
    bool possiblyInUse = false;
    /// Why the Trash would refuse it (it is or holds a mount point, or another volume
    /// below it such as a btrfs subvolume, which the walk that sized it met), known when
    /// it was found: shown with the reason, never chosen, its size counted in no total.
    std::optional<BaseKit::Sentence> refusal;
    /// What the name led to when it was found: the Trash takes it only while it still does.
    std::optional<Platform::FileIdentity> identity;
    /// Another installed application named exactly as this file (its identifier, package
    /// or own name): the file is that application's too. Shown apart as possibly in use,
    /// never chosen. Empty when none is.
    std::string heldBy;
    /// Possibly in use because the search for AppImages stopped before it read the whole
    /// home: one it did not reach may go by this name too. Only what ties the file to
    /// this application alone (desktop integration made for it, a Flatpak's own folder)
    /// is exempt.
    bool beyondAppImageSearch = false;

    static LeftoverFile make(std::filesystem::path url, LeftoverKind kind, std::int64_t sizeBytes, bool exact);
    std::string formattedSize() const { return FullCleanerKit::fileByteCount(sizeBytes); }
    bool operator==(const LeftoverFile&) const = default;
};

struct LeftoverRule {
    enum class Match { exactBundleID, prefixBundleID };
    /// Below "Library" of the home folder (resolved through Platform::HomeLayout).
    std::string relativeDir;
    LeftoverKind kind = LeftoverKind::applicationSupport;
    Match match = Match::prefixBundleID;
    bool operator==(const LeftoverRule&) const = default;
};

namespace LeftoverRules {
const std::vector<LeftoverRule>& all();
inline constexpr int locationCount = 11;
}  // namespace LeftoverRules

/// The folders a rule's "Library/<relativeDir>" means below this home: the literal
/// folder where it exists, then its Linux counterparts (only those that exist when
/// `existingOnly`). A folder of Apple's own components has no counterpart here.
std::vector<std::filesystem::path> placesOfRule(const Platform::HomeLayout& layout, const std::string& relativeDir,
                                                bool existingOnly);

/// An entry's name without a trailing ".plist", then without a trailing ".savedState".
std::string strippedLeftoverName(std::string_view fileName);

bool nameMatches(std::string_view fileName, std::string_view bundleID, LeftoverRule::Match match);

/// The shared rule's test of a bundle identifier (InstalledAppsKit/OrphanRule.hpp).
using InstalledAppsKit::isReverseDNSIdentifier;

/// The leftovers of `bundleID` below the home folder of `layout`, in rule order. Each
/// hit goes to the longest identifier of `installedIDs` (plus `bundleID`) its name
/// matches: a helper application's files stay with that helper. Nothing for an
/// identifier that is not reverse-DNS shaped; a non-Apple identifier never matches a
/// "com.apple." name.
std::vector<LeftoverFile> searchLeftovers(const std::string& bundleID, const Platform::HomeLayout& layout,
                                          const std::set<std::string>& installedIDs, bool allowUnderscore = false);

/// Whether `name` may be matched as a plain name (a package name, a desktop file ID or
/// an AppImage's name that is not reverse-DNS shaped): one visible path element that is
/// not a folder the desktop itself keeps in the user's folders ("applications", "icons",
/// "autostart"...), which every application shares.
bool isPlainLeftoverName(std::string_view name);

/// The leftovers named exactly `name` (never a name that only begins with it or holds
/// it) in the user's config, cache, data and state folders of `layout`. Nothing for a
/// name isPlainLeftoverName refuses.
std::vector<LeftoverFile> searchLeftoversNamed(const std::string& name, const Platform::HomeLayout& layout);

/// "~/.<name>rc" and "~/.<name>/" in the home of `layout`, where they exist: the files of
/// a program named exactly `name` from before XDG. Never taken for sure (not exact
/// matches): the user often writes them. Nothing for a name isPlainLeftoverName refuses.
std::vector<LeftoverFile> searchHomeDotfiles(const std::string& name, const Platform::HomeLayout& layout);

/// A leftover of an application that is no longer installed.
struct OrphanLeftover {
    Uuid id;
    std::string name;
    std::string bundleIDOrHint;
    std::filesystem::path url;
    LeftoverKind kind = LeftoverKind::applicationSupport;
    std::int64_t sizeBytes = 0;
    std::optional<FileDate> lastModified;
    /// An AppImage on this machine may go by this name and use the file: shown apart,
    /// never chosen for the user.
    bool possiblyInUse = false;
    /// Possibly in use because the search for AppImages stopped before it read the whole
    /// home: one it did not reach may be what uses the file.
    bool beyondAppImageSearch = false;
    /// As LeftoverFile::refusal.
    std::optional<BaseKit::Sentence> refusal;
    /// As LeftoverFile::identity.
    std::optional<Platform::FileIdentity> identity;

    std::string formattedSize() const { return FullCleanerKit::fileByteCount(sizeBytes); }
    bool operator==(const OrphanLeftover&) const = default;
};

struct OrphanLocation {
    std::string relativeDir;
    LeftoverKind kind;
};
const std::vector<OrphanLocation>& orphanLocations();

using InstalledAppsKit::isSystemLeftoverName;

/// Why an item whose walk (`usage`) could not read all it holds is held back: its size
/// would be only a part of what a move takes along. Names the first folder below `path`
/// that cannot be read (`path` itself where that is the one, or where none is found any
/// more). Absent when the walk read it whole.
std::optional<BaseKit::Sentence> notReadInFull(const std::filesystem::path& path,
                                               const DiskAnalyzerKit::FastDiskUsage::Usage& usage);

/// Entries of the orphan locations that belong to no installed application: only
/// reverse-DNS shaped names, system names left out, larger than 1 KiB.
std::vector<OrphanLeftover> searchOrphans(const Platform::HomeLayout& layout, const std::set<std::string>& installedIDs,
                                          const std::set<std::string>& installedNames);
/// The same, judged by `rule` (one read of what is installed, shared with the cleaners).
std::vector<OrphanLeftover> searchOrphans(const Platform::HomeLayout& layout, const InstalledAppsKit::OrphanRule& rule);

/// Why an application's leftovers stay with it: another installed copy of it, at `copy`,
/// uses them.
BaseKit::Sentence keptForAnotherCopy(const std::filesystem::path& copy);

/// For each of `orphans` (by position), why it must stay now that `installed` (read just
/// before) holds its application: the scan's own rule and AppImage names, asked again, for
/// an application installed since the scan. Nothing for one that is still an orphan.
std::vector<std::optional<BaseKit::Sentence>> installedSince(const Platform::HomeLayout& layout,
                                                             const InstalledAppsKit::InstalledSet& installed,
                                                             const std::set<std::string>& appNames,
                                                             const std::vector<OrphanLeftover>& orphans);

}  // namespace AppManagerKit
