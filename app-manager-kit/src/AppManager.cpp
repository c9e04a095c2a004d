#include "AppManagerKit/AppManager.hpp"
#include "AppManagerSizeCache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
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

InstalledAppList::InstalledAppList(std::vector<InstalledApp> list) : apps(std::move(list)) {
    if (const auto hook = madeHook.load(std::memory_order_relaxed)) hook(apps.size());
    byURL.reserve(apps.size());
    for (std::size_t i = 0; i < apps.size(); ++i) byURL.emplace(apps[i].bundleURL.native(), i);
}

const InstalledApp* InstalledAppList::at(const fs::path& bundleURL) const {
    const auto it = byURL.find(bundleURL.native());
    return it == byURL.end() ? nullptr : &apps[it->second];
}


namespace {
std::string databaseStamp(const fs::path& file);
}

std::vector<std::string> AppManager::SizeCache::removalSetOf(const fs::path& bundleURL, const fs::path& database) {
    const std::string stamp = databaseStamp(database);
    std::lock_guard lock(mutex);
    const auto hit = packages.find(bundleURL);
    if (hit == packages.end() || stamp.empty() || hit->second.databaseStamp != stamp) return {};
    return hit->second.packages;
}

void AppManager::SizeCache::remember(const fs::path& bundleURL, const fs::path& database,
                                     const RemovalPreview& preview) {
    const std::string stamp = databaseStamp(database);
    std::lock_guard lock(mutex);
    packages[bundleURL] = {stamp, preview.bytes, preview.error, preview.error ? std::vector<std::string>{} : preview.packages};
}

namespace {

SharedAppList sharedApps(std::vector<InstalledApp> apps) {
    return Platform::shareReleasedOnWorker(InstalledAppList(std::move(apps)), false);
}

SharedOrphanList sharedOrphans(std::vector<OrphanLeftover> orphans) {
    return Platform::shareReleasedOnWorker(std::move(orphans), false);
}

SharedLeftoverList sharedLeftovers(std::vector<LeftoverFile> files) {
    return Platform::shareReleasedOnWorker(std::move(files), false);
}

const std::vector<LeftoverFile>& itemsOf(const std::vector<LeftoverFile>& list) {
    return list;
}
const std::vector<InstalledApp>& itemsOf(const InstalledAppList& list) {
    return list.apps;
}
const std::vector<OrphanLeftover>& itemsOf(const std::vector<OrphanLeftover>& list) {
    return list;
}

// The state of the package database file as the kernel tells it (identity, size, change
// time); empty when it cannot be read, which matches nothing.
std::string databaseStamp(const fs::path& file) {
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0) return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// One measured size of the record listed at `url`, and why it is only a part, if it is.
struct MeasuredSize {
    fs::path url;
    std::int64_t bytes = 0;
    std::optional<BaseKit::Sentence> incomplete;
};

// Sets the size of the first record listed at each path; whether any record was found.
bool setSizes(std::vector<InstalledApp>& apps, const std::vector<MeasuredSize>& sizes) {
    bool found = false;
    for (const MeasuredSize& size : sizes) {
        const auto it = std::find_if(apps.begin(), apps.end(),
                                     [&](const InstalledApp& app) { return app.bundleURL == size.url; });
        if (it == apps.end()) continue;
        it->sizeBytes = size.bytes;
        it->isSizeCalculating = false;
        it->sizeIncompleteReason = size.incomplete;
        found = true;
    }
    return found;
}

}  // namespace

void applyRemovalSize(InstalledApp& app, const std::optional<std::int64_t>& bytes,
                      const std::optional<BaseKit::Sentence>& unknown) {
    app.isSizeCalculating = false;
    app.sizeBytes = bytes.value_or(0);
    app.sizeUnknownReason = bytes ? std::nullopt : unknown;
    if (!bytes && !app.sizeUnknownReason)
        app.sizeUnknownReason =
            BaseKit::Sentence(BaseKit::RunTimeText::marked("dpkg could not tell what its files take"));
}

