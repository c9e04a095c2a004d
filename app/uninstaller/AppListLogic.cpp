/*
 * Turns the scanned list of applications into what the uninstaller's list displays, and supplies
 * the texts and colours that go with it. The row build on a worker passes the shared list through
 * the filter and sort, then asks for a badge for each app that remains; the detail side takes
 * titles and colours for leftover kinds from here. The functions keep no state between calls; the
 * one shared variable is the atomic hook that the filter reads.
 */
#include "AppListLogic.hpp"

#include "OutsideText.hpp"

#include <QCollator>
#include <QLocale>
#include <QCoreApplication>

#include <algorithm>

namespace ZelkorPro::AppListLogic {

using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverKind;

QStringList filterTitles() {
    return {QCoreApplication::translate("AppManagerView", "全部"), QCoreApplication::translate("AppManagerView", "第三方"),
            QCoreApplication::translate("AppManagerView", "系统保护")};
}

QStringList sortTitles() {
    return {QCoreApplication::translate("AppManagerView", "按占用空间"),
            QCoreApplication::translate("AppManagerView", "按应用名称"),
            QCoreApplication::translate("AppManagerView", "按修改时间")};
}

// The result points into `apps` and copies nothing, so the caller must keep that vector alive and
// unchanged while using it; buildAppRows does so through the shared list in its input.
std::vector<const InstalledApp*> filteredApps(const std::vector<InstalledApp>& apps, AppFilterCategory category,
                                              const QString& query, AppSortOption sort) {
    // The pointer is loaded once, so the null test and the call see the same value even if another
    // thread swaps the hook in between. Relaxed order suffices for the pointer alone; it does not
    // publish other data to this thread.
    if (const auto hook = filteredAppsHook.load(std::memory_order_relaxed)) hook(apps.size());
    // Lowercased once here, then compared with lowercased fields. An empty query keeps every app
    // of the category, while a lone space matches only fields that contain one.
    const QString needle = query.toLower();
    std::vector<const InstalledApp*> out;
    for (const InstalledApp& app : apps) {
        if (category == AppFilterCategory::thirdParty && app.isProtected) continue;
        if (category == AppFilterCategory::system && !app.isProtected) continue;
        // A packaged application is found by its package's name too ("vim-gtk3").
        if (!needle.isEmpty() && !QString::fromStdString(app.name).toLower().contains(needle) &&
            !QString::fromStdString(app.bundleID).toLower().contains(needle) &&
            !QString::fromStdString(app.packageName).toLower().contains(needle))
            continue;
        out.push_back(&app);
    }
    switch (sort) {
    case AppSortOption::sizeDescending:
        // Apps of equal size keep their order from `apps`. A partly read size still ranks by the
        // bytes counted, although buildAppRows leaves it out of the total.
        std::stable_sort(out.begin(), out.end(),
                         [](const InstalledApp* a, const InstalledApp* b) { return a->sizeBytes > b->sizeBytes; });
        break;
    case AppSortOption::nameAscending: {
        // The C locale's collation has no numeric mode ("App 9" before "app 10"); names then
        // sort as English does.
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator collator{locale};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        std::stable_sort(out.begin(), out.end(), [&](const InstalledApp* a, const InstalledApp* b) {
            return collator.compare(QString::fromStdString(a->name), QString::fromStdString(b->name)) < 0;
        });
        break;
    }
    case AppSortOption::dateDescending:
        std::stable_sort(out.begin(), out.end(), [](const InstalledApp* a, const InstalledApp* b) {
            // Two undated apps compare false both ways and so count as equal, which keeps the
            // ordering strict as the sort requires. A dated app goes before an undated one.
            if (!b->lastModified) return a->lastModified.has_value();
            return a->lastModified && *a->lastModified > *b->lastModified;
        });
        break;
    }
    return out;
}

Badge architectureBadge(const std::string& architecture) {
    if (architecture == "Apple Silicon") return {QStringLiteral("Apple Silicon"), QStringLiteral("#34C759")};
    // A substring test, so "Intel 64" gets this badge too; it must come before the grey fallback,
    // which would otherwise take such words.
    if (architecture.find("Intel") != std::string::npos) return {QStringLiteral("Intel"), QStringLiteral("#FF9500")};
    // Another machine's word (a package's "all", "armhf") is shown as the system says it.
    // Where nothing tells, no badge: a guess would read as a fact.
    if (architecture.empty()) return {};
    if (architecture != "Universal") return {OutsideText::shown(architecture), QStringLiteral("#8E8E93")};
    return {QCoreApplication::translate("AppManagerView", "通用"), QStringLiteral("#007AFF")};
}

QString kindColor(LeftoverKind kind) {
    // Without a default case, compilers can warn when a new kind has no colour; a value outside
    // the cases falls through to an empty string.
    switch (kind) {
    case LeftoverKind::applicationSupport: return QStringLiteral("#007AFF");
    case LeftoverKind::caches: return QStringLiteral("#FF9500");
    case LeftoverKind::preferences: return QStringLiteral("#AF52DE");
    case LeftoverKind::savedState: return QStringLiteral("#30B0C7");
    case LeftoverKind::containers: return QStringLiteral("#34C759");
    case LeftoverKind::groupContainers: return QStringLiteral("#5856D6");
    case LeftoverKind::logs: return QStringLiteral("#FF3B30");
    case LeftoverKind::launchAgents: return QStringLiteral("#FFCC00");
    case LeftoverKind::httpStorages: return QStringLiteral("#32ADE6");
    }
    return {};
}

QString kindTitle(LeftoverKind kind) {
    // The manager's names of the kinds, listed so that the catalogue carries them.
    [[maybe_unused]] static constexpr const char* names[] = {
        QT_TRANSLATE_NOOP("LeftoverKind", "应用支持文件"),   QT_TRANSLATE_NOOP("LeftoverKind", "缓存与临时数据"),
        QT_TRANSLATE_NOOP("LeftoverKind", "偏好设置"),       QT_TRANSLATE_NOOP("LeftoverKind", "保存的窗口与状态"),
        QT_TRANSLATE_NOOP("LeftoverKind", "沙盒隔离容器"),   QT_TRANSLATE_NOOP("LeftoverKind", "编组隔离容器"),
        QT_TRANSLATE_NOOP("LeftoverKind", "运行诊断日志"),   QT_TRANSLATE_NOOP("LeftoverKind", "后台启动代理"),
        QT_TRANSLATE_NOOP("LeftoverKind", "网络持久存储")};
    const std::string name(AppManagerKit::localizedName(kind));
    // The name itself is the lookup key. A name that differs from its entry in the list above
    // finds no translation and appears as the manager wrote it.
    return QCoreApplication::translate("LeftoverKind", name.c_str());
}

}  // namespace ZelkorPro::AppListLogic
