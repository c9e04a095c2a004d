#include "AppManagerScreenModel.hpp"

#include "AppIconProvider.hpp"
#include "AppManagerRows.hpp"
#include "OutsideText.hpp"
#include "ProStorageStore.hpp"
#include "UninstallerText.hpp"

#include <AppManagerKit/AppManager.hpp>

#include <QQmlEngine>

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
      m_apps(new RowListModel({"appKey", "bundleID", "name", "versionText", "kindText", "archLabel", "archColor",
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
    refreshAppRows();
    refresh();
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
    const std::uint64_t request = ++m_leftoverRequest;
    auto gate = m_gate;
    m_preview.reset();
    m_previewKey.clear();
    if (app->source == AppManagerKit::AppSource::debianPackage && !app->isProtected)
        m_manager->previewRemoval(*app, [this, gate, request, key = appKey(*app)](AppManagerKit::RemovalPreview preview) {
            if (!gate->isOpen() || request != m_leftoverRequest) return;
            m_preview = std::move(preview);
            m_previewKey = key;
            refresh();
        });
    m_manager->findLeftovers(*app, [this, gate, request] {
        // Only the latest selection may tick what was found. A name that is the app's
        // identifier itself starts ticked; a longer one only begins with it, and one an
        // AppImage may go by may be that AppImage's: guesses the user confirms by ticking.
        if (!gate->isOpen() || request != m_leftoverRequest) return;
        refreshLeftoverRows(true);
        refreshView();
    });
    refresh();
}

std::int64_t AppManagerScreenModel::selectedBytes() const {
    const InstalledApp* app = selectedApp();
    if (!app) return 0;
    // Removing a linked listing frees the link, not the application it points to.
    std::int64_t total = m_includeAppBundle ? (app->isSymlink ? app->linkSizeBytes : app->sizeBytes) : 0;
    // A package goes with its dependents: what dpkg lists for all of them is what is freed.
    if (m_includeAppBundle && app->source == AppManagerKit::AppSource::debianPackage && m_preview &&
        m_previewKey == appKey(*app) && !m_preview->error && m_preview->bytes)
        total = *m_preview->bytes;
    return total + m_tickFigures.bytes;
}

void AppManagerScreenModel::refresh() {
    // The rows follow the list the manager shows for the selected app; ticks of files
    // no longer listed go with the next rows.
    refreshLeftoverRows();
    refreshView();
}

void AppManagerScreenModel::refreshView() {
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
