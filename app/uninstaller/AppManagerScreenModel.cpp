#include "AppManagerScreenModel.hpp"

#include "AppIconProvider.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"
#include "UninstallerText.hpp"

#include <AppManagerKit/AppManager.hpp>
#include <Platform/IconTheme.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <Platform/WorkerPool.hpp>

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace fs = std::filesystem;
using AppManagerKit::AppManager;
using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverFile;
using AppManagerKit::LeftoverKind;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

namespace {

// `color` at `opacity`, as "#AARRGGBB" for QML.
QString tinted(const QString& color, double opacity) {
    QColor c(color);
    c.setAlphaF(static_cast<float>(opacity));
    return c.name(QColor::HexArgb);
}

// Only icons that can be drawn: the row shows the generic symbol otherwise. The
// toolkit's icon loader is not thread-safe, so names are found in the icon themes with
// our own reading of their index, on the workers that build the rows; the rows get the
// file's URL, which the image loads on its own thread.
// The source found for each icon name so far (empty: nothing draws it). GUI thread;
// the row builds read a copy.
QHash<QString, QString>& knownIcons() {
    static QHash<QString, QString> known;
    return known;
}

// The source of the icon `name`, from its file in the themes. Any thread.
QString resolvedIconSource(const Platform::IconTheme& theme, const QString& name) {
    // The rows draw icons of 30 to 54 points at twice their size.
    return AppIconProvider::fileSourceFor(theme, name, 64);
}

// The icon of one app from what the list found. GUI thread.
QString iconSource(const InstalledApp& app) { return knownIcons().value(fromStd(app.icon)); }

// The row's icon: from what is known of its name, else found now (on the worker), and
// kept in `found` for the GUI thread's cache.
QString iconSource(const InstalledApp& app, const QHash<QString, QString>& known, const Platform::IconTheme& theme,
                   QHash<QString, QString>& found) {
    if (app.icon.empty()) return {};
    const QString name = fromStd(app.icon);
    if (const auto it = known.constFind(name); it != known.constEnd()) return *it;
    auto it = found.find(name);
    if (it == found.end()) it = found.insert(name, resolvedIconSource(theme, name));
    return *it;
}

// How the application is installed, which decides how it goes: shown on its row and card.
QString kindText(const InstalledApp& app) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("AppManagerScreenModel", text); };
    switch (app.source) {
        case AppManagerKit::AppSource::flatpakUser:
        case AppManagerKit::AppSource::flatpakSystem: return tr("Flatpak 应用");
        case AppManagerKit::AppSource::appImage: return tr("AppImage");
        case AppManagerKit::AppSource::debianPackage: return tr("软件包 %1").arg(fromStd(app.packageName));
        case AppManagerKit::AppSource::bundle: break;
    }
    return tr(".app 软件包");
}

// What one uninstall did, in the words of the result sheet.
QString uninstallResultText(const InstalledApp& app, bool appChosen, const AppManagerKit::UninstallResult& result) {
    const QString name = OutsideText::shown(app.name);
    const QString freed = bytesText(result.bytesFreed);
    const auto tr = [](const char* text, const char* comment = nullptr, int n = -1) {
        return QCoreApplication::translate("AppManagerScreenModel", text, comment, n);
    };
    QString text;
    if (result.appTrashed && app.source == AppManagerKit::AppSource::debianPackage) {
        // The package manager removed it: there is nothing in the Trash to put back.
        QStringList packages;
        for (const std::string& package : result.packagesRemoved) packages << OutsideText::shown(package);
        text = tr("已通过软件包管理器卸载 %1（无法从废纸篓撤销），移除的软件包：%2；并将 %3 "
                  "项残留文件移至废纸篓，共释放 %4。")
                   .arg(name, packages.join(QStringLiteral("、")))
                   .arg(static_cast<qint64>(result.leftoversTrashed))
                   .arg(freed);
    } else if (result.appTrashed && app.isFlatpak()) {
        // The Flatpak was uninstalled, not moved: there is nothing to restore.
        text = result.leftoversKeptFor
                   ? tr("已通过 flatpak uninstall 卸载 %1（无法撤销），共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。")
                         .arg(name, freed, OutsideText::shown(*result.leftoversKeptFor))
                   : tr("已通过 flatpak uninstall 卸载 %1（无法撤销），并将 %n 项残留文件移至废纸篓，共释放 %2。", nullptr,
                        static_cast<int>(result.leftoversTrashed))
                         .arg(name)
                         .arg(freed);
    } else if (result.appTrashed && result.removedLinkOnly) {
        text = tr("已将链接 %1 移至废纸篓，共释放 %2。它指向的应用程序仍在原处，其残留文件已保留。")
                   .arg(OutsideText::shown(app.bundleURL), freed);
    } else if (result.appTrashed && result.leftoversKeptFor) {
        text = tr("已将 %1 移至废纸篓，共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。")
                   .arg(name, freed, OutsideText::shown(*result.leftoversKeptFor));
    } else if (result.appTrashed) {
        text = tr("已将 %1 及其 %n 项残留文件移至废纸篓，共释放 %2。", nullptr, static_cast<int>(result.leftoversTrashed))
                   .arg(name)
                   .arg(freed);
    } else if (result.leftoversTrashed >= 1) {
        text = tr("已将 %n 项残留文件移至废纸篓，共释放 %1。", nullptr, static_cast<int>(result.leftoversTrashed)).arg(freed);
    } else if (appChosen && result.keptByWhitelist >= 1 && !result.failureReason) {
        return tr("%1 位于永不清理名单中，未卸载，其残留文件也保留未动。").arg(name);
    } else if (!appChosen && result.keptByWhitelist >= 1) {
        // Nothing moved because everything chosen is protected: the line below says so.
    } else {
        // A known reason is the answer; the guess stands only where nothing tells.
        text = result.failureReason
                   ? tr("未能卸载 %1：%2").arg(name, RunTimeText::shown(*result.failureReason))
                   : tr("未能卸载 %1（可能没有权限或正在使用中）。").arg(name);
    }
    const QString stayed = UninstallerText::keptItemsText(result.kept);
    if (!stayed.isEmpty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += stayed;
    }
    if (result.keptByWhitelist >= 1) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += tr("%n 项位于永不清理名单中，已保留未动。", nullptr, static_cast<int>(result.keptByWhitelist));
    }
    return text;
}

}  // namespace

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

