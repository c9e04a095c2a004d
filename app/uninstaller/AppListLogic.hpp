#pragma once

#include <AppManagerKit/Leftovers.hpp>
#include <InstalledAppsKit/InstalledApp.hpp>
#include <QString>
#include <atomic>
#include <vector>

/// The uninstaller's list decisions, free of any view: which apps the list shows in
/// which order, and how an app's architecture and a leftover kind are drawn.
namespace ZelkorPro::AppListLogic {

enum class AppFilterCategory { all, thirdParty, system };
enum class AppSortOption { sizeDescending, nameAscending, dateDescending };

/// The titles shown for the cases, in case order.
QStringList filterTitles();
QStringList sortTitles();

/// The apps the list shows: kept by category, then by a case-insensitive substring of
/// the name or the bundle identifier (the query is not trimmed), then stably sorted.
/// Names compare as people read them (case-insensitive, digits by value); an app
/// without a date counts as the oldest.
std::vector<const InstalledAppsKit::InstalledApp*> filteredApps(const std::vector<InstalledAppsKit::InstalledApp>& apps,
                                                             AppFilterCategory category, const QString& query,
                                                             AppSortOption sort);
/// Runs on the thread that filters and sorts, with the number of apps walked: the list
/// of every app is walked on workers only.
inline std::atomic<void (*)(std::size_t apps)> filteredAppsHook{nullptr};

struct Badge {
    QString label;
    QString color;
};
/// "Apple Silicon" (green) for exactly that, "Intel" (orange) when it holds "Intel",
/// else "通用" (blue).
Badge architectureBadge(const std::string& architecture);

/// The screen's colour of a leftover kind (the platform's standard colours).
QString kindColor(AppManagerKit::LeftoverKind kind);
QString kindTitle(AppManagerKit::LeftoverKind kind);

}  // namespace ZelkorPro::AppListLogic