AppManager::AppManager(BaseKit::Executor& owner, BaseKit::Executor& workers, std::optional<fs::path> homeURL,
                       AppManagerEnvironment environment)
    : m_handoff(owner, workers),
      m_environment(std::move(environment)),
      m_apps(sharedApps({})),
      m_sizeCache(std::make_shared<SizeCache>()),
      m_leftovers(sharedLeftovers({})),
      m_orphanLeftovers(sharedOrphans({})) {
    m_homeURL = homeURL ? *homeURL : Platform::Xdg::homeDir();
    m_appDirs = m_environment.applicationFolders.value_or(
        std::vector<fs::path>{"/Applications", m_homeURL / "Applications"});
    m_installations = m_environment.flatpakInstallations.value_or(InstalledAppsKit::defaultFlatpakInstallations());
    m_languages = m_environment.languages.value_or(InstalledAppsKit::interfaceLanguages());
    if (!m_environment.measure) m_environment.measure = measureAtUtilityPriority;
    if (!m_environment.removePackages)
        m_environment.removePackages = [](const std::vector<std::string>& names) {
            return Platform::PackageManager::removeExactly(names);
        };
    if (!m_environment.simulatePackageRemoval)
        m_environment.simulatePackageRemoval = [](const std::vector<std::string>& names) {
            return Platform::PackageManager::simulateRemoval(names);
        };
    if (!m_environment.packageBytes) m_environment.packageBytes = InstalledAppsKit::packageFileBytes;
    if (m_environment.settings) loadLinkTargets();
}