// What a build of the app rows reads, shared or copied so that a worker may read it.
struct AppManagerScreenModel::AppRowsInput {
    AppManagerKit::SharedAppList apps;
    AppListLogic::AppFilterCategory filter = AppListLogic::AppFilterCategory::all;
    QString query;
    AppListLogic::AppSortOption sort = AppListLogic::AppSortOption::sizeDescending;
    QHash<QString, QString> icons;
    std::shared_ptr<const Platform::IconTheme> theme;
    /// The rows shown, which the new ones are compared with.
    RowListModel::SharedRows shown;
    QByteArrayList roles;
    QByteArray keyRole;
};

struct AppManagerScreenModel::BuiltAppRows {
    RowListModel::Prepared rows;
    ListFigures figures;
    /// The sources of icon names found for this build, for the GUI thread's cache.
    QHash<QString, QString> foundIcons;
};

AppManagerScreenModel::BuiltAppRows AppManagerScreenModel::buildAppRows(const AppRowsInput& input) {
    BuiltAppRows out;
    if (!input.apps) return out;
    const auto& apps = input.apps->apps;
    const auto filtered = AppListLogic::filteredApps(apps, input.filter, input.query, input.sort);
    out.figures.shown = static_cast<qint64>(filtered.size());
    for (const InstalledApp* app : filtered) out.figures.shownBytes += app->sizeBytes;
    out.figures.all = static_cast<qint64>(apps.size());
    out.figures.sizing =
        std::any_of(apps.begin(), apps.end(), [](const InstalledApp& a) { return a.isSizeCalculating; });
    out.figures.unprotected =
        std::count_if(apps.begin(), apps.end(), [](const InstalledApp& a) { return !a.isProtected; });
    QList<QVariantMap> rows;
    rows.reserve(static_cast<qsizetype>(filtered.size()));
    for (const InstalledApp* app : filtered) {
        const auto badge = AppListLogic::architectureBadge(app->architecture);
        rows.append(
            {{QStringLiteral("appKey"), appKey(*app)},
             {QStringLiteral("bundleID"), fromStd(app->bundleID)},
             {QStringLiteral("name"), OutsideText::shown(app->name)},
             {QStringLiteral("versionText"), QStringLiteral("v") + fromStd(app->version)},
             {QStringLiteral("kindText"), kindText(*app)},
             {QStringLiteral("archLabel"), badge.label},
             {QStringLiteral("archColor"), badge.color},
             {QStringLiteral("archFill"), tinted(badge.color, 0.12)},
             {QStringLiteral("isProtected"), app->isProtected},
             {QStringLiteral("sizeText"), UninstallerText::appSizeText(*app)},
             {QStringLiteral("sizeKnown"), app->sizeBytes >= 1},
             {QStringLiteral("iconSource"), iconSource(*app, input.icons, *input.theme, out.foundIcons)},
             {QStringLiteral("iconName"), fromStd(app->icon)}});
    }
    // What changes from the rows shown is found here too: the GUI thread only replays it.
    out.rows = RowListModel::prepare(std::move(rows), input.shown, input.roles, input.keyRole);
    return out;
}

void AppManagerScreenModel::refreshAppRows() {
    AppRowsInput input;
    if (m_manager) input.apps = m_manager->appList();
    input.filter = m_filter;
    input.query = m_searchQuery;
    input.sort = m_sort;
    input.icons = knownIcons();
    input.theme = AppIconProvider::themeIndex();
    input.shown = m_apps->shownRows();
    input.roles = m_apps->roles();
    input.keyRole = m_apps->keyRole();
    const std::uint64_t build = ++m_appRowsWanted;
    Platform::WorkerPool::shared().post([gate = m_gate, input = std::move(input), build] {
        BuiltAppRows built = buildAppRows(input);
        gate->post([built = std::move(built), build](AppManagerScreenModel& self) mutable {
            // Only the build asked for last is shown; a stale one is freed on a worker.
            if (build != self.m_appRowsWanted) return Platform::releaseOnWorker(std::move(built));
            self.m_appRowsShown = build;
            self.installAppRows(std::move(built));
            self.refresh();
        });
    });
}

void AppManagerScreenModel::installAppRows(BuiltAppRows built) {
    knownIcons().insert(built.foundIcons);
    m_figures = built.figures;
    m_apps->setPrepared(std::move(built.rows));
}

// The leftovers the rows show, in row order, with what the detail pane counts of them.
struct AppManagerScreenModel::LeftoverShown {
    AppManagerKit::SharedLeftoverList files;
    struct Row {
        int group = -1;
        /// The file's place in `files`; -1 on a group's row.
        int file = -1;
    };
    std::vector<Row> rows;
    struct Group {
        int row = 0;
        qint64 size = 0;
        /// Its key's kind ("kind:" groups); a group tick ticks only these.
        bool tickable = false;
    };
    std::vector<Group> groups;
    std::map<Uuid, int> rowOf;
    /// What cannot go counts in no total: its size may hold a mounted volume's files.
    std::int64_t leftoverBytes = 0;
    qint64 items = 0, inUse = 0, choosable = 0;
};

