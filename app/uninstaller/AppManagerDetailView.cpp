#include "AppManagerScreenModel.hpp"

#include "AppManagerRows.hpp"
#include "FileManagerName.hpp"
#include "OutsideText.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"
#include "UninstallerText.hpp"

#include <AppManagerKit/AppManager.hpp>

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace fs = std::filesystem;
using AppManagerKit::AppManager;
using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverFile;
using AppManagerKit::LeftoverKind;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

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
    // The folders the rules read, and the home itself for a package's dotfiles.
    const qint64 folders = static_cast<qint64>(searchedFolders().size()) + 1;
    v[QStringLiteral("locationCountText")] = tr("%n 处目录", nullptr, static_cast<int>(folders));
    v[QStringLiteral("introText")] =
        tr("安全卸载第三方应用，穿透检索主目录下 %n 处配置、缓存与数据目录中散落的隐藏缓存与沙盒残留。", nullptr, static_cast<int>(folders));
    v[QStringLiteral("searchScopeText")] = tr("穿透 %n 处目录全量检索", nullptr, static_cast<int>(folders));

    // The reveal actions name the file manager as the desktop names it; where no desktop
    // names one, the file manager whatever it is.
    v[QStringLiteral("revealText")] = FileManagerName::revealText(m_fileManagerName);
    v[QStringLiteral("revealMenuText")] = FileManagerName::revealMenuText(m_fileManagerName);
    v[QStringLiteral("revealFileMenuText")] = FileManagerName::revealFileMenuText(m_fileManagerName);
    const InstalledApp* app = selectedApp();
    v[QStringLiteral("hasSelection")] = app != nullptr;
    v[QStringLiteral("confirmTitle")] = app ? tr("确认卸载 %1？").arg(OutsideText::shown(app->name)) : tr("确认卸载？");
    // A package whose removal is not yet known frees an amount nobody can tell yet:
    // its placeholder stands instead of a figure.
    const InstalledApp* chosen = selectedApp();
    const bool sizeHeld = chosen && m_includeAppBundle && !chosen->isSymlink &&
                          ((chosen->source == AppManagerKit::AppSource::debianPackage && !chosen->isProtected &&
                            (chosen->isSizeCalculating || chosen->sizeUnknownReason)) ||
                           (chosen->sizeIncompleteReason && !chosen->isSizeCalculating));
    const QString selectedText = sizeHeld ? UninstallerText::appSizeText(*chosen) : bytesText(selectedBytes());
    v[QStringLiteral("selectedSizeText")] = selectedText;
    // The open confirmation moves no file it found unreadable: they are not counted.
    const qint64 ticked = confirmedTicks();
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
    QStringList inUseLines;
    if (inUse >= 1)
        inUseLines << tr("%n 项残留的名称与本机的 AppImage 相符，可能仍在使用，已单独列出，不会自动勾选。", nullptr,
                         static_cast<int>(inUse));
    // Where the search for AppImages stopped short, the pane says where and what follows
    // from it: a name alone does not tell these files are this application's only.
    const auto& stop = m_manager->leftoversOwner() == app->bundleURL ? m_manager->leftoversAppImageSearchCutShort()
                                                                      : std::nullopt;
    if (shown.beyondSearch >= 1 && stop)
        inUseLines << tr("AppImage 的搜索读完 %1 项后停在 %2，其余未搜索：那里可能有同名的 AppImage，因此 %n 项残留可能属于它，已单独列出，不会自动勾选。",
                         nullptr, static_cast<int>(shown.beyondSearch))
                          .arg(QLocale().toString(static_cast<qulonglong>(stop->entriesRead)),
                               UninstallerText::appImageSearchStop(*stop, m_manager->homeURL()));
    v[QStringLiteral("inUseText")] = inUseLines.join(QLatin1Char('\n'));
    v[QStringLiteral("name")] = OutsideText::shown(app->name);
    v[QStringLiteral("bundleID")] = fromStd(app->bundleID);
    v[QStringLiteral("iconSource")] = iconSource(*app);
    v[QStringLiteral("isProtected")] = app->isProtected;
    v[QStringLiteral("bundleIDText")] = OutsideText::shown(app->bundleID);
    v[QStringLiteral("versionText")] = tr("版本: %1").arg(OutsideText::shown(app->version));
    v[QStringLiteral("archText")] =
        app->architecture.empty() ? QString() : tr("架构: %1").arg(OutsideText::shown(app->architecture));
    v[QStringLiteral("modifiedText")] = app->lastModified ? tr("修改: %1").arg(numericDate(*app->lastModified)) : QString();
    v[QStringLiteral("bundlePath")] = OutsideText::shown(app->bundleURL);
    // A Flatpak has no bundle folder of its own: the card names what is removed instead.
    v[QStringLiteral("bundleKindText")] = kindText(*app);
    v[QStringLiteral("appSizeText")] = appSize;
    // Where the app's own size is not known (a package not yet previewed, a folder only
    // partly read), neither is the total: its placeholder stands for both.
    const bool appSizeHeld = (app->source == AppManagerKit::AppSource::debianPackage && !app->isProtected &&
                              (app->isSizeCalculating || app->sizeUnknownReason)) ||
                             (app->sizeIncompleteReason && !app->isSizeCalculating);
    v[QStringLiteral("distributionText")] =
        tr("总计: %1 (本体 %2 + 残留 %3)")
            .arg(appSizeHeld ? appSize : bytesText(appPart + leftoverBytes), appSize, bytesText(leftoverBytes));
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
    // A package goes only once the package manager has said what goes with it; a button
    // that cannot act says why beside it.
    const QString blocked = uninstallBlockedText(*app);
    v[QStringLiteral("uninstallBlockedText")] = blocked;
    v[QStringLiteral("uninstallEnabled")] = !app->isProtected && blocked.isEmpty();
    // The confirmation's own button waits for the answers asked when it opened: the
    // package manager's and the sizes of what would go.
    const bool measured = !m_confirmOpen || confirmationCurrent();
    bool movable = true;
    if (!measured) {
        v[QStringLiteral("confirmMessage")] = tr("正在重新计算将要移除的项目现在的大小…");
    } else if (m_confirmOpen) {
        // What it found it cannot read in full is named and held back, never confirmed
        // at the part read: the application stops the whole removal, a file only itself.
        QString message = v.value(QStringLiteral("confirmMessage")).toString();
        if (m_includeAppBundle && m_confirmed->appUnread) {
            message = tr("无法卸载 %1：%2").arg(OutsideText::shown(app->name), RunTimeText::shown(*m_confirmed->appUnread));
            movable = false;
        } else if (!m_includeAppBundle && ticked < 1 && !m_confirmed->unread.empty()) {
            message = tr("选中的残留文件现在都无法完整读取，没有可移动的项目。");
            movable = false;
        }
        for (const auto& [id, item] : m_confirmed->unread)
            message += QLatin1Char('\n') + tr("%1 不会移动：%2").arg(OutsideText::shown(item.url.filename()),
                                                                  RunTimeText::shown(item.reason));
        v[QStringLiteral("confirmMessage")] = message;
    }
    v[QStringLiteral("confirmReady")] = !app->isProtected && blocked.isEmpty() && measured && movable;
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

