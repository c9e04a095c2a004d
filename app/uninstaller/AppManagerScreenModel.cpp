#include "AppManagerScreenModel.hpp"

#include "AppIconProvider.hpp"
#include "AppManagerRows.hpp"
#include "FileManagerName.hpp"
#include "OutsideText.hpp"
#include "ProStorageStore.hpp"
#include "UninstallerText.hpp"

#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <DiskAnalyzerKit/FastDiskUsage.hpp>
#include <Platform/FsChangeWatcher.hpp>

#include <QQmlEngine>

#include <algorithm>

namespace fs = std::filesystem;
using AppManagerKit::AppManager;
using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverFile;
using AppManagerKit::LeftoverKind;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

AppManagerScreenModel::AppManagerScreenModel(QObject* parent)
    : AppManagerScreenModel(ProStorageStore::shared(), *ProStorageStore::shared().appManager(), parent) {}

AppManagerScreenModel::AppManagerScreenModel(ProStorageStore& store, AppManager& manager, QObject* parent)
    : QObject(parent),
      m_store(&store),
      m_manager(&manager),
      m_apps(new RowListModel({"appKey", "bundleID", "bundleIDText", "name", "versionText", "kindText", "archLabel", "archColor",
                               "archFill", "isProtected", "sizeText", "sizeKnown", "iconSource"},
                              "appKey", this)),
      m_leftovers(new RowListModel({"rowKey", "kind", "title", "icon", "color", "countText", "sizeText",
                                    "checked", "path", "last", "reasonText"},
                                   "rowKey", this)) {
    // The leftover search of removed apps is the orphan screen's; it changes nothing here.
    connect(&store, &ProStorageStore::appManagerChanged, this, [this](int property) {
        using Property = AppManagerKit::AppManager::Property;
        const auto p = static_cast<Property>(property);
        if (p != Property::orphanLeftovers && p != Property::isScanningOrphans &&
            p != Property::lastOrphanScanDate) {
            if (p == Property::apps) refreshAppRows();
            refresh();
        }
    });
    connect(&store, &ProStorageStore::appsDirtyChanged, this, &AppManagerScreenModel::refresh);
    m_storeGate = GuiGate::make(&store);
    m_leftoverShown = std::make_shared<const LeftoverShown>();
    watchPackageDatabase();
    findFileManager();
    refreshAppRows();
    refresh();
}

void AppManagerScreenModel::findFileManager() {
    BaseKit::WorkerPool::shared().post([gate = m_gate] {
        gate->post([name = FileManagerName::read()](AppManagerScreenModel& self) {
            self.m_fileManagerName = name;
            self.refreshView();
        });
    });
}

void AppManagerScreenModel::watchPackageDatabase() {
    const fs::path database = m_manager ? m_manager->packageDatabaseFile() : fs::path();
    if (database.empty()) return;
    Platform::FsChangeWatcher::Options options;
    options.latency = std::chrono::milliseconds(300);
    // dpkg rewrites its status file by a rename in its own folder; the package file
    // lists below it change with every package and tell nothing more.
    options.excluded = {database.parent_path() / "info", database.parent_path() / "updates"};
    m_packageWatch = std::make_unique<Platform::FsChangeWatcher>(
        [gate = m_gate, database, folder = database.parent_path()](Platform::FsChangeWatcher::Batch batch) {
            // A batch naming the folder itself means changes were lost: any may be it.
            const bool changed = std::any_of(batch.begin(), batch.end(), [&](const std::string& path) {
                return fs::path(path) == database || fs::path(path) == folder;
            });
            if (changed)
                gate->post([](AppManagerScreenModel& self) {
                    if (self.m_manager) self.m_manager->packageDatabaseChanged();
                    self.previewSelected();
                });
        },
        options);
    m_packageWatch->start({database.parent_path()});
}

AppManagerScreenModel::~AppManagerScreenModel() { m_gate->close(); }

void AppManagerScreenModel::componentComplete() {
    if (QQmlEngine* engine = qmlEngine(this)) AppIconProvider::install(*engine);
}

void AppManagerScreenModel::setSearchQuery(const QString& query) {
    if (query == m_searchQuery) return;
    m_searchQuery = query;
    refreshAppRows();
    refresh();
}

void AppManagerScreenModel::setFilterCategory(int category) {
    if (category < 0 || category > 2 || category == filterCategory()) return;
    m_filter = static_cast<AppListLogic::AppFilterCategory>(category);
    refreshAppRows();
    refresh();
}

void AppManagerScreenModel::setSortOption(int option) {
    if (option < 0 || option > 2 || option == sortOption()) return;
    m_sort = static_cast<AppListLogic::AppSortOption>(option);
    refreshAppRows();
    refresh();
}

QString AppManagerScreenModel::appKey(const InstalledApp& app) { return OutsideText::key(app.bundleURL); }

const InstalledApp* AppManagerScreenModel::appWithKey(const QString& key) const {
    if (key.isEmpty() || !m_manager) return nullptr;
    // A key holds its path's bytes: the manager's index finds the record without a scan.
    return m_manager->appAt(OutsideText::path(key));
}