struct AppManagerScreenModel::BuiltLeftovers {
    std::shared_ptr<const LeftoverShown> shown;
    RowListModel::Prepared rows;
    std::set<Uuid> ticks;
    TickFigures figures;
};

AppManagerScreenModel::TickFigures AppManagerScreenModel::countTicks(const LeftoverShown& shown,
                                                                     const std::set<Uuid>& ids) {
    TickFigures out;
    out.groups.assign(shown.groups.size(), 0);
    if (!shown.files) return out;
    for (const LeftoverShown::Row& row : shown.rows) {
        if (row.file < 0) continue;
        const LeftoverFile& file = (*shown.files)[static_cast<std::size_t>(row.file)];
        if (!ids.count(file.id)) continue;
        ++out.count;
        out.bytes += file.sizeBytes;
        if (!file.possiblyInUse && !file.refusal) ++out.choosable;
        ++out.groups[static_cast<std::size_t>(row.group)];
    }
    return out;
}

AppManagerScreenModel::BuiltLeftovers AppManagerScreenModel::buildLeftovers(
    AppManagerKit::SharedLeftoverList files, const TickSet::Snapshot& ticks, bool initial,
    RowListModel::SharedRows shownRows, const QByteArrayList& roles, const QByteArray& keyRole) {
    BuiltLeftovers out;
    LeftoverShown shown;
    shown.files = files;
    const std::vector<LeftoverFile> none;
    const std::vector<LeftoverFile>& list = files ? *files : none;
    // Only the leftovers listed can be ticked; a first showing ticks those named exactly
    // after the app (a longer name is a guess, and one an AppImage may go by may be its).
    for (const LeftoverFile& file : list) {
        const bool ticked = initial ? file.isExactMatch && !file.possiblyInUse && !file.refusal
                                    : !file.refusal && ticks.contains(file.id);
        if (ticked) out.ticks.insert(file.id);
        if (!file.refusal) {
            shown.leftoverBytes += file.sizeBytes;
            ++shown.items;
            if (file.possiblyInUse)
                ++shown.inUse;
            else
                ++shown.choosable;
        }
    }
    QList<QVariantMap> rows;
    const auto addGroup = [&](const std::vector<int>& group, const QString& key, const QString& title,
                              const QString& icon, const QString& color, bool tickable) {
        if (group.empty()) return;
        std::int64_t total = 0;
        bool all = true;
        for (const int i : group) {
            total += list[static_cast<std::size_t>(i)].sizeBytes;
            all = all && out.ticks.count(list[static_cast<std::size_t>(i)].id) > 0;
        }
        const int g = static_cast<int>(shown.groups.size());
        shown.groups.push_back({static_cast<int>(rows.size()), static_cast<qint64>(group.size()), tickable});
        shown.rows.push_back({g, -1});
        rows.append({{QStringLiteral("rowKey"), key},
                     {QStringLiteral("kind"), QStringLiteral("group")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("icon"), icon},
                     {QStringLiteral("color"), color},
                     {QStringLiteral("countText"), tr("(%n 项)", nullptr, static_cast<int>(group.size()))},
                     {QStringLiteral("sizeText"), bytesText(total)},
                     {QStringLiteral("checked"), all},
                     {QStringLiteral("path"), QString()},
                     {QStringLiteral("last"), false},
                     {QStringLiteral("reasonText"), QString()}});
        for (std::size_t k = 0; k < group.size(); ++k) {
            const LeftoverFile* file = &list[static_cast<std::size_t>(group[k])];
            shown.rowOf.emplace(file->id, static_cast<int>(shown.rows.size()));
            shown.rows.push_back({g, group[k]});
            rows.append(
                {{QStringLiteral("rowKey"), QStringLiteral("file:") + OutsideText::key(file->url)},
                 {QStringLiteral("kind"), QStringLiteral("file")},
                 {QStringLiteral("title"), OutsideText::shown(file->url.filename())},
                 {QStringLiteral("icon"), QString()},
                 {QStringLiteral("color"), QString()},
                 {QStringLiteral("countText"), QString()},
                 {QStringLiteral("sizeText"), fromStd(file->formattedSize())},
                 {QStringLiteral("checked"), out.ticks.count(file->id) > 0},
                 {QStringLiteral("path"), OutsideText::shown(file->url)},
                 {QStringLiteral("last"), k + 1 == group.size()},
                 {QStringLiteral("reasonText"),
                  file->refusal          ? RunTimeText::shown(*file->refusal)
                  : file->heldBy.empty() ? QString()
                                         : tr("同名于本机的另一个应用「%1」，也是它的文件，不会随本应用移除")
                                               .arg(OutsideText::shown(file->heldBy))}});
        }
    };
    for (LeftoverKind kind : AppManagerKit::allLeftoverKinds()) {
        std::vector<int> group;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].kind == kind && !list[i].possiblyInUse && !list[i].refusal)
                group.push_back(static_cast<int>(i));
        addGroup(group, QStringLiteral("kind:") + fromStd(AppManagerKit::rawValue(kind)),
                 AppListLogic::kindTitle(kind), fromStd(AppManagerKit::iconName(kind)),
                 AppListLogic::kindColor(kind), true);
    }
    // Files an AppImage may be using come last, apart; only the user ticks them, one by one.
    std::vector<int> inUse;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].possiblyInUse && !list[i].refusal) inUse.push_back(static_cast<int>(i));
    addGroup(inUse, QStringLiteral("inUse:"), tr("可能仍在使用（AppImage）"),
             QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("#FF9500"), false);
    // What the Trash would refuse is shown with its reason and can never be ticked.
    std::vector<int> refused;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].refusal) refused.push_back(static_cast<int>(i));
    addGroup(refused, QStringLiteral("refused:"), tr("无法移至废纸篓"), QStringLiteral("xmark.octagon.fill"),
             QStringLiteral("#FF3B30"), false);
    out.figures = countTicks(shown, out.ticks);
    // What changes from the rows shown is found here too: the GUI thread only replays it.
    out.rows = RowListModel::prepare(std::move(rows), std::move(shownRows), roles, keyRole);
    out.shown = Platform::shareReleasedOnWorker(std::move(shown), false);
    return out;
}

