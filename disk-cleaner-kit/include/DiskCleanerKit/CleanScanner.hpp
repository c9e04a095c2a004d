#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "DiskCleanerKit/CleanModel.hpp"
#include "DiskCleanerKit/ProjectArtifacts.hpp"
#include "Platform/HomeLayout.hpp"
#include "FullCleanerKit/UserData.hpp"

namespace DiskCleanerKit {

/// Finds, per category, what the disk cleaner offers below one home folder. Only
/// reads; never fails (what cannot be read contributes nothing). Any thread.
struct CleanScanner {
    Platform::HomeLayout layout;
    ArtifactEnvironment artifacts;

    explicit CleanScanner(Platform::HomeLayout layout, ArtifactEnvironment artifacts = {});
    const std::filesystem::path& homeURL() const { return layout.home(); }

    /// The category's items after the content rule (FullCleanerKit::KeptUserData): what holds
    /// weights is offered in the parts that hold none.
    std::vector<CleanItem> scan(CleanCategory category) const;
    /// The category's places as its table names them, before the content rule.
    std::vector<CleanItem> scanPlaces(CleanCategory category) const;

    std::vector<CleanItem> listChildren(const std::filesystem::path& folder, bool foldersOnly,
                                        CleanCategory category) const;
    std::vector<CleanItem> scanSystemCaches() const;
    std::vector<CleanItem> scanBrowserCaches() const;
    std::vector<CleanItem> scanDeveloperCaches() const;
    std::vector<CleanItem> scanDownloads() const;
    std::vector<CleanItem> scanDSStoreFiles() const;
    std::vector<CleanItem> scanLargeFiles() const;
};

using FullCleanerKit::isLogName;

/// The name a browser cache folder is offered under ("Google" → "Chrome").
std::string browserDisplayName(const std::string& folderName);

/// Where a browser keeps its cache on Linux, below the cache folder, for the macOS
/// folder name of the rule ("Google" → "google-chrome"); empty when it has none.
std::vector<std::string> linuxBrowserCacheFolders(const std::string& folderName);

}  // namespace DiskCleanerKit