const InstalledApp* AppManagerScreenModel::selectedApp() const { return appWithKey(m_selectedAppKey); }

AppManagerKit::SharedLeftoverList AppManagerScreenModel::currentLeftovers() const {
    const InstalledApp* app = selectedApp();
    if (!app || !m_manager || m_manager->leftoversOwner() != app->bundleURL) return nullptr;
    return m_manager->leftoverList();
}

void AppManagerScreenModel::setSelectedAppKey(const QString& key) {
    if (key == m_selectedAppKey) return;
    m_selectedAppKey = key;
    const InstalledApp* app = selectedApp();
    if (!app) {
        refresh();
        return;
    }
    m_includeAppBundle = !app->isProtected;
    m_ticks.clear();
    m_tickFigures = {};
    m_ticksDuringBulk.clear();
    ++m_selectionVersion;
    // A bulk tick still on its way was the other app's.
    m_bulkShown = ++m_bulkWanted;
    previewSelected();
    searchSelectedLeftovers();
    refresh();
}

void AppManagerScreenModel::searchAgainForPackages() {
    // The packages that go with it leave files too: the leftovers are searched again when
    // those shown were searched for another set, once for each answer.
    const InstalledApp* app = selectedApp();
    if (!app || !m_manager || !previewCurrent(*app) || m_preview->error || m_researchedFor == m_previewRequest ||
        m_manager->leftoversOwner() != app->bundleURL)
        return;
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    if (sorted(m_manager->leftoverPackages()) == sorted(m_preview->packages)) return;
    m_researchedFor = m_previewRequest;
    searchSelectedLeftovers();
}

void AppManagerScreenModel::searchSelectedLeftovers() {
    const InstalledApp* app = selectedApp();
    if (!app || !m_manager) return;
    const std::uint64_t request = ++m_leftoverRequest;
    m_manager->findLeftovers(*app, [this, gate = m_gate, request] {
        // Only the latest selection may tick what was found. A name that is the app's
        // identifier itself starts ticked; a longer one only begins with it, and one an
        // AppImage may go by may be that AppImage's: guesses the user confirms by ticking.
        if (!gate->isOpen() || request != m_leftoverRequest) return;
        refreshLeftoverRows(true);
        refreshView();
        searchAgainForPackages();
    });
}

void AppManagerScreenModel::previewSelected() {
    m_preview.reset();
    m_previewKey.clear();
    const std::uint64_t request = ++m_previewRequest;
    const InstalledApp* app = selectedApp();
    if (app && m_manager && app->source == AppManagerKit::AppSource::debianPackage && !app->isProtected)
        m_manager->previewRemoval(*app, [gate = m_gate, request, key = appKey(*app)](AppManagerKit::RemovalPreview preview) {
            gate->post([request, key, preview = std::move(preview)](AppManagerScreenModel& self) mutable {
                // Only the answer asked for last stands: an earlier one may name a set
                // the package database no longer gives.
                if (request != self.m_previewRequest || key != self.m_selectedAppKey) return;
                self.m_preview = std::move(preview);
                self.m_previewKey = key;
                self.searchAgainForPackages();
                self.refresh();
            });
        });
    refreshView();
}

bool AppManagerScreenModel::previewCurrent(const InstalledApp& app) const {
    return m_preview && m_previewKey == appKey(app);
}

void AppManagerScreenModel::openConfirmation() {
    const InstalledApp* app = selectedApp();
    if (app && app->source == AppManagerKit::AppSource::debianPackage) previewSelected();
    m_confirmOpen = true;
    measureConfirmation();
}

void AppManagerScreenModel::closeConfirmation() {
    m_confirmOpen = false;
    ++m_confirmRequest;
}

bool AppManagerScreenModel::confirmationCurrent() const {
    return m_confirmed && m_confirmed->selection == m_selectionVersion && m_confirmed->appKey == m_selectedAppKey &&
           m_confirmed->includeApp == m_includeAppBundle;
}