void AppManagerScreenModel::refreshLeftoverRows(bool initial, bool force) {
    AppManagerKit::SharedLeftoverList files = currentLeftovers();
    if (!initial && !force && files == m_leftoverSource) return;
    m_leftoverSource = files;
    const std::uint64_t build = ++m_leftoverRowsWanted;
    if (!files || files->empty()) {
        // Nothing to list: emptied at once, in O(1).
        m_leftoverRowsShown = build;
        m_leftovers->clear();
        m_leftoverShown = std::make_shared<const LeftoverShown>();
        m_ticks.clear();
        m_tickFigures = {};
        ++m_selectionVersion;
        finishWhenShown();
        return;
    }
    Platform::WorkerPool::shared().post([gate = m_gate, files, ticks = m_ticks.snapshot(), initial,
                                         shownRows = m_leftovers->shownRows(), roles = m_leftovers->roles(),
                                         keyRole = m_leftovers->keyRole(), build,
                                         selection = m_selectionVersion] {
        BuiltLeftovers built = buildLeftovers(files, ticks, initial, shownRows, roles, keyRole);
        gate->post(
            [built = std::move(built), build, selection, initial](AppManagerScreenModel& self) mutable {
                if (build != self.m_leftoverRowsWanted) return Platform::releaseOnWorker(std::move(built));
                // Ticked meanwhile: made again with those ticks.
                if (selection != self.m_selectionVersion) {
                    Platform::releaseOnWorker(std::move(built));
                    return self.refreshLeftoverRows(initial, true);
                }
                self.m_leftoverRowsShown = build;
                std::swap(self.m_leftoverShown, built.shown);
                self.m_leftovers->setPrepared(std::move(built.rows));
                self.m_ticks.replace(std::move(built.ticks));
                ++self.m_selectionVersion;
                self.m_tickFigures = std::move(built.figures);
                Platform::releaseOnWorker(std::move(built));
                self.refreshView();
                self.finishWhenShown();
            });
    });
}

void AppManagerScreenModel::finishWhenShown() {
    if (!m_finishPending || m_leftoverRowsShown != m_leftoverRowsWanted) return;
    m_finishPending = false;
    emit uninstallFinished();
}

bool AppManagerScreenModel::allLeftoversSelected() const {
    return m_includeAppBundle && m_leftoverShown->choosable >= 1 &&
           m_tickFigures.choosable == m_leftoverShown->choosable;
}

void AppManagerScreenModel::bulkTick(BulkTick tick, int group) {
    const std::uint64_t bulk = ++m_bulkWanted;
    struct Ticked {
        std::set<Uuid> ids;
        TickFigures figures;
        RowListModel::Reticked rows;
    };
    Platform::WorkerPool::shared().post([gate = m_gate, shown = m_leftoverShown,
                                         base = m_leftovers->shownRows(), ticks = m_ticks.snapshot(), tick,
                                         group, bulk] {
        Ticked out;
        const std::vector<LeftoverFile> none;
        const std::vector<LeftoverFile>& list = shown->files ? *shown->files : none;
        for (const LeftoverShown::Row& row : shown->rows) {
            if (row.file < 0) continue;
            const LeftoverFile& file = list[static_cast<std::size_t>(row.file)];
            bool ticked = ticks.contains(file.id);
            const bool choosable = !file.possiblyInUse && !file.refusal;
            switch (tick) {
                case BulkTick::clearAll:
                    ticked = false;
                    break;
                case BulkTick::tickChoosable:
                    ticked = ticked || choosable;
                    break;
                case BulkTick::tickGroup:
                    ticked = ticked || (row.group == group && choosable);
                    break;
                case BulkTick::untickGroup:
                    ticked = ticked && !(row.group == group && choosable);
                    break;
            }
            if (ticked && !file.refusal) out.ids.insert(file.id);
        }
        out.figures = countTicks(*shown, out.ids);
        out.rows =
            RowListModel::prepareRetick(std::move(base), QByteArrayLiteral("checked"), [&](std::size_t r) {
                if (r >= shown->rows.size()) return false;
                const LeftoverShown::Row& row = shown->rows[r];
                if (row.file >= 0) return out.ids.count(list[static_cast<std::size_t>(row.file)].id) > 0;
                return out.figures.groups[static_cast<std::size_t>(row.group)] ==
                       shown->groups[static_cast<std::size_t>(row.group)].size;
            });
        gate->post(
            [out = std::move(out), shown, tick, group, bulk](AppManagerScreenModel& self) mutable {
                if (bulk != self.m_bulkWanted) return Platform::releaseOnWorker(std::move(out));
                // Rows changed meanwhile: made again over what is shown now.
                if (shown != self.m_leftoverShown || !self.m_leftovers->setReticked(std::move(out.rows))) {
                    Platform::releaseOnWorker(std::move(out));
                    return self.bulkTick(tick, group);
                }
                self.m_bulkShown = bulk;
                self.m_ticks.replace(std::move(out.ids));
                ++self.m_selectionVersion;
                self.m_tickFigures = std::move(out.figures);
                Platform::releaseOnWorker(std::move(out));
                // What the user ticked since the press comes after it.
                for (const auto& [id, value] : std::exchange(self.m_ticksDuringBulk, {}))
                    if (const auto it = shown->rowOf.find(id); it != shown->rowOf.end())
                        self.setLeftoverTick(it->second, value);
                self.refreshView();
            });
    });
}

