#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include "AppManagerKit/AppManager.hpp"
#include "AppManagerSizeCache.hpp"
#include "BaseKit/PathContainment.hpp"
#include "BaseKit/PathWhitelist.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/ConfirmedSize.hpp"
#include "InstalledAppsKit/AppImageReader.hpp"
#include "InstalledAppsKit/DebianPackages.hpp"
#include "Platform/FolderBelow.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/ReleaseOnWorker.hpp"
#include "Platform/Trash.hpp"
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
    if (m_environment.appImageSearchBudget) places.appImageSearchBudget = *m_environment.appImageSearchBudget;
    return places;
}

std::vector<fs::path> AppManager::packagedEntryFolders() const {
    if (m_environment.packagedEntryFolders) return *m_environment.packagedEntryFolders;
    // A fixture home has no packages; the machine's packages belong to its real users.
    if (m_homeURL != Platform::Xdg::homeDir()) return {};
    // The user's own entries come first: one marked Hidden takes the package's off the
    // menu, and so off this list.
    std::vector<fs::path> folders{layout().bases().dataHome / "applications"};
    for (const fs::path& folder : InstalledAppsKit::systemDesktopEntryFolders()) folders.push_back(folder);
    return folders;
}

std::function<InstalledSet()> AppManager::installedSetReader() const {
    // The listed records count too, whatever their folders hold by now; the reader
    // walks them on its worker.
    return [places = installedPlaces(), apps = m_apps] {
        InstalledSet set = readInstalledSet(places);
        for (const InstalledApp& app : apps->apps)
            set.copies.push_back(
                {app.bundleID, app.isFlatpak() ? InstalledCopy::Kind::flatpak : InstalledCopy::Kind::bundle,
                 app.bundleURL, app.isSymlink ? app.bundleURL : app.sizePath});
        return set;
    };
}

std::function<std::vector<std::optional<BaseKit::Sentence>>(const std::vector<OrphanLeftover>&)>
AppManager::orphansInstalledSinceReader() const {
    return [layout = layout(), readInstalled = installedSetReader(), apps = m_apps](
               const std::vector<OrphanLeftover>& orphans) {
        std::set<std::string> names;
        for (const InstalledApp& app : apps->apps) names.insert(app.name);
        return installedSince(layout, readInstalled(), names, orphans);
    };
}

namespace {

// The names an application's files may carry: its identifier (a desktop file ID, a
// bundle or Flatpak ID, an AppImage's embedded ID), its package and the name its
// AppImage file goes by.
std::vector<std::string> identitiesOf(const InstalledApp& app) {
    std::vector<std::string> out{app.bundleID};
    auto add = [&out](std::string name) {
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(std::move(name));
    };
    add(app.packageName);
    if (app.source == AppSource::appImage)
        add(InstalledAppsKit::appImageName(app.bundleURL.filename().string()));
    if (app.source == AppSource::appImage)
        add(InstalledAppsKit::appImageNameAsWritten(app.bundleURL.filename().string()));
    // The names it writes its files under, exactly as its entry gives them.
    for (const std::string& name : app.ownNames) add(name);
    return out;
}

template <typename Item>
void sortLargestFirst(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.sizeBytes > b.sizeBytes; });
}

}  // namespace

