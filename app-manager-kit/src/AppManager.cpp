#include "AppManagerKit/AppManager.hpp"

#include <thread>

#include "InstalledAppsKit/AppImageReader.hpp"
#include "InstalledAppsKit/BundleReader.hpp"
#include "InstalledAppsKit/DebianPackages.hpp"
#include "Platform/ReleaseOnWorker.hpp"
#include "Platform/ThreadPriority.hpp"
#include "Platform/Xdg.hpp"

namespace AppManagerKit {

namespace fs = std::filesystem;
using DiskAnalyzerKit::FastDiskUsage::Usage;

std::vector<Usage> measureAtUtilityPriority(const std::vector<fs::path>& paths) {
    std::vector<Usage> out(paths.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            threads.emplace_back([&, i] {
                // This thread is ours alone: its priority goes with it.
                Platform::lowerThisThreadToBackground();
                out[i] = DiskAnalyzerKit::FastDiskUsage::measure(paths[i], false);
            });
        } catch (const std::system_error&) {
            out[i] = DiskAnalyzerKit::FastDiskUsage::measure(paths[i], false);
        }
    }
    for (std::thread& t : threads) t.join();
    return out;
}

AppManager::AppManager(Platform::Executor& owner, Platform::Executor& workers, std::optional<fs::path> homeURL,
                       AppManagerEnvironment environment)
    : m_handoff(owner, workers), m_environment(std::move(environment)) {
    m_homeURL = homeURL ? *homeURL : Platform::Xdg::homeDir();
    m_appDirs = m_environment.applicationFolders.value_or(
        std::vector<fs::path>{"/Applications", m_homeURL / "Applications"});
    m_installations = m_environment.flatpakInstallations.value_or(InstalledAppsKit::defaultFlatpakInstallations());
    m_languages = m_environment.languages.value_or(InstalledAppsKit::interfaceLanguages());
    if (!m_environment.measure) m_environment.measure = measureAtUtilityPriority;
    if (!m_environment.removePackages)
        m_environment.removePackages = [](const std::vector<std::string>& names) {
            return Platform::PackageManager::remove(names);
        };
    if (!m_environment.simulatePackageRemoval)
        m_environment.simulatePackageRemoval = [](const std::vector<std::string>& names) {
            return Platform::PackageManager::simulateRemoval(names);
        };
    if (m_environment.settings)
        if (const auto stored = m_environment.settings->dataValue(linkTargetsKey)) {
            std::string path;
            for (const std::uint8_t byte : *stored) {
                if (byte != 0) {
                    path.push_back(static_cast<char>(byte));
                    continue;
                }
                if (!path.empty() && path.front() == '/') m_linkTargets.insert(path);
                path.clear();
            }
        }
}

void AppManager::addLinkTarget(const fs::path& target) {
    if (target.empty() || !m_linkTargets.insert(target).second || !m_environment.settings) return;
    std::vector<std::uint8_t> bytes;
    for (const fs::path& path : m_linkTargets) {
        bytes.insert(bytes.end(), path.native().begin(), path.native().end());
        bytes.push_back(0);
    }
    m_environment.settings->setData(linkTargetsKey, bytes);
}

AppManager::~AppManager() { m_handoff.close(); }

void AppManager::notify(Property property) {
    if (m_observer) m_observer(property);
}

void AppManager::setHomeURL(const fs::path& home) {
    if (m_homeURL == home) return;
    m_homeURL = home;
    notify(Property::homeURL);
}

void AppManager::setApps(std::vector<InstalledApp> apps) {
    if (m_apps == apps) return Platform::releaseOnWorker(std::move(apps));
    std::swap(m_apps, apps);
    // The list replaced is freed on a worker, never on the owner thread.
    Platform::releaseOnWorker(std::move(apps));
    notify(Property::apps);
}

void AppManager::setScanning(bool scanning) {
    if (m_isScanning == scanning) return;
    m_isScanning = scanning;
    notify(Property::isScanning);
}

