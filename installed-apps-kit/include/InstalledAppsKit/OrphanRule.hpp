#pragma once

#include <set>
#include <string>
#include <string_view>

#include "InstalledAppsKit/InstalledCopies.hpp"

namespace InstalledAppsKit {

/// Whether `id` is a bundle identifier paths may be matched against: at least three
/// non-empty dot-separated parts of letters, digits and "-" ("_" too when
/// `allowUnderscore`, as Flatpak IDs have).
bool isReverseDNSIdentifier(std::string_view id, bool allowUnderscore = false);

/// Whether a stripped name belongs to the operating system ("com.apple.", "Apple",
/// "System" and a few of its own folders).
bool isSystemLeftoverName(std::string_view name);

/// Whether a name is one the desktop itself keeps in the shared XDG folders
/// ("org.freedesktop.", "org.gnome.", "org.kde.", "io.elementary.", "org.xfce.").
bool isDesktopComponentName(std::string_view name);

/// The one rule that tells a folder or file of an application that is no longer
/// installed, for every screen that offers such leftovers: read once from what is
/// installed, then asked for each name.
class OrphanRule {
  public:
    /// Over every identifier `installed` knows and the names of the applications listed
    /// besides (`appNames`, in any case).
    OrphanRule(const InstalledSet& installed, const std::set<std::string>& appNames);
    /// Over these identifiers and application names alone.
    OrphanRule(std::set<std::string> installedIDs, const std::set<std::string>& appNames);

    /// Whether an entry named `name` (its ".plist" and ".savedState" already stripped)
    /// is left by no installed application: a reverse-DNS name ("_" allowed), neither
    /// the system's nor (outside Flatpak's per-application folders,
    /// `inFlatpakContainers`) the desktop's, no installed identifier and below none
    /// ("<id>.<more>" is that application's helper), and no installed application's
    /// name in any letter case.
    bool isOrphan(std::string_view name, bool inFlatpakContainers = false) const;

  private:
    std::set<std::string> m_ids;
    std::set<std::string> m_names;
};

}  // namespace InstalledAppsKit
