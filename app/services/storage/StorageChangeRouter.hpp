#pragma once

#include <Platform/HomeLayout.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZelkorPro {

/// The top folders of home-relative paths: "Library/<x>" for paths inside Library, else
/// the first piece; empty pieces are skipped, duplicates collapse, sorted by code point.
std::vector<std::string> topLevelRoots(const std::vector<std::string>& relativePaths);

/// Which stored results a batch of changed paths makes stale.
struct StorageChangeHits {
    bool fullClean = false;
    bool ai = false;
    bool models = false;
    bool apps = false;
    bool orphans = false;
    bool disk = false;
    /// Changed paths below the analyzer's folder, in batch order.
    std::vector<std::string> analyzerPaths;

    bool any() const { return fullClean || ai || models || apps || orphans || disk; }
};

/// The folders behind each storage result, resolved for one home folder, and the
/// mapping of changed paths onto them. Home-relative roots are named as the rule tables
/// name them ("Library/Caches", ".claude") and stand for every place HomeLayout
/// resolves them to. Pure; built anew for each batch since the home may change.
class StorageChangeRouter {
public:
    /// The home-relative roots of each result.
    struct Roots {
        std::vector<std::string> fullClean;
        std::vector<std::string> orphans;
        std::vector<std::string> ai;
        std::vector<std::string> models;
    };

    /// The fixed roots of the full cleaner and of the leftover search, with the AI and
    /// model roots derived from the AI cleaner's rule tables.
    static const Roots& standardRoots();

    StorageChangeRouter(const Platform::HomeLayout& layout, Roots roots,
                        std::vector<std::filesystem::path> applicationFolders,
                        std::optional<std::filesystem::path> analyzerFolder);

    /// The folders to watch: every resolved root (sorted, without duplicates), then the
    /// application folders, then the analyzer's folder when there is one.
    std::vector<std::filesystem::path> watchedPaths() const;

    /// Folders whose changes are this app's own doing and never make a result stale: its
    /// data, settings, cache and state folders, the Trash its cleaners move to and the
    /// file-metadata store each of those moves rewrites.
    const std::vector<std::string>& ownFolders() const { return m_own; }

    /// Changes below ownFolders() are left out of every flag; the analyzer still gets
    /// them (its sizes must stay right).
    StorageChangeHits route(const std::vector<std::string>& batch) const;

private:
    std::vector<std::string> m_fullClean, m_orphans, m_ai, m_models, m_applications, m_own;
    std::optional<std::string> m_analyzer;
};

/// The places applications live here: "/Applications", "<home>/Applications" and the
/// Flatpak installations of the system and of the user.
std::vector<std::filesystem::path> applicationFolders(const Platform::HomeLayout& layout);

}  // namespace ZelkorPro