QVariantMap AppManagerScreenModel::buildView() const {
    QVariantMap v;
    if (!m_manager) return v;
    // The list column and the start page, from the figures of the rows shown: the GUI
    // thread walks no list of apps.
    const ListFigures& figures = m_figures;
    const std::int64_t filteredBytes = figures.shownBytes;
    const qint64 unprotected = figures.unprotected;
    v[QStringLiteral("loading")] = m_manager->isScanning() && m_manager->apps().empty();
    v[QStringLiteral("hasApps")] = figures.shown > 0;
    v[QStringLiteral("emptyText")] = m_searchQuery.isEmpty() ? tr("未找到符合条件的应用") : tr("无匹配应用");
    v[QStringLiteral("showClearSearch")] = !m_searchQuery.isEmpty();
    v[QStringLiteral("countText")] = tr("%n 个应用", nullptr, static_cast<int>(figures.shown));
    v[QStringLiteral("sizing")] = figures.sizing;
    v[QStringLiteral("filteredSizeText")] = bytesText(filteredBytes);
    v[QStringLiteral("totalText")] = tr("共占用 %1").arg(bytesText(filteredBytes));
    v[QStringLiteral("dirty")] = m_store && m_store->appsDirty();
    if (const auto& date = m_manager->lastAppsScanDate())
        v[QStringLiteral("lastScan")] = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count());
    v[QStringLiteral("appsCountText")] = tr("%n 款", nullptr, static_cast<int>(figures.all));
    v[QStringLiteral("appsCaption")] =
        tr("可卸载 %1 款 · 系统组件 %n 款", nullptr, static_cast<int>(figures.all - unprotected))
            .arg(unprotected);
    const qint64 folders = static_cast<qint64>(searchedFolders().size());
    v[QStringLiteral("locationCountText")] = tr("%n 处目录", nullptr, static_cast<int>(folders));
    v[QStringLiteral("introText")] =
        tr("安全卸载第三方应用，穿透检索主目录下 %n 处配置、缓存与数据目录中散落的隐藏缓存与沙盒残留。", nullptr, static_cast<int>(folders));
    v[QStringLiteral("searchScopeText")] = tr("穿透 %n 处目录全量检索", nullptr, static_cast<int>(folders));

    const InstalledApp* app = selectedApp();
    v[QStringLiteral("hasSelection")] = app != nullptr;
    v[QStringLiteral("confirmTitle")] = app ? tr("确认卸载 %1？").arg(OutsideText::shown(app->name)) : tr("确认卸载？");
    const QString selectedText = bytesText(selectedBytes());
    v[QStringLiteral("selectedSizeText")] = selectedText;
    const qint64 ticked = m_tickFigures.count;
    if (!app) {
        v[QStringLiteral("confirmMessage")] = QString();
        return v;
    }
    const auto& heldBy = m_manager->leftoversOwner() == app->bundleURL ? m_manager->leftoversHeldBy()
                                                                        : std::optional<fs::path>{};
    if (m_includeAppBundle && app->isSymlink)
        v[QStringLiteral("confirmMessage")] =
            tr("将仅移除链接 %1（释放 %2），它指向的应用程序及其残留文件保留不动。可在废纸篓中随时还原。")
                .arg(OutsideText::shown(app->bundleURL), selectedText);
    else if (m_includeAppBundle && app->source == AppManagerKit::AppSource::debianPackage)
        v[QStringLiteral("confirmMessage")] = packageRemovalText(*app, ticked, selectedText);
    else if (m_includeAppBundle && app->isFlatpak())
        // flatpak uninstall deletes the deployment: only the leftovers pass through the Trash.
        v[QStringLiteral("confirmMessage")] =
            ticked >= 1
                ? tr("将通过 flatpak uninstall 卸载 %1（%2），卸载无法撤销，也不会经过废纸篓。选中的 %n 项残留文件将移至废纸篓，可在废纸篓中还原。共释放 %3。",
                     nullptr, static_cast<int>(ticked))
                      .arg(OutsideText::shown(app->name),
                           app->source == AppManagerKit::AppSource::flatpakSystem ? tr("系统安装") : tr("用户安装"),
                           selectedText)
                : tr("将通过 flatpak uninstall 卸载 %1（%2），卸载无法撤销，也不会经过废纸篓。共释放 %3。")
                      .arg(OutsideText::shown(app->name),
                           app->source == AppManagerKit::AppSource::flatpakSystem ? tr("系统安装") : tr("用户安装"),
                           selectedText);
    else
        v[QStringLiteral("confirmMessage")] =
            m_includeAppBundle
                ? tr("应用程序本体及选中的 %n 项残留文件将被安全移至废纸篓，共释放 %1。可在废纸篓中随时还原。", nullptr,
                     static_cast<int>(ticked))
                      .arg(selectedText)
                : tr("将仅清理选中的 %n 项关联残留文件，保留应用程序本体。可在废纸篓中随时还原。", nullptr, static_cast<int>(ticked));
    // Why no leftovers are offered although the app may well have some.
    if (heldBy && app->isSymlink && *heldBy == app->sizePath)
        v[QStringLiteral("leftoversHeldText")] =
            tr("此项是指向 %1 的链接：卸载只移除链接，应用仍在使用其残留文件，因此不会清理。").arg(OutsideText::shown(*heldBy));
    else if (heldBy)
        v[QStringLiteral("leftoversHeldText")] =
            tr("同一应用的另一份副本（%1）仍在使用这些残留文件，卸载此副本时不会清理。").arg(OutsideText::shown(*heldBy));
    else
        v[QStringLiteral("leftoversHeldText")] = QString();

    // The detail pane, from the figures counted with the rows on a worker.
    const LeftoverShown& shown = *m_leftoverShown;
    const std::int64_t leftoverBytes = shown.leftoverBytes;
    const std::int64_t appPart = std::max<std::int64_t>(app->sizeBytes, 1);
    const double total = static_cast<double>(appPart + leftoverBytes);
    const QString appSize = UninstallerText::appSizeText(*app);
    v[QStringLiteral("appKey")] = appKey(*app);
    const qint64 n = ticked + (m_includeAppBundle ? 1 : 0);
    // What can never be ticked is not one of the items to choose from.
    const qint64 m = shown.items + 1;
    const bool anything = m_includeAppBundle || m_tickFigures.count >= 1;
    const bool allSelected = allLeftoversSelected();
    const qint64 inUse = shown.inUse;
    v[QStringLiteral("inUseText")] =
        inUse >= 1 ? tr("%n 项残留的名称与本机的 AppImage 相符，可能仍在使用，已单独列出，不会自动勾选。", nullptr, static_cast<int>(inUse))
                   : QString();
    v[QStringLiteral("name")] = OutsideText::shown(app->name);
    v[QStringLiteral("bundleID")] = fromStd(app->bundleID);
    v[QStringLiteral("iconSource")] = iconSource(*app);
    v[QStringLiteral("isProtected")] = app->isProtected;
    v[QStringLiteral("versionText")] = tr("版本: %1").arg(fromStd(app->version));
    v[QStringLiteral("archText")] = tr("架构: %1").arg(fromStd(app->architecture));
    v[QStringLiteral("modifiedText")] = app->lastModified ? tr("修改: %1").arg(numericDate(*app->lastModified)) : QString();
    v[QStringLiteral("bundlePath")] = OutsideText::shown(app->bundleURL);
    // A Flatpak has no bundle folder of its own: the card names what is removed instead.
    v[QStringLiteral("bundleKindText")] = kindText(*app);
    v[QStringLiteral("appSizeText")] = appSize;
    v[QStringLiteral("distributionText")] =
        tr("总计: %1 (本体 %2 + 残留 %3)").arg(bytesText(appPart + leftoverBytes), appSize, bytesText(leftoverBytes));
    v[QStringLiteral("appShare")] = static_cast<double>(appPart) / total;
    v[QStringLiteral("leftoverShare")] = static_cast<double>(leftoverBytes) / total;
    v[QStringLiteral("hasLeftoverBytes")] = leftoverBytes >= 1;
    v[QStringLiteral("appLegend")] = tr("应用程序本体 (%1)").arg(appSize);
    v[QStringLiteral("leftoverLegend")] = tr("隐藏残留数据 (%1)").arg(bytesText(leftoverBytes));
    v[QStringLiteral("includeAppBundle")] = m_includeAppBundle;
    v[QStringLiteral("selectAllSymbol")] =
        allSelected ? QStringLiteral("checkmark.circle.fill")
                    : anything ? QStringLiteral("minus.circle.fill") : QStringLiteral("circle");
    v[QStringLiteral("anythingSelected")] = anything;
    v[QStringLiteral("selectAllText")] = tr("全选关联文件与残留 (%1/%2)").arg(n).arg(m);
    v[QStringLiteral("hasLeftovers")] = !shown.rows.empty();
    v[QStringLiteral("actionCountText")] = tr("已勾选 %1 项 · 释放总空间").arg(n);
    // A package goes only once the package manager has said what goes with it.
    const bool packageReady = app->source != AppManagerKit::AppSource::debianPackage || !m_includeAppBundle ||
                              (m_preview && m_previewKey == appKey(*app) && !m_preview->error);
    v[QStringLiteral("uninstallEnabled")] = !app->isProtected && anything && packageReady;
    // The buttons name what really happens: flatpak uninstall and the package manager
    // cannot be undone.
    const bool uninstallsFlatpak =
        m_includeAppBundle && (app->isFlatpak() || app->source == AppManagerKit::AppSource::debianPackage);
    v[QStringLiteral("actionText")] = uninstallsFlatpak   ? tr("卸载（无法撤销）")
                                      : m_includeAppBundle ? tr("移到废纸篓并卸载")
                                                           : tr("移到废纸篓");
    v[QStringLiteral("confirmActionText")] = uninstallsFlatpak ? tr("卸载") : tr("移到废纸篓");
    return v;
}

