#include <sys/stat.h>

#include <algorithm>

#include "AppManagerKit/AppManager.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/PathWhitelist.hpp"
#include "Platform/Xdg.hpp"

namespace AppManagerKit {

namespace fs = std::filesystem;

Platform::HomeLayout AppManager::layout() const {
    return m_homeURL == Platform::Xdg::homeDir() ? Platform::HomeLayout::fromEnvironment(m_homeURL)
                                                 : Platform::HomeLayout(m_homeURL);
}

InstalledPlaces AppManager::installedPlaces() const {
    InstalledPlaces places = InstalledPlaces::forLayout(layout(), m_appDirs, m_installations,
                                                        m_environment.desktopEntryFolders, m_environment.appImageFolders);
    places.linkTargets.assign(m_linkTargets.begin(), m_linkTargets.end());
    return places;
}

std::function<InstalledSet()> AppManager::installedSetReader() const {
    // The listed records count too, whatever their folders hold by now.
    std::vector<InstalledCopy> listed;
    for (const InstalledApp& app : m_apps)
        listed.push_back({app.bundleID, app.isFlatpak() ? InstalledCopy::Kind::flatpak : InstalledCopy::Kind::bundle,
                          app.bundleURL, app.isSymlink ? app.bundleURL : app.sizePath});
    return [places = installedPlaces(), listed] {
        InstalledSet set = readInstalledSet(places);
        set.copies.insert(set.copies.end(), listed.begin(), listed.end());
        return set;
    };
}

namespace {

template <typename Item>
void sortLargestFirst(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sizeBytes > b.sizeBytes; });
}

}  // namespace

std::optional<fs::path> AppManager::otherCopyOf(const InstalledApp& app) const {
    for (const InstalledApp& other : m_apps)
        if (other.bundleID == app.bundleID && other.bundleURL != app.bundleURL) return other.bundleURL;
    if (app.isSymlink && !app.sizePath.empty() && app.sizePath != app.bundleURL) return app.sizePath;
    return std::nullopt;
}

void AppManager::findLeftovers(const InstalledApp& app, std::function<void()> done) {
    const std::uint64_t request = ++m_leftoverRequest;
    const fs::path bundleURL = app.bundleURL;
    const fs::path sizePath = app.sizePath.empty() ? app.bundleURL : app.sizePath;
    const bool measure = app.isSizeCalculating || app.sizeBytes == 0;
    const std::optional<fs::path> listedCopy = otherCopyOf(app);
    struct Found {
        std::optional<fs::path> heldBy;
        std::vector<LeftoverFile> files;
    };
    auto search = [this, request, app, listedCopy, done]() mutable {
        const Platform::HomeLayout homeLayout = layout();
        auto readInstalled = installedSetReader();
        offload(
            [homeLayout, readInstalled, app, listedCopy] {
                Found found;
                const InstalledSet installed = readInstalled();
                // Files named after an identifier another copy still has are that copy's
                // too: removing this one must not take them.
                found.heldBy = listedCopy ? listedCopy : installed.otherCopyOf(app);
                if (found.heldBy) return found;
                found.files = searchLeftovers(app.bundleID, homeLayout, installed.ids(), app.isFlatpak());
                for (LeftoverFile& file : found.files)
                    file.possiblyInUse = installed.appImageMayOwn(strippedLeftoverName(file.url.filename().string()));
                return found;
            },
            [this, request, bundleURL = app.bundleURL, done](Found found) {
                // The user moved on to another application meanwhile: this list is not its.
                if (request != m_leftoverRequest) return;
                sortLargestFirst(found.files);
                m_leftoversOwner = bundleURL;
                m_leftoversHeldBy = found.heldBy;
                if (m_leftovers != found.files) {
                    m_leftovers = std::move(found.files);
                    notify(Property::leftovers);
                }
                if (done) done();
            });
    };
    if (!measure) {
        search();
        return;
    }
    offload([sizePath] { return DiskAnalyzerKit::FastDiskUsage::measure(sizePath, true).bytes; },
            [this, bundleURL, search = std::move(search)](std::int64_t bytes) mutable {
                updateAppSize(bundleURL, bytes);
                search();
            });
}

