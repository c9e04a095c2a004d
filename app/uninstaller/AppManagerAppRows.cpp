#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/IconTheme.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <algorithm>

#include "AppIconProvider.hpp"
#include "AppManagerRows.hpp"
#include "AppManagerScreenModel.hpp"
#include "OutsideText.hpp"
#include "UninstallerText.hpp"

namespace fs = std::filesystem;
using AppManagerKit::AppManager;
using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverFile;
using AppManagerKit::LeftoverKind;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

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

// The icon of one app from what the list found. GUI thread.
QString iconSource(const InstalledApp& app) { return knownIcons().value(fromStd(app.icon)); }

// How the application is installed, which decides how it goes: shown on its row and card.
QString kindText(const InstalledApp& app) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("AppManagerScreenModel", text); };
    switch (app.source) {
        case AppManagerKit::AppSource::flatpakUser:
        case AppManagerKit::AppSource::flatpakSystem: return tr("Flatpak 应用");
        case AppManagerKit::AppSource::appImage: return tr("AppImage");
        case AppManagerKit::AppSource::debianPackage: return tr("软件包 %1").arg(OutsideText::shown(app.packageName));
        case AppManagerKit::AppSource::bundle: break;
    }
    return tr(".app 软件包");
}

namespace {

// `color` at `opacity`, as "#AARRGGBB" for QML.
QString tinted(const QString& color, double opacity) {
    QColor c(color);
    c.setAlphaF(static_cast<float>(opacity));
    return c.name(QColor::HexArgb);
}

// The source of the icon `name`, from its file in the themes. Any thread.
QString resolvedIconSource(const Platform::IconTheme& theme, const QString& name) {
    // The rows draw icons of 30 to 54 points at twice their size.
    return AppIconProvider::fileSourceFor(theme, name, 64);
}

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

}  // namespace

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
    // A size that is only the readable part of an application is no figure of it.
    for (const InstalledApp* app : filtered)
        if (!app->sizeIncompleteReason) out.figures.shownBytes += app->sizeBytes;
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
             // Identifiers and versions come from the app's own files: shown as names are.
             {QStringLiteral("bundleIDText"), OutsideText::shown(app->bundleID)},
             {QStringLiteral("name"), OutsideText::shown(app->name)},
             {QStringLiteral("versionText"), QStringLiteral("v") + OutsideText::shown(app->version)},
             {QStringLiteral("kindText"), kindText(*app)},
             {QStringLiteral("archLabel"), badge.label},
             {QStringLiteral("archColor"), badge.color},
             {QStringLiteral("archFill"), tinted(badge.color, 0.12)},
             {QStringLiteral("isProtected"), app->isProtected},
             {QStringLiteral("sizeText"), UninstallerText::appSizeText(*app)},
             {QStringLiteral("sizeKnown"), app->sizeBytes >= 1 && !app->sizeIncompleteReason},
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
    BaseKit::WorkerPool::shared().post([gate = m_gate, input = std::move(input), build] {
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

}  // namespace ZelkorPro