QString AppManagerScreenModel::packageRemovalText(const InstalledApp& app, qint64 ticked,
                                                  const QString& selectedText) const {
    const QString name = OutsideText::shown(app.name);
    if (!m_preview || m_previewKey != appKey(app)) return tr("正在向软件包管理器询问卸载 %1 会一并移除哪些软件包…").arg(name);
    // After a refusal no command is offered: it would do what was refused.
    if (m_preview->error && m_preview->command.empty())
        return tr("无法卸载 %1：%2").arg(name, RunTimeText::shown(*m_preview->error));
    if (m_preview->error)
        return tr("无法在此卸载 %1：%2\n可在终端中运行：%3")
            .arg(name, RunTimeText::shown(*m_preview->error), OutsideText::shown(m_preview->command));
    QStringList packages;
    for (const std::string& package : m_preview->packages) packages << OutsideText::shown(package);
    const QString removed = packages.join(QStringLiteral("、"));
    return ticked >= 1
               ? tr("将通过软件包管理器卸载 %1，一并移除的软件包：%2。需要管理员授权，卸载无法从废纸篓撤销。选中的 %3 项残留文件将移至废纸篓，可在废纸篓中还原。共释放 %4。")
                     .arg(name, removed)
                     .arg(ticked)
                     .arg(selectedText)
               : tr("将通过软件包管理器卸载 %1，一并移除的软件包：%2。需要管理员授权，卸载无法从废纸篓撤销。共释放 %3。")
                     .arg(name, removed, selectedText);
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

struct AppManagerScreenModel::SearchedFolder {
    fs::path folder;
    std::vector<const AppManagerKit::LeftoverRule*> rules;
};

std::vector<AppManagerScreenModel::SearchedFolder> AppManagerScreenModel::searchedFolders() const {
    std::vector<SearchedFolder> out;
    if (!m_manager) return out;
    const Platform::HomeLayout layout = m_manager->layout();
    for (const auto& rule : AppManagerKit::LeftoverRules::all()) {
        // What the search reads: every Linux counterpart, and the literal macOS folder
        // only where one really exists.
        for (const fs::path& place : AppManagerKit::placesOfRule(layout, rule.relativeDir, false)) {
            auto it = std::find_if(out.begin(), out.end(), [&](const SearchedFolder& f) { return f.folder == place; });
            if (it == out.end()) it = out.insert(out.end(), SearchedFolder{place, {}});
            it->rules.push_back(&rule);
        }
    }
    return out;
}

QVariantList AppManagerScreenModel::locations() const {
    QVariantList out;
    const auto folders = searchedFolders();
    const fs::path home = m_manager ? m_manager->homeURL() : fs::path();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto& [folder, rules] = folders[i];
        QStringList titles;
        bool exact = true;
        for (const auto* rule : rules) {
            const QString title = AppListLogic::kindTitle(rule->kind);
            if (!titles.contains(title)) titles << title;
            exact = exact && rule->match == AppManagerKit::LeftoverRule::Match::exactBundleID;
        }
        const fs::path relative = folder.lexically_relative(home);
        const bool inHome = !relative.empty() && *relative.begin() != "..";
        out.append(QVariantMap{
            {QStringLiteral("title"), titles.join(QCoreApplication::translate("AppManagerScreenModel", "、"))},
            {QStringLiteral("icon"), fromStd(AppManagerKit::iconName(rules.front()->kind))},
            {QStringLiteral("color"), AppListLogic::kindColor(rules.front()->kind)},
            {QStringLiteral("folder"), OutsideText::shown(inHome ? fs::path("~") / relative : folder)},
            {QStringLiteral("matchText"), exact ? tr("精确定位") : tr("全域穿透")},
            {QStringLiteral("last"), i + 1 == folders.size()}});
    }
    return out;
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

void AppManagerScreenModel::toggleLeftover(int row) {
    const LeftoverShown& shown = *m_leftoverShown;
    if (row < 0 || row >= m_leftovers->count() || static_cast<std::size_t>(row) >= shown.rows.size() ||
        !shown.files)
        return;
    const LeftoverShown::Row& at = shown.rows[static_cast<std::size_t>(row)];
    if (at.file < 0) return;
    const LeftoverFile& file = (*shown.files)[static_cast<std::size_t>(at.file)];
    if (file.refusal) return;
    const bool ticked = !m_ticks.contains(file.id);
    if (!ticksCurrent()) m_ticksDuringBulk.emplace_back(file.id, ticked);
    setLeftoverTick(row, ticked);
    refreshView();
}

void AppManagerScreenModel::setLeftoverTick(int row, bool ticked) {
    const LeftoverShown& shown = *m_leftoverShown;
    const LeftoverShown::Row& at = shown.rows[static_cast<std::size_t>(row)];
    const LeftoverFile& file = (*shown.files)[static_cast<std::size_t>(at.file)];
    // One row and its group's: the counts follow the tick, nothing is walked.
    if (!m_ticks.set(file.id, ticked)) return;
    ++m_selectionVersion;
    const int sign = ticked ? 1 : -1;
    m_tickFigures.count += sign;
    m_tickFigures.bytes += sign * file.sizeBytes;
    if (!file.possiblyInUse) m_tickFigures.choosable += sign;
    qint64& inGroup = m_tickFigures.groups[static_cast<std::size_t>(at.group)];
    inGroup += sign;
    const LeftoverShown::Group& group = shown.groups[static_cast<std::size_t>(at.group)];
    m_leftovers->setValue(row, QByteArrayLiteral("checked"), ticked);
    m_leftovers->setValue(group.row, QByteArrayLiteral("checked"), inGroup == group.size);
}

void AppManagerScreenModel::toggleGroup(int row) {
    const LeftoverShown& shown = *m_leftoverShown;
    if (row < 0 || static_cast<std::size_t>(row) >= shown.rows.size()) return;
    const LeftoverShown::Row& at = shown.rows[static_cast<std::size_t>(row)];
    if (at.file >= 0) return;
    const LeftoverShown::Group& group = shown.groups[static_cast<std::size_t>(at.group)];
    // Only a kind's group ticks as one; the other groups are ticked file by file.
    if (!group.tickable) return;
    const bool all = m_tickFigures.groups[static_cast<std::size_t>(at.group)] == group.size;
    bulkTick(all ? BulkTick::untickGroup : BulkTick::tickGroup, at.group);
}

void AppManagerScreenModel::toggleSelectAll() {
    if (allLeftoversSelected()) {
        m_includeAppBundle = false;
        bulkTick(BulkTick::clearAll);
    } else {
        const InstalledApp* app = selectedApp();
        m_includeAppBundle = !app || !app->isProtected;
        bulkTick(BulkTick::tickChoosable);
    }
    refreshView();
}

void AppManagerScreenModel::selectLeftoversOnly() {
    m_includeAppBundle = false;
    bulkTick(BulkTick::tickChoosable);
    refreshView();
}

void AppManagerScreenModel::toggleIncludeAppBundle() {
    const InstalledApp* app = selectedApp();
    if (!app || app->isProtected) return;
    m_includeAppBundle = !m_includeAppBundle;
    refreshView();
}

void AppManagerScreenModel::performUninstall() {
    const InstalledApp* found = selectedApp();
    if (!found || !m_store || !m_manager) return;
    // The watcher is held off from the press: the chosen files are gathered on a worker.
    m_store->beginSuppression();
    struct Chosen {
        std::vector<LeftoverFile> targets;
        /// What was shown as refused stays too: the result names it with the rest.
        std::vector<AppManagerKit::KeptItem> refused;
        /// The ids and paths of the targets, to tell what went.
        std::vector<std::pair<Uuid, std::string>> picked;
    };
    Platform::WorkerPool::shared().post([gate = m_gate, storeGate = m_storeGate, shown = m_leftoverShown,
                                         ticks = m_ticks.snapshot(), app = *found,
                                         appChosen = m_includeAppBundle] {
        auto chosen = std::make_shared<Chosen>();
        if (shown->files)
            for (const LeftoverFile& file : *shown->files) {
                if (ticks.contains(file.id) && !file.refusal) {
                    chosen->targets.push_back(file);
                    chosen->picked.emplace_back(file.id, file.url.string());
                }
                if (file.refusal) chosen->refused.push_back({file.url, *file.refusal});
            }
        storeGate->post([gate, storeGate, chosen, app, appChosen](ProStorageStore& store) {
            if (!gate->isOpen()) {
                Platform::releaseOnWorker(std::move(*chosen));
                return store.endSuppressionAfterDelay(std::vector<std::string>{});
            }
            gate->post([storeGate, chosen, app, appChosen](AppManagerScreenModel& self) {
                auto finished = [gate = self.m_gate, storeGate, chosen, app,
                                 appChosen](AppManagerKit::UninstallResult result) {
                    // What went and the words for it are made on a worker: a removal of
                    // thousands names each item that stayed.
                    auto held = std::make_shared<AppManagerKit::UninstallResult>(std::move(result));
                    Platform::WorkerPool::shared().post([gate, storeGate, chosen, app, appChosen, held] {
                        std::vector<std::string> removed;
                        if (held->appTrashed) removed.push_back(app.bundleURL.string());
                        for (const auto& [id, path] : chosen->picked)
                            if (held->moved.count(id)) removed.push_back(path);
                        held->kept.insert(held->kept.end(), chosen->refused.begin(), chosen->refused.end());
                        const QString text = uninstallResultText(app, appChosen, *held);
                        const bool appGone = held->appTrashed;
                        storeGate->post([gate, removed = std::move(removed), text,
                                         appGone](ProStorageStore& store) mutable {
                            store.endSuppressionAfterDelay(std::move(removed));
                            gate->post([text, appGone](AppManagerScreenModel& self) {
                                self.m_resultText = text;
                                if (appGone) {
                                    self.m_selectedAppKey.clear();
                                    ++self.m_leftoverRequest;
                                }
                                // Finished once the rows show what stayed.
                                self.m_finishPending = true;
                                self.refresh();
                                emit self.screenChanged();
                                self.finishWhenShown();
                            });
                        });
                    });
                };
                if (!self.m_manager) return;
                // The targets go to the manager whole; they are freed on its worker.
                std::vector<LeftoverFile> targets = std::move(chosen->targets);
                // A package goes with exactly what its confirmation named.
                std::vector<std::string> confirmed;
                if (self.m_preview && self.m_previewKey == appKey(app) && !self.m_preview->error)
                    confirmed = self.m_preview->packages;
                if (appChosen)
                    self.m_manager->uninstall(app, std::move(targets), std::move(finished),
                                              std::move(confirmed));
                else
                    self.m_manager->trashLeftovers(std::move(targets), std::move(finished));
            });
        });
    });
}

void AppManagerScreenModel::revealApp(const QString& key) const {
    if (const InstalledApp* app = appWithKey(key.isEmpty() ? m_selectedAppKey : key)) PathActions::reveal(app->bundleURL);
}

void AppManagerScreenModel::copyBundleID(const QString& key) const {
    if (const InstalledApp* app = appWithKey(key.isEmpty() ? m_selectedAppKey : key)) PathActions::copyPath(fromStd(app->bundleID));
}

void AppManagerScreenModel::copyInstallPath(const QString& key) const {
    if (const InstalledApp* app = appWithKey(key.isEmpty() ? m_selectedAppKey : key)) PathActions::copyPath(app->bundleURL);
}

void AppManagerScreenModel::revealLeftover(int row) const {
    if (const auto path = leftoverPath(row)) PathActions::reveal(*path);
}

void AppManagerScreenModel::copyLeftoverPath(int row) const {
    if (const auto path = leftoverPath(row)) PathActions::copyPath(*path);
}

std::optional<fs::path> AppManagerScreenModel::leftoverPath(int row) const {
    const auto& rows = m_leftovers->rows();
    if (row < 0 || row >= m_leftovers->count() ||
        rows[row].value(QStringLiteral("kind")) != QStringLiteral("file"))
        return {};
    return OutsideText::path(rows[row].value(QStringLiteral("rowKey")).toString().mid(5));
}

}  // namespace ZelkorPro
