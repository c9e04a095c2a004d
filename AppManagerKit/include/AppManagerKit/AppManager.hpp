#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppManagerKit/FlatpakReader.hpp"
#include "AppManagerKit/InstalledApp.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/Executor.hpp"

namespace AppManagerKit {

/// Measures paths; one usage per path, in order.
using Measurer = std::function<std::vector<DiskAnalyzerKit::FastDiskUsage::Usage>(
    const std::vector<std::filesystem::path>&)>;

/// Measures each path on a thread of its own at background priority (nice 10, idle
/// I/O class), so sizing applications never competes with what the user is doing.
std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> measureAtUtilityPriority(
    const std::vector<std::filesystem::path>& paths);

/// Where the manager looks; the defaults are this machine's places, tests use fixtures.
struct AppManagerEnvironment {
    /// Folders of ".app" bundles; absent: "/Applications" and "<home>/Applications".
    std::optional<std::vector<std::filesystem::path>> applicationFolders;
    /// Flatpak installations; absent: the user's and the system's.
    std::optional<std::vector<FlatpakInstallation>> flatpakInstallations;
    /// Interface languages for names; absent: from the environment.
    std::optional<std::vector<std::string>> languages;
    Measurer measure = measureAtUtilityPriority;
};

/// The uninstaller's model of installed applications.
///
/// Confined to its owner thread: construct it and call every member there. Listing and
/// measuring go to `workers`; results come back through `owner`, where properties
/// change and the observer runs. Work that finishes after destruction is dropped.
class AppManager {
public:
    enum class Property { apps, isScanning, homeURL, lastAppsScanDate };
    using Observer = std::function<void(Property)>;

    static constexpr std::size_t sizingBatchSize = 8;

    AppManager(Platform::Executor& owner, Platform::Executor& workers,
               std::optional<std::filesystem::path> homeURL = std::nullopt, AppManagerEnvironment environment = {});
    ~AppManager();
    AppManager(const AppManager&) = delete;
    AppManager& operator=(const AppManager&) = delete;

    /// Called after a property changed; `apps` also after every in-place size update.
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    /// Replaces the home folder; the application folders stay those of creation.
    void setHomeURL(const std::filesystem::path& home);
    const std::filesystem::path& homeURL() const { return m_homeURL; }

    const std::vector<InstalledApp>& apps() const { return m_apps; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<std::chrono::system_clock::time_point>& lastAppsScanDate() const { return m_lastAppsScanDate; }

    /// Bundles of `folders` and Flatpaks of `installations`, sorted by name; sizes unknown.
    static std::vector<InstalledApp> readInstalledApps(const std::vector<std::filesystem::path>& folders,
                                                       const std::vector<FlatpakInstallation>& installations,
                                                       const std::vector<std::string>& languages);

    /// Lists the applications, publishes them (`published` runs then, on the owner
    /// thread) and sizes those whose size is not known, 8 at a time. Unless `force`,
    /// a remembered size is reused when the bundle's modification date and version are
    /// unchanged. A running sizing is abandoned: its batch in flight is dropped.
    void scanInstalledApps(bool force, std::function<void()> published = {});

    /// Sets the size of the first record with this identifier.
    void updateAppSize(const std::string& bundleID, std::int64_t sizeBytes);
    /// Sets the size of the record listed at `bundleURL`: two copies of one application
    /// each keep their own size.
    void updateAppSize(const std::filesystem::path& bundleURL, std::int64_t sizeBytes);

private:
    struct Pending {
        std::filesystem::path bundleURL;
        std::filesystem::path sizePath;
        std::optional<FileDate> modified;
        std::string version;
    };
    struct CacheEntry {
        std::optional<FileDate> modified;
        std::string version;
        std::int64_t bytes = 0;
    };

    void notify(Property property);
    void setApps(std::vector<InstalledApp> apps);
    void setScanning(bool scanning);
    void sizeBatch(std::shared_ptr<std::vector<Pending>> pending, std::size_t start, std::uint64_t generation);

    Platform::Executor& m_owner;
    Platform::Executor& m_workers;
    AppManagerEnvironment m_environment;
    Observer m_observer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::vector<InstalledApp> m_apps;
    bool m_isScanning = false;
    std::filesystem::path m_homeURL;
    std::vector<std::filesystem::path> m_appDirs;
    std::vector<FlatpakInstallation> m_installations;
    std::vector<std::string> m_languages;
    std::uint64_t m_sizingGeneration = 0;
    std::map<std::filesystem::path, CacheEntry> m_sizeCache;
    std::optional<std::chrono::system_clock::time_point> m_lastAppsScanDate;
};

}  // namespace AppManagerKit