QString AppManagerScreenModel::uninstallBlockedText(const InstalledApp& app) const {
    if (app.isProtected) return {};
    if (!m_includeAppBundle && m_tickFigures.count < 1) return tr("未勾选任何项目：勾选应用程序本体或残留文件后才能移除。");
    // Only the readable part of it could be measured: the rest would go along unseen. A
    // linked listing removes the link alone.
    if (m_includeAppBundle && !app.isSymlink && !app.isSizeCalculating && app.sizeIncompleteReason)
        return tr("无法卸载：%1").arg(RunTimeText::shown(*app.sizeIncompleteReason));
    if (!m_includeAppBundle || app.source != AppManagerKit::AppSource::debianPackage) return {};
    if (!previewCurrent(app)) return tr("正在向软件包管理器询问卸载会一并移除哪些软件包…");
    if (!m_preview->error) return {};
    // The package manager's own reason; a refusal offers no command, which would do
    // what was refused.
    return m_preview->command.empty()
               ? tr("无法卸载：%1").arg(RunTimeText::shown(*m_preview->error))
               : tr("无法在此卸载：%1。可在终端中运行：%2")
                     .arg(RunTimeText::shown(*m_preview->error), OutsideText::shown(m_preview->command));
}

QString AppManagerScreenModel::packageRemovalText(const InstalledApp& app, qint64 ticked,
                                                  const QString& selectedText) const {
    const QString name = OutsideText::shown(app.name);
    if (!previewCurrent(app)) return tr("正在向软件包管理器询问卸载 %1 会一并移除哪些软件包…").arg(name);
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
            {QStringLiteral("last"), false}});
    }
    // A package's files from before XDG, in the home itself: exactly its name, and never
    // ticked for the user, who often writes them.
    out.append(QVariantMap{{QStringLiteral("title"), tr("主目录点文件（软件包，不自动勾选）")},
                           {QStringLiteral("icon"), fromStd(AppManagerKit::iconName(AppManagerKit::LeftoverKind::preferences))},
                           {QStringLiteral("color"), AppListLogic::kindColor(AppManagerKit::LeftoverKind::preferences)},
                           {QStringLiteral("folder"), tr("~/.<软件包名>rc、~/.<软件包名>/")},
                           {QStringLiteral("matchText"), tr("精确定位")},
                           {QStringLiteral("last"), true}});
    return out;
}

}  // namespace ZelkorPro