void AppManager::findLeftovers(const InstalledApp& app, std::function<void()> done) {
    const std::uint64_t request = ++m_leftoverRequest;
    const fs::path bundleURL = app.bundleURL;
    const fs::path sizePath = app.sizePath.empty() ? app.bundleURL : app.sizePath;
    // A package is sized by dpkg's list of its files, never by its desktop entry. One
    // that could be read only in part is measured again: it may be readable by now.
    const bool measure = app.source != AppSource::debianPackage &&
                         (app.isSizeCalculating || app.sizeBytes == 0 || app.sizeIncompleteReason);
    struct Found {
        std::optional<fs::path> heldBy;
        SharedLeftoverList files;
        /// The search found what the list held when it began.
        bool same = false;
        /// For a package, every package whose files it looked for.
        std::vector<std::string> packages;
        std::optional<AppImageSearchCutShort> cutShort;
    };
    auto search = [this, request, app, done]() mutable {
        const Platform::HomeLayout homeLayout = layout();
        auto readInstalled = installedSetReader();
        offload(
            [homeLayout, readInstalled, app, apps = m_apps, before = m_leftovers, cache = m_sizeCache,
             database = packageDatabaseFile()] {
                Found found;
                const InstalledSet installed = readInstalled();
                std::vector<LeftoverFile> files;
                // Files named after an identifier another copy still has are that copy's
                // too: removing this one must not take them.
                found.heldBy = installed.otherCopyOf(app);
                if (found.heldBy) {
                    found.same = before->empty();
                    found.files = Platform::shareReleasedOnWorker(std::move(files), false);
                    return found;
                }
                // Every name the application is known by: reverse-DNS ones by the rules,
                // a plain one ("htop", a package's name) only as a name of its own.
                const std::set<std::string> ids = installed.ids();
                for (const std::string& identity : identitiesOf(app)) {
                    std::vector<LeftoverFile> more =
                        isReverseDNSIdentifier(identity, app.isFlatpak())
                            ? searchLeftovers(identity, homeLayout, ids, app.isFlatpak())
                            : searchLeftoversNamed(identity, homeLayout);
                    for (LeftoverFile& file : more)
                        if (std::none_of(files.begin(), files.end(),
                                         [&](const LeftoverFile& known) { return known.url == file.url; }))
                            files.push_back(std::move(file));
                }
                // A package goes with everything its removal takes (as last previewed, the
                // package alone before that): the files named after each of them, and the
                // dotfiles of each exact name, go with it.
                if (app.source == AppSource::debianPackage) {
                    found.packages = cache->removalSetOf(app.bundleURL, database);
                    if (found.packages.empty()) found.packages = {app.packageName};
                    for (const std::string& package : found.packages) {
                        std::vector<LeftoverFile> more = package == app.packageName
                                                             ? std::vector<LeftoverFile>{}
                                                             : searchLeftoversNamed(package, homeLayout);
                        for (LeftoverFile& dotfile : searchHomeDotfiles(package, homeLayout))
                            more.push_back(std::move(dotfile));
                        for (LeftoverFile& file : more)
                            if (std::none_of(files.begin(), files.end(),
                                             [&](const LeftoverFile& known) { return known.url == file.url; }))
                                files.push_back(std::move(file));
                    }
                }
                // The user's menu copy of a package's entry would start nothing once the
                // package is gone, nor would the menu entry and icons desktop integration
                // made for an AppImage once it is: they are the application's too, shown
                // with the rest so that nothing goes that the confirmation did not name.
                std::vector<fs::path> ownEntries = app.shadowingEntries;
                if (app.source == AppSource::appImage)
                    for (fs::path& made : InstalledAppsKit::appImageIntegrationFiles(
                             app.bundleURL, homeLayout.bases().dataHome))
                        ownEntries.push_back(std::move(made));
                for (const fs::path& entry : ownEntries) {
                    LeftoverFile file =
                        LeftoverFile::make(entry, LeftoverKind::applicationSupport,
                                           DiskAnalyzerKit::FastDiskUsage::measure(entry, false).bytes, true);
                    file.identity = Platform::identityOf(entry);
                    if (file.identity &&
                        std::none_of(files.begin(), files.end(),
                                     [&](const LeftoverFile& known) { return known.url == entry; }))
                        files.push_back(std::move(file));
                }
                // A name another listed application goes by is that application's too
                // (an AppImage "htop" beside the packaged one, a package "foo" beside an
                // application "foo"): removing this one must not take its settings.
                std::map<std::string, std::string> othersNames;
                for (const InstalledApp& other : apps->apps) {
                    if (other.bundleURL == app.bundleURL) continue;
                    for (const std::string& name : identitiesOf(other))
                        othersNames.emplace(name, other.name.empty() ? other.bundleID : other.name);
                }
                // So is one named after any other application this machine has a desktop
                // entry or a copy of, listed or not (an entry "foo.desktop").
                // Its own copies (its entry, a Flatpak's exported one) are not another's; one
                // of its very identifier is a second copy, which the check above answered.
                const fs::path self = app.bundleURL.lexically_normal();
                for (const InstalledCopy& copy : installed.copies) {
                    const fs::path resolved = copy.resolved.lexically_normal();
                    const bool within =
                        std::mismatch(self.begin(), self.end(), resolved.begin(), resolved.end()).first ==
                        self.end();
                    if (copy.id == app.bundleID || copy.location.lexically_normal() == self || within)
                        continue;
                    othersNames.emplace(copy.id, copy.id);
                }
                const auto mounts = Platform::readMounts();
                // Flatpak keeps its per-application folders for itself: no AppImage writes there.
                const fs::path flatpakData = (homeLayout.home() / ".var/app").lexically_normal();
                if (installed.appImageSearchIncomplete)
                    found.cutShort =
                        AppImageSearchCutShort{installed.appImageSearchStoppedIn, installed.appImageSearchBudget};
                for (LeftoverFile& file : files) {
                    const std::string name = strippedLeftoverName(file.url.filename().string());
                    // An AppImage's own settings are not in use by itself: only another
                    // AppImage going by the name makes them a guess.
                    file.possiblyInUse = app.source == AppSource::appImage
                                             ? installed.appImageOtherThanMayOwn(name, app.bundleURL)
                                             : installed.appImageMayOwn(name);
                    if (const auto held = othersNames.find(name); held != othersNames.end()) {
                        file.heldBy = held->second;
                        file.possiblyInUse = true;
                    }
                    // Where the search for AppImages stopped short, one it did not reach may
                    // go by this name: a name alone does not make the file this
                    // application's. What the system ties to it (the entries made for it,
                    // its Flatpak folder) stays its own.
                    const bool tied =
                        std::find(ownEntries.begin(), ownEntries.end(), file.url) != ownEntries.end() ||
                        (app.isFlatpak() && file.url.parent_path().lexically_normal() == flatpakData);
                    if (installed.appImageSearchIncomplete && !file.possiblyInUse && !tied) {
                        file.possiblyInUse = true;
                        file.beyondAppImageSearch = true;
                    }
                    // The table's reason names the mount; the search's own stands otherwise.
                    if (auto mounted = Platform::mountRefusal(file.url, mounts))
                        file.refusal = std::move(mounted);
                }
                // Put in order and compared here: the owner thread only takes the finished list.
                sortLargestFirst(files);
                found.same = *before == files;
                found.files = Platform::shareReleasedOnWorker(std::move(files), false);
                return found;
            },
            [this, request, bundleURL = app.bundleURL, done, before = m_leftovers](Found found) {
                // The user moved on to another application meanwhile: this list is not its.
                if (request != m_leftoverRequest) return;
                m_leftoversOwner = bundleURL;
                m_leftoversHeldBy = found.heldBy;
                m_leftoverPackages = std::move(found.packages);
                const bool cutShortChanged = found.cutShort != m_leftoversAppImageSearchCutShort;
                m_leftoversAppImageSearchCutShort = std::move(found.cutShort);
                // The list compared with may have changed since: then the found one is shown
                // (also where what the screen says of how far it looked changed).
                if (!found.same || m_leftovers != before || cutShortChanged) {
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
    struct Measured {
        std::int64_t bytes = 0;
        std::optional<BaseKit::Sentence> incomplete;
    };
    offload(
        [sizePath] {
            const auto usage = DiskAnalyzerKit::FastDiskUsage::measure(sizePath, true);
            return Measured{usage.bytes, notReadInFull(sizePath, usage)};
        },
        [this, bundleURL, search = std::move(search)](Measured measured) mutable {
            updateAppSize(bundleURL, measured.bytes, std::move(measured.incomplete));
            search();
        });
}

void AppManager::scanOrphanLeftovers(std::function<void()> done) {
    if (!m_isScanningOrphans) {
        m_isScanningOrphans = true;
        notify(Property::isScanningOrphans);
    }
    const Platform::HomeLayout homeLayout = layout();
    auto readInstalled = installedSetReader();
    struct Scanned {
        SharedOrphanList list;
        bool same = false;
        std::optional<AppImageSearchCutShort> cutShort;
    };
    const SharedOrphanList base = m_orphanLeftovers;
    offload(
        [homeLayout, readInstalled, apps = m_apps, base] {
            std::set<std::string> names;
            for (const InstalledApp& app : apps->apps) names.insert(app.name);
            const InstalledSet installed = readInstalled();
            // The rule the full cleaner judges its leftovers by too.
            std::vector<OrphanLeftover> found =
                searchOrphans(homeLayout, InstalledAppsKit::OrphanRule(installed, names));
            const auto mounts = Platform::readMounts();
            // Flatpak keeps its per-application folders for itself: no AppImage writes there.
            const fs::path flatpakData = (homeLayout.home() / ".var/app").lexically_normal();
            for (OrphanLeftover& orphan : found) {
                orphan.possiblyInUse = installed.appImageMayOwn(orphan.name);
                // Where the search for AppImages stopped short, one it did not reach may
                // be what these settings belong to: none is called gone for sure.
                if (installed.appImageSearchIncomplete && !orphan.possiblyInUse &&
                    orphan.url.parent_path().lexically_normal() != flatpakData) {
                    orphan.possiblyInUse = true;
                    orphan.beyondAppImageSearch = true;
                }
                if (auto mounted = Platform::mountRefusal(orphan.url, mounts))
                    orphan.refusal = std::move(mounted);
            }
            sortLargestFirst(found);
            Scanned scanned;
            if (installed.appImageSearchIncomplete)
                scanned.cutShort = AppImageSearchCutShort{installed.appImageSearchStoppedIn,
                                                          installed.appImageSearchBudget};
            scanned.same = found == *base;
            scanned.list = Platform::shareReleasedOnWorker(std::move(found), false);
            return scanned;
        },
        [this, base, done = std::move(done)](Scanned scanned) {
            const bool cutShortChanged = scanned.cutShort != m_orphanAppImageSearchCutShort;
            m_orphanAppImageSearchCutShort = std::move(scanned.cutShort);
            // An equal list notifies nobody, unless the list changed during the scan (or
            // what the screen says of how far it looked did).
            if (m_orphanLeftovers != base || !scanned.same || cutShortChanged) {
                m_orphanLeftovers = std::move(scanned.list);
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
    std::optional<BaseKit::Sentence> reason;
    /// Where the application still exists, when its leftovers stayed for that reason.
    std::optional<fs::path> keptFor;
    /// The target of a removed link, as it is remembered (through the home inside it).
    std::optional<fs::path> linkTarget;
    /// One outcome per chosen leftover (none when they were not tried).
    std::vector<std::optional<BaseKit::Sentence>> leftoverOutcomes;
    /// What each chosen leftover held when it was tried.
    std::vector<std::int64_t> leftoverSizes;
    /// What the application held when it was tried.
    std::int64_t appBytes = 0;
    int keptByWhitelist = 0;
    /// The packages the package manager removed.
    std::vector<std::string> packages;
    /// What desktop integration made for an AppImage that could not follow it.
    std::vector<KeptItem> integrationKept;
};

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    if (text.size() > 500) text.resize(500);
    return text;
}

using Identities = std::vector<std::optional<Platform::FileIdentity>>;
using TrashFunction = std::function<std::vector<std::optional<BaseKit::Sentence>>(
    const std::vector<fs::path>&, const Identities&)>;
using Outcomes = std::vector<std::optional<BaseKit::Sentence>>;

TrashFunction trashOf(const AppManagerEnvironment& environment) {
    if (environment.trash) return environment.trash;
    return [](const std::vector<fs::path>& paths, const Identities& identities) {
        return DiskAnalyzerKit::BatchTrash::trashReadableReporting(paths, identities);
    };
}

BaseKit::Sentence notMoved() {
    return BaseKit::RunTimeText::marked("Not moved");
}
BaseKit::Sentence onTheNeverCleanList() {
    return BaseKit::RunTimeText::marked("On the never-clean list");
}
BaseKit::Sentence staysWithTheApplication() {
    return BaseKit::RunTimeText::marked("Stays with the application, which was not removed");
}

/// Moves the items that are not on the never-clean list; one outcome per item (the
/// protected ones counted in `kept`). The list is read right before the move: it may
/// have grown since the items were found.
Outcomes trashUnlessWhitelisted(const std::vector<fs::path>& urls, const Identities& identities,
                                const std::vector<fs::path>& whitelist, const TrashFunction& trash,
                                int& kept) {
    const auto entries = BaseKit::canonicalWhitelistEntries(whitelist);
    std::vector<fs::path> allowed;
    Identities allowedIdentities;
    std::vector<std::size_t> positions;
    Outcomes outcomes(urls.size(), notMoved());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (!whitelist.empty() && BaseKit::isProtectedByWhitelist(urls[i], entries)) {
            ++kept;
            outcomes[i] = onTheNeverCleanList();
            continue;
        }
        allowed.push_back(urls[i]);
        allowedIdentities.push_back(i < identities.size() ? identities[i] : std::nullopt);
        positions.push_back(i);
    }
    if (allowed.empty()) return outcomes;
    Outcomes went = trash(allowed, allowedIdentities);
    for (std::size_t k = 0; k < positions.size() && k < went.size(); ++k)
        outcomes[positions[k]] = std::move(went[k]);
    return outcomes;
}

/// trashUnlessWhitelisted for items found with the identities given. The Trash goes by
/// name: an item whose name no longer leads to what was found in its place folder (it
/// became a link, or another volume or item was put there since) stays, with that reason.
/// With `sizes` (by position, what the user confirmed), each item is measured again right
/// before its move, as the scan measured it: one that grew beyond what was confirmed
/// stays, and `sizes` gets what each of the others held when it went.
Outcomes trashUnchanged(const std::vector<fs::path>& urls,
                        const std::vector<std::optional<Platform::FileIdentity>>& identities,
                        const std::vector<fs::path>& whitelist, const TrashFunction& trash, int& kept,
                        std::vector<std::int64_t>* sizes = nullptr) {
    Outcomes outcomes(urls.size(), std::nullopt);
    std::vector<fs::path> unchanged;
    Identities unchangedIdentities;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::optional<Platform::FileIdentity> listed = i < identities.size() ? identities[i] : std::nullopt;
        if (auto swapped = Platform::swapRefusal(urls[i].parent_path(), urls[i], listed)) {
            outcomes[i] = std::move(swapped);
            continue;
        }
        unchanged.push_back(urls[i]);
        unchangedIdentities.push_back(listed);
        positions.push_back(i);
    }
    if (sizes && !unchanged.empty()) {
        sizes->resize(urls.size(), 0);
        const auto usages = DiskAnalyzerKit::FastDiskUsage::measureAll(unchanged);
        std::size_t keep = 0;
        for (std::size_t k = 0; k < unchanged.size(); ++k) {
            const std::size_t i = positions[k];
            const std::int64_t now = k < usages.size() ? usages[k].bytes : 0;
            // A part it cannot read would go along unseen: nobody confirmed it.
            if (k < usages.size()) {
                if (auto unread = notReadInFull(unchanged[k], usages[k])) {
                    outcomes[i] = std::move(unread);
                    continue;
                }
            }
            if (auto grown = DiskAnalyzerKit::grownSinceConfirmed((*sizes)[i], now)) {
                outcomes[i] = std::move(grown);
                continue;
            }
            (*sizes)[i] = now;
            unchanged[keep] = std::move(unchanged[k]);
            unchangedIdentities[keep] = std::move(unchangedIdentities[k]);
            positions[keep] = i;
            ++keep;
        }
        unchanged.resize(keep);
        unchangedIdentities.resize(keep);
        positions.resize(keep);
    }
    // The move itself checks again that what arrived in the Trash is what was found.
    Outcomes went = trashUnlessWhitelisted(unchanged, unchangedIdentities, whitelist, trash, kept);
    for (std::size_t k = 0; k < positions.size() && k < went.size(); ++k) outcomes[positions[k]] = std::move(went[k]);
    return outcomes;
}

/// One field of each item, by position.
template <typename Item, typename Field>
std::vector<Field> fieldOf(const std::vector<Item>& items, Field Item::*field) {
    std::vector<Field> out;
    out.reserve(items.size());
    for (const Item& item : items) out.push_back(item.*field);
    return out;
}

/// What moving `items` freed (what each held when it went, by position in `sizes`), each
/// item counted once; `moved` gets the ids of the items that went, the result's `kept`
/// every other tried item with its reason.
template <typename Item>
void tally(const std::vector<Item>& items, const Outcomes& outcomes, const std::vector<std::int64_t>& sizes,
           std::set<Uuid>& moved, UninstallResult& result) {
    for (std::size_t i = 0; i < items.size() && i < outcomes.size(); ++i) {
        if (!outcomes[i]) {
            if (moved.insert(items[i].id).second) result.bytesFreed += i < sizes.size() ? sizes[i] : 0;
        } else if (*outcomes[i] != onTheNeverCleanList()) {
            result.kept.push_back({items[i].url, *outcomes[i]});
        }
    }
    result.leftoversTrashed = static_cast<int>(moved.size());
    result.moved = moved;
}

bool pathExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

namespace {

/// What a removal of the package `name` takes, as the package manager answers now: the
/// package itself first, then what depends on it; or why nothing may go (the package
/// manager cannot tell, or a protected package would go with it). `refusedForProtection`
/// tells the second.
struct RemovalSet {
    std::vector<std::string> packages;
    std::optional<BaseKit::Sentence> error;
    bool refusedForProtection = false;
};

std::string joinedNames(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
}

RemovalSet removalSetOf(const std::string& name, const AppManagerEnvironment& environment) {
    RemovalSet set;
    auto outcome = environment.simulatePackageRemoval({name});
    set.packages.push_back(name);
    if (outcome.error) {
        set.error = std::move(outcome.error);
        return set;
    }
    for (std::string& package : outcome.packages)
        if (package != name &&
            std::find(set.packages.begin(), set.packages.end(), package) == set.packages.end())
            set.packages.push_back(std::move(package));
    // A removal that would take a protected package with it (the desktop through
    // something it depends on) is refused before anything is asked of the user.
    const auto held = InstalledAppsKit::protectedPackagesAmong(
        std::vector<std::string>(set.packages.begin() + 1, set.packages.end()));
    if (!held.empty()) {
        set.error = BaseKit::Sentence{
            BaseKit::RunTimeText::marked("It would also remove the protected package(s) %1"),
            {joinedNames(held)}};
        set.refusedForProtection = true;
    }
    return set;
}

}  // namespace

RemovalPreview AppManager::previewPackageRemoval(const std::string& name, const AppManagerEnvironment& environment) {
    RemovalPreview preview;
    RemovalSet set = removalSetOf(name, environment);
    preview.error = std::move(set.error);
    // The command would do exactly what was refused: it is offered only where the
    // package manager could not be asked.
    if (!set.refusedForProtection) preview.command = Platform::PackageManager::removalCommand({name});
    if (preview.error) {
        preview.packages = {name};
        return preview;
    }
    // What goes is every package of the set, dependents included.
    preview.bytes = environment.packageBytes(set.packages);
    preview.packages = std::move(set.packages);
    return preview;
}

void AppManager::previewRemoval(const InstalledApp& app, std::function<void(RemovalPreview)> done) {
    if (app.source != AppSource::debianPackage) {
        if (done) done(RemovalPreview{});
        return;
    }
    offload(
        [environment = m_environment, name = app.packageName, url = app.bundleURL, cache = m_sizeCache,
         database = packageDatabaseFile()] {
            RemovalPreview preview = previewPackageRemoval(name, environment);
            // The leftover search finds the files of every package that goes by this.
            cache->remember(url, database, preview);
            return preview;
        },
        [this, url = app.bundleURL, done = std::move(done)](RemovalPreview preview) {
            // The row and the pane show what this answer says goes, as the
            // confirmation does: the record changes first.
            auto shared = std::make_shared<RemovalPreview>(std::move(preview));
            changeApps(
                [url, shared](std::vector<InstalledApp>& apps) {
                    const auto it = std::find_if(apps.begin(), apps.end(),
                                                 [&](const InstalledApp& a) { return a.bundleURL == url; });
                    if (it == apps.end() || it->isProtected) return false;
                    const InstalledApp before = *it;
                    applyRemovalSize(*it, shared->bytes, shared->error);
                    return !(before == *it);
                },
                [done, shared] {
                    if (done) done(std::move(*shared));
                });
        });
}

namespace {

/// What every way of removing an application is given, read on the owner thread.
struct RemovalContext {
    TrashFunction trash;
    std::string flatpak;
    double timeout = 0;
    AppManagerEnvironment environment;
    /// The packages the user confirmed, for a packaged application.
    std::vector<std::string> confirmed;
    fs::path home;
};

/// Uninstalls a Flatpak with "flatpak uninstall" of its own installation.
void removeFlatpak(const InstalledApp& app, const RemovalContext& context, AppRemoval& outcome) {
    const std::string& flatpak = context.flatpak;
    const double timeout = context.timeout;
    // The application ID is checked before it becomes an argument, and the
    // installation is named, so only this one deployment is removed.
    if (!isReverseDNSIdentifier(app.bundleID, true)) {
        outcome.reason =
            BaseKit::Sentence(BaseKit::RunTimeText::marked("Not a valid Flatpak application ID"));
        return;
    }
    const std::string installation = !app.installationName.empty() ? "--installation=" + app.installationName
                                     : app.source == AppSource::flatpakSystem ? "--system"
                                                                              : "--user";
    const auto result =
        CommandKit::CommandRunner::run(flatpak, {"uninstall", "--noninteractive", installation, app.bundleID},
                                       timeout, 1 << 20, std::nullopt);
    using BaseKit::Sentence;
    // flatpak's own words (and the launcher's) are outside text.
    const std::string said = trimmed(result.stderrText.empty() ? result.stdoutText : result.stderrText);
    if (result.launchError)
        outcome.reason =
            Sentence{BaseKit::RunTimeText::marked("flatpak could not be started: %1"), {*result.launchError}};
    else if (result.timedOut)
        outcome.reason = Sentence(BaseKit::RunTimeText::marked("flatpak uninstall did not finish in time"));
    else if (result.exitCode != 0 && said.empty())
        outcome.reason = Sentence(BaseKit::RunTimeText::marked("flatpak uninstall failed"));
    else if (result.exitCode != 0)
        outcome.reason = Sentence{BaseKit::RunTimeText::marked("flatpak uninstall failed: %1"), {said}};
    else
        outcome.removed = true;
}

/// Removes a packaged application through the package manager, with exactly the
/// packages confirmed.
void removePackage(const InstalledApp& app, const RemovalContext& context, AppRemoval& outcome) {
    const AppManagerEnvironment& environment = context.environment;
    const std::vector<std::string>& confirmed = context.confirmed;
    // The package manager removes it (and asks the administrator); the
    // Trash has no part in it and nothing of it can be put back from there.
    // What goes is asked again at the click: only the very packages the user
    // confirmed may go, and nothing at all when they changed since.
    const RemovalSet now = removalSetOf(app.packageName, environment);
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    if (now.error) {
        outcome.reason = now.error;
    } else if (confirmed.empty() || sorted(now.packages) != sorted(confirmed)) {
        outcome.reason = BaseKit::Sentence{
            BaseKit::RunTimeText::marked("What the removal takes changed since it was confirmed "
                                         "(confirmed: %1; now: %2); nothing was removed"),
            {confirmed.empty() ? std::string("-") : joinedNames(confirmed), joinedNames(now.packages)}};
    } else {
        // What goes is what every package of the set holds now, dependents included.
        outcome.appBytes = environment.packageBytes(now.packages).value_or(0);
        const auto removed = environment.removePackages(now.packages);
        if (removed.error) {
            outcome.reason = removed.error;
        } else {
            outcome.removed = true;
            // PackageKit names what it removed; the set asked for is named in any case.
            outcome.packages = now.packages;
            for (const std::string& package : removed.packages)
                if (std::find(outcome.packages.begin(), outcome.packages.end(), package) ==
                    outcome.packages.end())
                    outcome.packages.push_back(package);
        }
    }
}

/// Moves a bundle or an AppImage to the Trash (a linked listing: only its link), when
/// it did not grow beyond what was confirmed (`grown` measures it again).
void removeToTrash(const InstalledApp& app, const RemovalContext& context,
                   const std::function<std::optional<BaseKit::Sentence>()>& grown, AppRemoval& outcome) {
    const TrashFunction& trash = context.trash;
    const fs::path& home = context.home;
    int unused = 0;
    // An AppImage reached through a link is a linked application as a bundle is:
    // the link goes, the file it leads to stays installed.
    struct stat st {};
    outcome.linkOnly = ::lstat(app.bundleURL.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    // Where the link leads, read before it goes: the application there stays.
    std::error_code ec;
    const fs::path target = outcome.linkOnly ? fs::canonical(app.bundleURL, ec) : fs::path();
    const fs::path remembered = outcome.linkOnly && !ec
                                    ? AppManager::rememberedLinkTarget(
                                          app.bundleURL, target, Platform::HomeRelativePaths::resolving(home))
                                    : fs::path();
    if (!outcome.linkOnly) outcome.reason = grown();
    if (!outcome.reason) {
        Outcomes moved = trashUnchanged({app.bundleURL}, {app.listedIdentity}, {}, trash, unused);
        outcome.reason = moved.empty() ? std::optional<BaseKit::Sentence>(notMoved()) : moved.front();
    }
    outcome.removed = !outcome.reason;
    // What desktop integration made for it is among its leftovers: it goes only
    // where the confirmation showed it and the user kept it ticked.
    if (outcome.removed && outcome.linkOnly && !ec && pathExists(target)) {
        // Named as the user's home names it, as the rest of the screen does.
        outcome.keptFor = remembered;
        outcome.linkTarget = remembered;
    }
}

}  // namespace

void AppManager::uninstall(const InstalledApp& app, std::vector<LeftoverFile> leftovers,
                           std::function<void(UninstallResult)> done,
                           std::vector<std::string> confirmedPackages) {
    if (app.isProtected) {
        Platform::releaseOnWorker(std::move(leftovers));
        if (done) done(UninstallResult{});
        return;
    }
    // The chosen leftovers travel whole, shared: read, tallied and freed on workers.
    auto chosen = Platform::shareReleasedOnWorker(std::move(leftovers), false);
    const TrashFunction trash = trashOf(m_environment);
    const std::string flatpak = m_environment.flatpakExecutable;
    const double timeout = m_environment.flatpakTimeout;
    const fs::path dataHome = layout().bases().dataHome;
    auto removeApp =
        [app, chosen, trash, flatpak, timeout, environment = m_environment,
         confirmed = std::move(confirmedPackages), dataHome, readInstalled = installedSetReader(),
         whitelist = m_whitelist, home = m_homeURL, measure = m_environment.measure] {
            AppRemoval outcome;
            std::vector<fs::path> leftoverURLs;
            std::vector<std::optional<Platform::FileIdentity>> identities;
            if (auto hook = chosenReadHook.load()) hook(chosen->size());
            for (const LeftoverFile& item : *chosen) {
                leftoverURLs.push_back(item.url);
                identities.push_back(item.identity);
            }
            // The application as measured for the confirmation, measured again right before
            // its move: one that grew beyond what was confirmed stays. One whose size was
            // still being found was confirmed without a size.
            outcome.appBytes = app.sizeBytes;
            const fs::path sized = app.sizePath.empty() ? app.bundleURL : app.sizePath;
            std::optional<std::int64_t> measuredNow;
            // What the walk could not read would go along unconfirmed, whatever size was
            // confirmed (none, where it could read nothing).
            const auto unreadApp = [&]() -> std::optional<BaseKit::Sentence> {
                if (!measure) return std::nullopt;
                const auto now = measure({sized});
                if (now.empty()) return std::nullopt;
                measuredNow = now.front().bytes;
                return notReadInFull(sized, now.front());
            };
            const auto grownApp = [&]() -> std::optional<BaseKit::Sentence> {
                if (auto unread = unreadApp()) return unread;
                if (app.isSizeCalculating || app.sizeBytes <= 0 || !measure) return std::nullopt;
                outcome.appBytes = measuredNow.value_or(0);
                return DiskAnalyzerKit::grownSinceConfirmed(app.sizeBytes, outcome.appBytes);
            };
            if (!whitelist.empty() && BaseKit::isProtectedByWhitelist(
                                          app.bundleURL, BaseKit::canonicalWhitelistEntries(whitelist))) {
                outcome.appWhitelisted = true;
                outcome.keptByWhitelist = 1;
                return outcome;
            }
            const RemovalContext context{trash, flatpak, timeout, environment, confirmed, home};
            if (app.isFlatpak()) {
                // flatpak deletes the whole deployment, also what the user cannot read.
                outcome.reason = unreadApp();
                if (!outcome.reason) removeFlatpak(app, context, outcome);
            }
            else if (app.source == AppSource::debianPackage)
                removePackage(app, context, outcome);
            else
                removeToTrash(app, context, grownApp, outcome);
            // Any other installed copy (another listed record, a desktop entry, a link's
            // target) still uses them: one answer, read after the removal.
            if (outcome.removed && !outcome.keptFor) outcome.keptFor = readInstalled().otherCopyOf(app);
            // Leftovers follow only an application that is really gone: otherwise a
            // still-installed application (this one, or another copy of it) would lose
            // its settings.
            if (outcome.removed && !outcome.keptFor && !leftoverURLs.empty()) {
                outcome.leftoverSizes = fieldOf(*chosen, &LeftoverFile::sizeBytes);
                outcome.leftoverOutcomes = trashUnchanged(leftoverURLs, identities, whitelist, trash,
                                                          outcome.keptByWhitelist, &outcome.leftoverSizes);
            }
            return outcome;
        };
    struct Settled {
        AppRemoval outcome;
        /// Shared so that the callbacks that carry it copy no list of items.
        std::shared_ptr<UninstallResult> result;
    };
    offload(
        [chosen, removeApp = std::move(removeApp)]() mutable {
            Settled settled;
            settled.outcome = removeApp();
            const AppRemoval& outcome = settled.outcome;
            UninstallResult result;
            result.appTrashed = outcome.removed;
            result.removedLinkOnly = outcome.removed && outcome.linkOnly;
            result.failureReason = outcome.reason;
            result.keptByWhitelist = outcome.keptByWhitelist;
            result.packagesRemoved = outcome.packages;
            if (outcome.removed) result.leftoversKeptFor = outcome.keptFor;
            std::set<Uuid> moved;
            tally(*chosen, outcome.leftoverOutcomes, outcome.leftoverSizes, moved, result);
            result.kept.insert(result.kept.end(), outcome.integrationKept.begin(),
                               outcome.integrationKept.end());
            // Leftovers follow only an application that went: each chosen one is named
            // as staying, so the result does not leave them unmentioned.
            if (!outcome.removed && !outcome.appWhitelisted)
                for (const LeftoverFile& file : *chosen)
                    result.kept.push_back({file.url, staysWithTheApplication()});
            settled.result = std::make_shared<UninstallResult>(std::move(result));
            // The chosen items go here, not on the owner thread.
            chosen.reset();
            return settled;
        },
        [this, app, done = std::move(done)](Settled settled) {
            const AppRemoval& outcome = settled.outcome;
            auto result = settled.result;
            if (outcome.removed) {
                result->bytesFreed += outcome.linkOnly ? app.linkSizeBytes : outcome.appBytes;
                // The application the link led to stays installed without any listing,
                // in this launch and every later one.
                if (outcome.linkOnly && outcome.linkTarget) addLinkTarget(*outcome.linkTarget);
                // Done once the list without it is published.
                removeApps({app.bundleURL}, [done, result] {
                    if (done) done(std::move(*result));
                });
                return;
            }
            if (done) done(std::move(*result));
        });
}

template <typename Item>
void AppManager::trashListed(std::vector<Item> items,
                             void (AppManager::*remove)(std::set<Uuid>, std::function<void()>),
                             std::function<void(UninstallResult)> done,
                             std::function<Outcomes(const std::vector<Item>&)> heldNow) {
    struct Outcome {
        std::set<Uuid> moved;
        /// Shared so that the callbacks that carry it copy no list of items.
        std::shared_ptr<UninstallResult> result;
    };
    // The items travel whole: their paths and identities are read, the outcome tallied
    // and the items freed on the worker; the owner thread only takes the result.
    auto chosen = std::make_shared<std::vector<Item>>(std::move(items));
    offload(
        [chosen, trash = trashOf(m_environment), whitelist = m_whitelist, heldNow = std::move(heldNow)]() mutable {
            if (auto hook = chosenReadHook.load()) hook(chosen->size());
            // What the system says right before the move holds an item back (an orphan
            // whose application was installed since the scan): it is not tried.
            Outcomes outcomes = heldNow ? heldNow(*chosen) : Outcomes{};
            outcomes.resize(chosen->size());
            std::vector<fs::path> urls;
            std::vector<std::optional<Platform::FileIdentity>> identities;
            std::vector<std::int64_t> sizes;
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < chosen->size(); ++i) {
                if (outcomes[i]) continue;
                urls.push_back((*chosen)[i].url);
                identities.push_back((*chosen)[i].identity);
                sizes.push_back((*chosen)[i].sizeBytes);
                positions.push_back(i);
            }
            int kept = 0;
            Outcomes tried = trashUnchanged(urls, identities, whitelist, trash, kept, &sizes);
            std::vector<std::int64_t> allSizes(chosen->size(), 0);
            for (std::size_t k = 0; k < positions.size(); ++k) {
                if (k < tried.size()) outcomes[positions[k]] = std::move(tried[k]);
                if (k < sizes.size()) allSizes[positions[k]] = sizes[k];
            }
            sizes = std::move(allSizes);
            Outcome outcome;
            UninstallResult result;
            tally(*chosen, outcomes, sizes, outcome.moved, result);
            result.keptByWhitelist = kept;
            outcome.result = std::make_shared<UninstallResult>(std::move(result));
            chosen.reset();
            return outcome;
        },
        [this, remove, done = std::move(done)](Outcome outcome) mutable {
            // Done once the list without what moved is published.
            (this->*remove)(std::move(outcome.moved), [done, result = outcome.result] {
                if (done) done(std::move(*result));
            });
        });
}

void AppManager::trashLeftovers(std::vector<LeftoverFile> items, std::function<void(UninstallResult)> done) {
    trashListed(std::move(items), &AppManager::removeLeftovers, std::move(done));
}

void AppManager::trashOrphans(std::vector<OrphanLeftover> items, std::function<void(UninstallResult)> done) {
    trashListed<OrphanLeftover>(std::move(items), &AppManager::removeOrphans, std::move(done),
                                orphansInstalledSinceReader());
}

void AppManager::removeApps(const std::set<fs::path>& bundleURLs, std::function<void()> then) {
    changeApps(
        [bundleURLs](std::vector<InstalledApp>& apps) {
            return std::erase_if(apps, [&](const InstalledApp& app) {
                       return bundleURLs.count(app.bundleURL) > 0;
                   }) > 0;
        },
        [this, then = std::move(then)] {
            m_leftoversOwner.reset();
            m_leftoversHeldBy.reset();
            if (!m_leftovers->empty()) {
                // The list goes on a worker, by its own deleter.
                m_leftovers = Platform::shareReleasedOnWorker(std::vector<LeftoverFile>{}, false);
                notify(Property::leftovers);
            }
            if (then) then();
        });
}

void AppManager::removeLeftovers(std::set<Uuid> ids, std::function<void()> then) {
    // One application may leave thousands: changed on a copy, like the other lists.
    changeLeftovers(
        [ids = std::move(ids)](std::vector<LeftoverFile>& files) {
            return std::erase_if(files, [&](const LeftoverFile& item) { return ids.count(item.id) > 0; }) > 0;
        },
        std::move(then));
}

void AppManager::removeOrphans(std::set<Uuid> ids, std::function<void()> then) {
    changeOrphans(
        [ids = std::move(ids)](std::vector<OrphanLeftover>& orphans) {
            return std::erase_if(orphans,
                                 [&](const OrphanLeftover& item) { return ids.count(item.id) > 0; }) > 0;
        },
        std::move(then));
}

}  // namespace AppManagerKit