void AppManager::scanOrphanLeftovers(std::function<void()> done) {
    if (!m_isScanningOrphans) {
        m_isScanningOrphans = true;
        notify(Property::isScanningOrphans);
    }
    std::set<std::string> names;
    for (const InstalledApp& app : m_apps) {
        std::string name = app.name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.insert(name);
    }
    const Platform::HomeLayout homeLayout = layout();
    auto readInstalled = installedSetReader();
    offload(
        [homeLayout, readInstalled, names] {
            const InstalledSet installed = readInstalled();
            std::vector<OrphanLeftover> found = searchOrphans(homeLayout, installed.ids(), names);
            for (OrphanLeftover& orphan : found) orphan.possiblyInUse = installed.appImageMayOwn(orphan.name);
            return found;
        },
        [this, done = std::move(done)](std::vector<OrphanLeftover> found) {
            sortLargestFirst(found);
            if (m_orphanLeftovers != found) {
                m_orphanLeftovers = std::move(found);
                notify(Property::orphanLeftovers);
            }
            m_isScanningOrphans = false;
            notify(Property::isScanningOrphans);
            m_lastOrphanScanDate = std::chrono::system_clock::now();
            notify(Property::lastOrphanScanDate);
            if (done) done();
        });
}

namespace {

struct AppRemoval {
    bool removed = false;
    bool linkOnly = false;
    bool appWhitelisted = false;
    std::optional<Platform::Sentence> reason;
    /// Where the application still exists, when its leftovers stayed for that reason.
    std::optional<fs::path> keptFor;
    /// One flag per chosen leftover: moved to the Trash.
    std::vector<bool> leftoverFlags;
    int keptByWhitelist = 0;
};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    if (text.size() > 500) text.resize(500);
    return text;
}

using TrashFunction = std::function<std::vector<bool>(const std::vector<fs::path>&)>;

/// Moves the items that are not on the never-clean list; one flag per item (false for
/// the protected ones, counted in `kept`). The list is read right before the move: it
/// may have grown since the items were found.
std::vector<bool> trashUnlessWhitelisted(const std::vector<fs::path>& urls, const std::vector<fs::path>& whitelist,
                                         const TrashFunction& trash, int& kept) {
    const auto entries = Platform::canonicalWhitelistEntries(whitelist);
    std::vector<fs::path> allowed;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (!whitelist.empty() && Platform::isProtectedByWhitelist(urls[i], entries)) {
            ++kept;
            continue;
        }
        allowed.push_back(urls[i]);
        positions.push_back(i);
    }
    std::vector<bool> flags(urls.size(), false);
    if (allowed.empty()) return flags;
    const std::vector<bool> went = trash(allowed);
    for (std::size_t k = 0; k < positions.size() && k < went.size(); ++k) flags[positions[k]] = went[k];
    return flags;
}