void AppManagerScreenModel::measureConfirmation() {
    const std::uint64_t request = ++m_confirmRequest;
    m_confirmed.reset();
    m_confirmMeasuring = true;
    const InstalledApp* app = selectedApp();
    std::optional<fs::path> appPath;
    // A bundle, an AppImage or a Flatpak's deployment is measured as it is now; a
    // package's removal is what its preview, asked again at the opening, says; a link
    // frees the link alone.
    if (app && m_includeAppBundle && !app->isProtected && !app->isSymlink &&
        app->source != AppManagerKit::AppSource::debianPackage)
        appPath = app->sizePath.empty() ? app->bundleURL : app->sizePath;
    auto confirmed = std::make_shared<Confirmed>();
    confirmed->appKey = m_selectedAppKey;
    confirmed->selection = m_selectionVersion;
    confirmed->includeApp = m_includeAppBundle;
    // The removal keeps the leftovers where another copy of the application is installed;
    // the confirmation asks the same of the system as it is when it opens.
    std::function<AppManagerKit::InstalledSet()> readInstalled;
    std::optional<InstalledApp> removed;
    if (app && m_includeAppBundle && m_manager) {
        readInstalled = m_manager->installedSetReader();
        removed = *app;
    }
    refreshView();
    BaseKit::WorkerPool::shared().post([gate = m_gate, shown = m_leftoverShown, ticks = m_ticks.snapshot(), request,
                                        appPath, confirmed, readInstalled = std::move(readInstalled),
                                        removed = std::move(removed)]() mutable {
        std::vector<fs::path> urls;
        std::vector<Uuid> ids;
        const std::optional<fs::path> otherCopy =
            readInstalled && removed ? readInstalled().otherCopyOf(*removed) : std::nullopt;
        if (shown->files)
            for (const LeftoverFile& file : *shown->files)
                if (ticks.contains(file.id) && !file.refusal) {
                    if (otherCopy) {
                        confirmed->unread.emplace(
                            file.id, AppManagerKit::KeptItem{file.url, AppManagerKit::keptForAnotherCopy(*otherCopy)});
                        continue;
                    }
                    urls.push_back(file.url);
                    ids.push_back(file.id);
                }
        const auto usages = DiskAnalyzerKit::FastDiskUsage::measureAll(urls);
        for (std::size_t i = 0; i < ids.size() && i < usages.size(); ++i) {
            // What became unreadable since the search is not confirmed at the part read:
            // it is named, held back, and left out of the move.
            if (auto unread = AppManagerKit::notReadInFull(urls[i], usages[i])) {
                confirmed->unread.emplace(ids[i], AppManagerKit::KeptItem{urls[i], std::move(*unread)});
                continue;
            }
            confirmed->sizes.emplace(ids[i], usages[i].bytes);
            confirmed->leftoverBytes += usages[i].bytes;
        }
        if (appPath) {
            const auto usage = DiskAnalyzerKit::FastDiskUsage::measure(*appPath, true);
            confirmed->appBytes = usage.bytes;
            confirmed->appUnread = AppManagerKit::notReadInFull(*appPath, usage);
        }
        gate->post([request, confirmed = std::shared_ptr<const Confirmed>(std::move(confirmed))](
                       AppManagerScreenModel& self) {
            if (request != self.m_confirmRequest) return;
            self.m_confirmMeasuring = false;
            self.m_confirmed = confirmed;
            // The row and the pane show the application as just measured too: a folder
            // inside it that became unreadable holds its removal back there as well.
            const InstalledApp* app = self.selectedApp();
            if (self.m_manager && app && confirmed->appBytes && appKey(*app) == confirmed->appKey &&
                (app->sizeBytes != *confirmed->appBytes || app->sizeIncompleteReason != confirmed->appUnread))
                self.m_manager->updateAppSize(app->bundleURL, *confirmed->appBytes, confirmed->appUnread);
            // Made for a selection that changed meanwhile: refreshView measures anew.
            self.refreshView();
        });
    });
}

qint64 AppManagerScreenModel::confirmedTicks() const {
    const qint64 ticked = m_tickFigures.count;
    return confirmationCurrent() ? ticked - static_cast<qint64>(m_confirmed->unread.size()) : ticked;
}

std::int64_t AppManagerScreenModel::selectedBytes() const {
    const InstalledApp* app = selectedApp();
    if (!app) return 0;
    // Removing a linked listing frees the link, not the application it points to. A
    // package's record holds what its whole removal frees, as its last preview found.
    std::int64_t total = m_includeAppBundle ? (app->isSymlink ? app->linkSizeBytes : app->sizeBytes) : 0;
    // The open confirmation names what it measured when it opened.
    if (confirmationCurrent()) {
        if (m_includeAppBundle && m_confirmed->appBytes) total = *m_confirmed->appBytes;
        return total + m_confirmed->leftoverBytes;
    }
    return total + m_tickFigures.bytes;
}

void AppManagerScreenModel::refresh() {
    // The rows follow the list the manager shows for the selected app; ticks of files
    // no longer listed go with the next rows.
    refreshLeftoverRows();
    refreshView();
}

void AppManagerScreenModel::refreshView() {
    // The open confirmation follows a selection that changed under it.
    if (m_confirmOpen && !m_confirmMeasuring && !confirmationCurrent()) return measureConfirmation();
    QVariantMap next = buildView();
    // The choices notify with the view: a filter, sort, query or selection that leaves the
    // view as it was (nothing listed yet, nothing in that filter) must still show as chosen.
    auto choices = std::tuple(m_searchQuery, m_filter, m_sort, m_selectedAppKey);
    if (next != m_view || choices != m_shownChoices) {
        m_view = std::move(next);
        m_shownChoices = std::move(choices);
        emit screenChanged();
    }
}

void AppManagerScreenModel::appear() {
    if (m_store) m_store->scanAppsIfNeeded(false);
}

void AppManagerScreenModel::refreshApps() {
    setSelectedAppKey(QString());
    if (!m_store || !m_manager || m_manager->isScanning()) return;
    m_store->rescanApps(true);
}

void AppManagerScreenModel::requestUninstall(const QString& key) { setSelectedAppKey(key); }

}  // namespace ZelkorPro