namespace {

// Whether an application a link may have led to is at `path`: a bundle that reads as
// one, or a file (an AppImage).
bool applicationAt(const fs::path& path) {
    if (path.extension() == ".app") return InstalledAppsKit::readAppBundle(path).has_value();
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

fs::path AppManager::rememberedLinkTarget(const fs::path& link, const fs::path& resolved,
                                          const Platform::HomeRelativePaths& home) {
    // Named as the link names it while that leads to the same place: a folder of the
    // home that is itself reached through a link (~/Apps -> /data/apps) stays named
    // through it, as the home does. Resolved otherwise (a ".." after a link on the way
    // means something else lexically).
    fs::path target = resolved;
    std::error_code ec;
    const fs::path named = fs::read_symlink(link, ec);
    if (!ec) {
        const fs::path nominal = (named.is_absolute() ? named : link.parent_path() / named).lexically_normal();
        std::error_code resolveError;
        if (fs::canonical(nominal, resolveError) == resolved && !resolveError) target = nominal;
    }
    return home.reached(target);
}

void AppManager::loadLinkTargets() {
    const auto stored = m_environment.settings->dataValue(linkTargetsKey);
    if (!stored) return;
    const auto home = Platform::HomeRelativePaths::resolving(m_homeURL);
    std::string kept;
    for (const std::uint8_t byte : *stored) {
        if (byte != 0) {
            kept.push_back(static_cast<char>(byte));
            continue;
        }
        if (kept.empty()) continue;
        std::optional<fs::path> target = home.restored(kept);
        if (!target) {
            // Not a form this launch can follow (no home to put it below, or one no
            // version writes): written back as it was, for a launch that can.
            m_unreadLinkTargets.push_back(kept);
        } else {
            // Kept whole by an earlier launch, resolved through the link the home was
            // reached by then: once the home moved, it names the old place. The same
            // path below a folder named as the home is, under today's home, is that
            // application; a target still there (or nowhere to be found) stays as it was.
            // This runs as the manager is made, on the GUI thread: a target that is still
            // there is taken without reading it; only a vanished one is looked for.
            struct stat there {};
            if (kept.front() == '/' && ::lstat(target->c_str(), &there) != 0)
                for (const fs::path& candidate : home.movedHomeCandidates(*target))
                    if (applicationAt(candidate)) {
                        target = candidate;
                        break;
                    }
            m_linkTargets.insert(std::move(*target));
        }
        kept.clear();
    }
    ++m_linkTargetsGeneration;
    // Targets inside the home, kept whole by an earlier launch, are written below the
    // home from now on, so the next move of the home needs no guess.
    if (const std::vector<std::uint8_t> bytes = linkTargetBytes(); bytes != *stored)
        m_environment.settings->setData(linkTargetsKey, bytes);
}

std::vector<std::uint8_t> AppManager::linkTargetBytes() const {
    const auto home = Platform::HomeRelativePaths::reachedOnly(m_homeURL);
    std::vector<std::uint8_t> bytes;
    auto append = [&bytes](const std::string& kept) {
        bytes.insert(bytes.end(), kept.begin(), kept.end());
        bytes.push_back(0);
    };
    for (const fs::path& path : m_linkTargets) append(home.kept(path));
    for (const std::string& kept : m_unreadLinkTargets) append(kept);
    return bytes;
}

void AppManager::addLinkTarget(const fs::path& target) { addLinkTargets({target}); }

void AppManager::addLinkTargets(const std::vector<fs::path>& targets) {
    // Stored once for all the targets a scan found, and only when one is new: a write
    // per link rewrote the whole settings file as often as there were links.
    bool added = false;
    for (const fs::path& target : targets) added = (!target.empty() && m_linkTargets.insert(target).second) || added;
    if (!added) return;
    ++m_linkTargetsGeneration;
    if (!m_environment.settings) return;
    m_environment.settings->setData(linkTargetsKey, linkTargetBytes());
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

template <typename Item, typename Shared, typename Make>
void AppManager::runChanges(ListChanges<Item>& changes, Shared& held, Make make, Property property) {
    if (changes.running || changes.queued.empty()) return;
    changes.running = true;
    using Batch = std::vector<typename ListChanges<Item>::Queued>;
    auto batch = std::make_shared<Batch>(std::move(changes.queued));
    changes.queued.clear();
    struct Made {
        Shared list;
        bool changed = false;
    };
    const Shared base = held;
    offload(
        [base, batch, make] {
            std::vector<Item> copy = itemsOf(*base);
            Made made;
            for (auto& queued : *batch) made.changed = queued.change(copy) || made.changed;
            if (made.changed) made.list = make(std::move(copy));
            return made;
        },
        [this, base, batch, &changes, &held, make, property](Made made) mutable {
            changes.running = false;
            if (held != base) {
                // A scan published another list meanwhile: the changes go onto that one.
                changes.queued.insert(changes.queued.begin(), std::make_move_iterator(batch->begin()),
                                      std::make_move_iterator(batch->end()));
                runChanges(changes, held, make, property);
                return;
            }
            if (made.changed) {
                held = std::move(made.list);
                notify(property);
            }
            for (auto& queued : *batch)
                if (queued.then) queued.then();
            // A change may hold as many ids as the list has items: freed on a worker.
            Platform::releaseOnWorker(std::move(batch));
            runChanges(changes, held, make, property);
        });
}

void AppManager::changeApps(ListChanges<InstalledApp>::Change change, std::function<void()> then) {
    m_appChanges.queued.push_back({std::move(change), std::move(then)});
    runChanges(m_appChanges, m_apps, sharedApps, Property::apps);
}

void AppManager::changeOrphans(ListChanges<OrphanLeftover>::Change change, std::function<void()> then) {
    m_orphanChanges.queued.push_back({std::move(change), std::move(then)});
    runChanges(m_orphanChanges, m_orphanLeftovers, sharedOrphans, Property::orphanLeftovers);
}

void AppManager::changeLeftovers(ListChanges<LeftoverFile>::Change change, std::function<void()> then) {
    m_leftoverChanges.queued.push_back({std::move(change), std::move(then)});
    runChanges(m_leftoverChanges, m_leftovers, sharedLeftovers, Property::leftovers);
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
    struct Listed {
        SharedAppList list;
        bool same = false;
        std::vector<fs::path> linkTargets;
        std::vector<Pending> pending;
        std::vector<PendingPackage> packages;
    };
    const SharedAppList base = m_apps;
    const fs::path database = packageDatabaseFile();
    const std::uint64_t previews = ++m_previewGeneration;
    // Everything that walks the whole list (cache, comparison, what to size) is done
    // here, on the worker: the owner thread only swaps the list in.
    offload(
        [folders, installations, languages, appImageFolders, packagedFolders, force, base, home = m_homeURL,
         cache = m_sizeCache, database] {
            std::vector<InstalledApp> apps =
                readInstalledApps(folders, installations, languages, appImageFolders, packagedFolders);
            if (!force) {
                for (InstalledApp& app : apps) {
                    // Locked per lookup: the owner thread, adding a measured batch, never
                    // waits for the whole list.
                    std::lock_guard lock(cache->mutex);
                    const auto hit = cache->entries.find(app.sizePath);
                    // A bundle replaced in place keeps its path: its date or version tells.
                    if (hit != cache->entries.end() && hit->second.modified == app.lastModified &&
                        hit->second.version == app.version) {
                        app.sizeBytes = hit->second.bytes;
                        app.isSizeCalculating = false;
                    }
                }
            }
            Listed listed;
            // A package's size is its whole removal's, which only the package manager can
            // tell: reused while the package database is unchanged, else asked again.
            const std::string stamp = databaseStamp(database);
            for (InstalledApp& app : apps) {
                if (app.source != AppSource::debianPackage || app.isProtected) continue;
                std::lock_guard lock(cache->mutex);
                const auto hit = cache->packages.find(app.bundleURL);
                if (!force && hit != cache->packages.end() && !stamp.empty() && hit->second.databaseStamp == stamp) {
                    applyRemovalSize(app, hit->second.bytes, hit->second.unknown);
                    continue;
                }
                app.sizeBytes = 0;
                app.isSizeCalculating = true;
                listed.packages.push_back({app.bundleURL, app.packageName});
            }
            const auto homePaths = Platform::HomeRelativePaths::resolving(home);
            for (const InstalledApp& app : apps) {
                if (app.isSymlink)
                    listed.linkTargets.push_back(rememberedLinkTarget(app.bundleURL, app.sizePath, homePaths));
                if (app.isSizeCalculating && app.source != AppSource::debianPackage)
                    listed.pending.push_back({app.bundleURL, app.sizePath, app.lastModified, app.version});
            }
            listed.same = apps == base->apps;
            listed.list = sharedApps(std::move(apps));
            return listed;
        },
        [this, base, generation, previews, published = std::move(published)](Listed listed) {
            addLinkTargets(listed.linkTargets);
            // An equal list notifies nobody, unless the list changed during the scan.
            if (m_apps != base || !listed.same) {
                m_apps = std::move(listed.list);
                notify(Property::apps);
            }
            setScanning(false);
            m_lastAppsScanDate = std::chrono::system_clock::now();
            notify(Property::lastAppsScanDate);
            auto pending = std::make_shared<std::vector<Pending>>(std::move(listed.pending));
            if (published) published();
            if (!pending->empty() && generation == m_sizingGeneration) sizeBatch(pending, 0, generation);
            auto packages = std::make_shared<std::vector<PendingPackage>>(std::move(listed.packages));
            if (!packages->empty() && previews == m_previewGeneration) previewSizes(packages, 0, previews);
        });
}

fs::path AppManager::packageDatabaseFile() const {
    if (m_environment.packageDatabase) return *m_environment.packageDatabase;
    return packagedEntryFolders().empty() ? fs::path() : InstalledAppsKit::packageDatabaseFile();
}

void AppManager::previewSizes(std::shared_ptr<std::vector<PendingPackage>> pending, std::size_t start,
                              std::uint64_t generation) {
    if (start >= pending->size() || generation != m_previewGeneration) return;
    const PendingPackage item = (*pending)[start];
    // One at a time: each is a transaction of the package manager, and the first rows
    // should not wait for the last.
    offload(
        [environment = m_environment, item, database = packageDatabaseFile(), cache = m_sizeCache] {
            RemovalPreview preview = previewPackageRemoval(item.packageName, environment);
            cache->remember(item.bundleURL, database, preview);
            return preview;
        },
        [this, pending, start, generation, item](RemovalPreview preview) {
            if (generation != m_previewGeneration) return;
            changeApps([url = item.bundleURL, bytes = preview.bytes, unknown = preview.error](std::vector<InstalledApp>& apps) {
                const auto it = std::find_if(apps.begin(), apps.end(),
                                             [&](const InstalledApp& app) { return app.bundleURL == url; });
                if (it == apps.end()) return false;
                applyRemovalSize(*it, bytes, unknown);
                return true;
            });
            previewSizes(pending, start + 1, generation);
        });
}

void AppManager::packageDatabaseChanged() {
    const std::uint64_t generation = ++m_previewGeneration;
    {
        std::lock_guard lock(m_sizeCache->mutex);
        m_sizeCache->packages.clear();
    }
    // Found, and shown as being found again, on the worker that makes the new list; the
    // package manager is asked anew once it is published.
    auto pending = std::make_shared<std::vector<PendingPackage>>();
    changeApps(
        [pending](std::vector<InstalledApp>& apps) {
            pending->clear();
            for (InstalledApp& app : apps)
                if (app.source == AppSource::debianPackage && !app.isProtected) {
                    pending->push_back({app.bundleURL, app.packageName});
                    app.isSizeCalculating = true;
                    app.sizeBytes = 0;
                    app.sizeUnknownReason.reset();
                }
            return !pending->empty();
        },
        [this, pending, generation] {
            if (!pending->empty()) previewSizes(pending, 0, generation);
        });
}

void AppManager::sizeBatch(std::shared_ptr<std::vector<Pending>> pending, std::size_t start, std::uint64_t generation) {
    if (start >= pending->size() || generation != m_sizingGeneration) return;
    const std::size_t end = std::min(start + sizingBatchSize, pending->size());
    std::vector<fs::path> paths;
    for (std::size_t i = start; i < end; ++i) paths.push_back((*pending)[i].sizePath);
    struct Measured {
        std::vector<Usage> usages;
        std::vector<std::optional<BaseKit::Sentence>> incomplete;
    };
    offload(
        [measure = m_environment.measure, paths] {
            Measured measured{measure(paths), {}};
            // A folder inside it the user cannot read leaves its size a part: the folder
            // is named on the same worker (looked for only where the walk stopped short).
            for (std::size_t i = 0; i < measured.usages.size() && i < paths.size(); ++i)
                measured.incomplete.push_back(notReadInFull(paths[i], measured.usages[i]));
            return measured;
        },
        [this, pending, start, end, generation](Measured measured) {
            if (generation != m_sizingGeneration) return;
            std::vector<MeasuredSize> sizes;
            {
                std::lock_guard lock(m_sizeCache->mutex);
                for (std::size_t i = start; i < end && i - start < measured.usages.size(); ++i) {
                    const Pending& item = (*pending)[i];
                    const Usage& usage = measured.usages[i - start];
                    auto incomplete = i - start < measured.incomplete.size() ? measured.incomplete[i - start]
                                                                             : std::nullopt;
                    // A part is never reused: the folder may become readable without the
                    // bundle's date changing.
                    if (incomplete)
                        m_sizeCache->entries.erase(item.sizePath);
                    else
                        m_sizeCache->entries[item.sizePath] = CacheEntry{item.modified, item.version, usage.bytes};
                    sizes.push_back({item.bundleURL, usage.bytes, std::move(incomplete)});
                }
            }
            // The batch's sizes reach the list as one change.
            changeApps([sizes = std::move(sizes)](std::vector<InstalledApp>& apps) { return setSizes(apps, sizes); });
            sizeBatch(pending, end, generation);
        });
}

void AppManager::updateAppSize(const std::string& bundleID, std::int64_t sizeBytes) {
    changeApps([bundleID, sizeBytes](std::vector<InstalledApp>& apps) {
        const auto it = std::find_if(apps.begin(), apps.end(),
                                     [&](const InstalledApp& app) { return app.bundleID == bundleID; });
        if (it == apps.end()) return false;
        it->sizeBytes = sizeBytes;
        it->isSizeCalculating = false;
        return true;
    });
}

void AppManager::updateAppSize(const fs::path& bundleURL, std::int64_t sizeBytes,
                               std::optional<BaseKit::Sentence> incomplete) {
    changeApps([sizes = std::vector<MeasuredSize>{{bundleURL, sizeBytes, std::move(incomplete)}}](
                   std::vector<InstalledApp>& apps) { return setSizes(apps, sizes); });
}

}  // namespace AppManagerKit