bool pathExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void AppManager::uninstall(const InstalledApp& app, const std::vector<LeftoverFile>& leftovers,
                           std::function<void(UninstallResult)> done) {
    if (app.isProtected) {
        if (done) done(UninstallResult{});
        return;
    }
    std::vector<fs::path> leftoverURLs;
    for (const LeftoverFile& item : leftovers) leftoverURLs.push_back(item.url);
    // Without a Trash function of its own the application goes through BatchTrash, whose
    // reason for leaving it is the one the screen shows.
    const bool ownTrash = !m_environment.trash;
    TrashFunction trash = m_environment.trash ? m_environment.trash : &DiskAnalyzerKit::BatchTrash::trash;
    const std::string flatpak = m_environment.flatpakExecutable;
    const double timeout = m_environment.flatpakTimeout;
    // Another record with this identifier is still installed: whatever the screen chose,
    // the files named after it stay with that copy.
    std::optional<fs::path> otherRecord;
    for (const InstalledApp& other : m_apps)
        if (other.bundleID == app.bundleID && other.bundleURL != app.bundleURL) otherRecord = other.bundleURL;
    offload(
        [app, leftoverURLs, trash, ownTrash, flatpak, timeout, otherRecord,
         readInstalled = installedSetReader(), whitelist = m_whitelist] {
            AppRemoval outcome;
            if (!whitelist.empty() &&
                Platform::isProtectedByWhitelist(app.bundleURL, Platform::canonicalWhitelistEntries(whitelist))) {
                outcome.appWhitelisted = true;
                outcome.keptByWhitelist = 1;
                return outcome;
            }
            if (app.isFlatpak()) {
                // The application ID is checked before it becomes an argument, and the
                // installation is named, so only this one deployment is removed.
                if (!isReverseDNSIdentifier(app.bundleID, true)) {
                    outcome.reason = Platform::Sentence(
                        Platform::RunTimeText::marked("Not a valid Flatpak application ID"));
                    return outcome;
                }
                const auto result = CommandKit::CommandRunner::run(
                    flatpak,
                    {"uninstall", "--noninteractive", app.source == AppSource::flatpakSystem ? "--system" : "--user",
                     app.bundleID},
                    timeout, 1 << 20, std::nullopt);
                using Platform::Sentence;
                // flatpak's own words (and the launcher's) are outside text.
                const std::string said =
                    trimmed(result.stderrText.empty() ? result.stdoutText : result.stderrText);
                if (result.launchError)
                    outcome.reason =
                        Sentence{Platform::RunTimeText::marked("flatpak could not be started: %1"),
                                 {*result.launchError}};
                else if (result.timedOut)
                    outcome.reason =
                        Sentence(Platform::RunTimeText::marked("flatpak uninstall did not finish in time"));
                else if (result.exitCode != 0 && said.empty())
                    outcome.reason = Sentence(Platform::RunTimeText::marked("flatpak uninstall failed"));
                else if (result.exitCode != 0)
                    outcome.reason =
                        Sentence{Platform::RunTimeText::marked("flatpak uninstall failed: %1"), {said}};
                else
                    outcome.removed = true;
            } else {
                struct stat st {};
                outcome.linkOnly = ::lstat(app.bundleURL.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
                // Where the link leads, read before it goes: the application there stays.
                std::error_code ec;
                const fs::path target = outcome.linkOnly ? fs::canonical(app.bundleURL, ec) : fs::path();
                if (ownTrash) {
                    outcome.reason = DiskAnalyzerKit::BatchTrash::trashReporting({app.bundleURL}).front();
                    outcome.removed = !outcome.reason;
                } else {
                    const auto moved = trash({app.bundleURL});
                    outcome.removed = !moved.empty() && moved[0];
                    if (!outcome.removed)
                        outcome.reason = Platform::Sentence(
                            Platform::RunTimeText::marked("The application could not be moved to the Trash"));
                }
                if (outcome.removed && outcome.linkOnly && !ec && pathExists(target))
                    outcome.keptFor = target;
            }
            if (!outcome.keptFor && otherRecord && pathExists(*otherRecord)) outcome.keptFor = otherRecord;
            // Any other installed copy (a desktop entry, a link's target) still uses them.
            if (outcome.removed && !outcome.keptFor) outcome.keptFor = readInstalled().otherCopyOf(app);
            // Leftovers follow only an application that is really gone: otherwise a
            // still-installed application (this one, or another copy of it) would lose
            // its settings.
            if (outcome.removed && !outcome.keptFor && !leftoverURLs.empty())
                outcome.leftoverFlags = trashUnlessWhitelisted(leftoverURLs, whitelist, trash, outcome.keptByWhitelist);
            return outcome;
        },
        [this, app, leftovers, done = std::move(done)](AppRemoval outcome) {
            UninstallResult result;
            result.appTrashed = outcome.removed;
            result.removedLinkOnly = outcome.removed && outcome.linkOnly;
            result.failureReason = outcome.reason;
            result.keptByWhitelist = outcome.keptByWhitelist;
            if (outcome.removed) result.leftoversKeptFor = outcome.keptFor;
            std::set<Uuid> moved;
            for (std::size_t i = 0; i < leftovers.size() && i < outcome.leftoverFlags.size(); ++i) {
                if (!outcome.leftoverFlags[i]) continue;
                if (moved.insert(leftovers[i].id).second) result.bytesFreed += leftovers[i].sizeBytes;
            }
            result.leftoversTrashed = static_cast<int>(moved.size());
            if (outcome.removed) {
                result.bytesFreed += outcome.linkOnly ? app.linkSizeBytes : app.sizeBytes;
                // The application the link led to stays installed without any listing.
                if (outcome.linkOnly && outcome.keptFor) m_linkTargets.insert(*outcome.keptFor);
                removeApps({app.bundleURL});
            }
            if (done) done(result);
        });
}

namespace {

template <typename Item>
std::vector<fs::path> urlsOf(const std::vector<Item>& items) {
    std::vector<fs::path> urls;
    for (const Item& item : items) urls.push_back(item.url);
    return urls;
}

/// What moving `items` to the Trash freed, each item counted once; `moved` gets the
/// ids of the items that went.
template <typename Item>
UninstallResult tallyTrashed(const std::vector<Item>& items, const std::vector<bool>& flags, std::set<Uuid>& moved) {
    UninstallResult result;
    for (std::size_t i = 0; i < items.size() && i < flags.size(); ++i)
        if (flags[i] && moved.insert(items[i].id).second) result.bytesFreed += items[i].sizeBytes;
    result.leftoversTrashed = static_cast<int>(moved.size());
    return result;
}

}  // namespace

template <typename Item>
void AppManager::trashListed(const std::vector<Item>& items, void (AppManager::*remove)(const std::set<Uuid>&),
                             std::function<void(UninstallResult)> done) {
    const std::vector<fs::path> urls = urlsOf(items);
    TrashFunction trash = m_environment.trash ? m_environment.trash : &DiskAnalyzerKit::BatchTrash::trash;
    struct Outcome {
        std::vector<bool> flags;
        int kept = 0;
    };
    offload(
        [urls, trash, whitelist = m_whitelist] {
            Outcome outcome;
            outcome.flags = trashUnlessWhitelisted(urls, whitelist, trash, outcome.kept);
            return outcome;
        },
        [this, items, remove, done = std::move(done)](Outcome outcome) {
            std::set<Uuid> moved;
            UninstallResult result = tallyTrashed(items, outcome.flags, moved);
            result.keptByWhitelist = outcome.kept;
            (this->*remove)(moved);
            if (done) done(result);
        });
}

void AppManager::trashLeftovers(const std::vector<LeftoverFile>& items, std::function<void(UninstallResult)> done) {
    trashListed(items, &AppManager::removeLeftovers, std::move(done));
}

void AppManager::trashOrphans(const std::vector<OrphanLeftover>& items, std::function<void(UninstallResult)> done) {
    trashListed(items, &AppManager::removeOrphans, std::move(done));
}

void AppManager::removeApps(const std::set<fs::path>& bundleURLs) {
    const auto before = m_apps.size();
    std::erase_if(m_apps, [&](const InstalledApp& app) { return bundleURLs.count(app.bundleURL) > 0; });
    if (m_apps.size() != before) notify(Property::apps);
    m_leftoversOwner.reset();
    m_leftoversHeldBy.reset();
    if (!m_leftovers.empty()) {
        m_leftovers.clear();
        notify(Property::leftovers);
    }
}

void AppManager::removeLeftovers(const std::set<Uuid>& ids) {
    const auto before = m_leftovers.size();
    std::erase_if(m_leftovers, [&](const LeftoverFile& item) { return ids.count(item.id) > 0; });
    if (m_leftovers.size() != before) notify(Property::leftovers);
}

void AppManager::removeOrphans(const std::set<Uuid>& ids) {
    const auto before = m_orphanLeftovers.size();
    std::erase_if(m_orphanLeftovers, [&](const OrphanLeftover& item) { return ids.count(item.id) > 0; });
    if (m_orphanLeftovers.size() != before) notify(Property::orphanLeftovers);
}

}  // namespace AppManagerKit