std::vector<InstalledApp> AppManager::readInstalledApps(const std::vector<fs::path>& folders,
                                                        const std::vector<FlatpakInstallation>& installations,
                                                        const std::vector<std::string>& languages,
                                                        const std::vector<fs::path>& appImageFolders,
                                                        const std::vector<fs::path>& packagedEntryFolders) {
    std::vector<InstalledApp> apps = InstalledAppsKit::readAppBundles(folders);
    auto append = [&apps](std::vector<InstalledApp> more) {
        apps.insert(apps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    append(readFlatpakApps(installations, languages));
    append(InstalledAppsKit::readAppImages(appImageFolders));
    append(InstalledAppsKit::readPackagedApps(packagedEntryFolders, languages));
    sortByName(apps);
    return apps;
}

void AppManager::scanInstalledApps(bool force, std::function<void()> published) {
    const std::uint64_t generation = ++m_sizingGeneration;
    setScanning(true);
    auto folders = m_appDirs;
    auto installations = m_installations;
    auto languages = m_languages;
    auto appImageFolders = installedPlaces().appImageFolders;
    auto packagedFolders = packagedEntryFolders();
    offload([folders, installations, languages, appImageFolders, packagedFolders] {
                return readInstalledApps(folders, installations, languages, appImageFolders, packagedFolders);
            },
            [this, force, generation, published = std::move(published)](std::vector<InstalledApp> apps) {
                if (!force) {
                    for (InstalledApp& app : apps) {
                        const auto hit = m_sizeCache.find(app.sizePath);
                        // A bundle replaced in place keeps its path: its date or version tells.
                        if (hit != m_sizeCache.end() && hit->second.modified == app.lastModified &&
                            hit->second.version == app.version) {
                            app.sizeBytes = hit->second.bytes;
                            app.isSizeCalculating = false;
                        }
                    }
                }
                for (const InstalledApp& app : apps)
                    if (app.isSymlink) addLinkTarget(app.sizePath);
                setApps(std::move(apps));
                setScanning(false);
                m_lastAppsScanDate = std::chrono::system_clock::now();
                notify(Property::lastAppsScanDate);
                auto pending = std::make_shared<std::vector<Pending>>();
                for (const InstalledApp& app : m_apps)
                    if (app.isSizeCalculating)
                        pending->push_back({app.bundleURL, app.sizePath, app.lastModified, app.version});
                if (published) published();
                if (!pending->empty() && generation == m_sizingGeneration) sizeBatch(pending, 0, generation);
            });
}

void AppManager::sizeBatch(std::shared_ptr<std::vector<Pending>> pending, std::size_t start, std::uint64_t generation) {
    if (start >= pending->size() || generation != m_sizingGeneration) return;
    const std::size_t end = std::min(start + sizingBatchSize, pending->size());
    std::vector<fs::path> paths;
    for (std::size_t i = start; i < end; ++i) paths.push_back((*pending)[i].sizePath);
    offload([measure = m_environment.measure, paths] { return measure(paths); },
            [this, pending, start, end, generation](std::vector<Usage> usages) {
                if (generation != m_sizingGeneration) return;
                for (std::size_t i = start; i < end && i - start < usages.size(); ++i) {
                    const Pending& item = (*pending)[i];
                    m_sizeCache[item.sizePath] = CacheEntry{item.modified, item.version, usages[i - start].bytes};
                    updateAppSize(item.bundleURL, usages[i - start].bytes);
                }
                sizeBatch(pending, end, generation);
            });
}

void AppManager::updateAppSize(const std::string& bundleID, std::int64_t sizeBytes) {
    for (InstalledApp& app : m_apps) {
        if (app.bundleID != bundleID) continue;
        app.sizeBytes = sizeBytes;
        app.isSizeCalculating = false;
        notify(Property::apps);
        return;
    }
}

void AppManager::updateAppSize(const fs::path& bundleURL, std::int64_t sizeBytes) {
    for (InstalledApp& app : m_apps) {
        if (app.bundleURL != bundleURL) continue;
        app.sizeBytes = sizeBytes;
        app.isSizeCalculating = false;
        notify(Property::apps);
        return;
    }
}

}  // namespace AppManagerKit
