// The uninstaller's list decisions: which apps the list shows in which order for each
// category, search and sort, and how an architecture is badged.
#include "AppListLogic.hpp"
#include "OutsideText.hpp"

#include <gtest/gtest.h>

using namespace ZelkorPro;
using AppManagerKit::InstalledApp;

namespace {

InstalledApp app(const char* name, const char* id, std::int64_t size, bool isProtected, std::optional<int> day) {
    InstalledApp a;
    a.name = name;
    a.bundleID = id;
    a.sizeBytes = size;
    a.isProtected = isProtected;
    if (day) a.lastModified = AppManagerKit::FileDate(std::chrono::hours(24 * *day));
    return a;
}

std::vector<std::string> names(const std::vector<const InstalledApp*>& apps) {
    std::vector<std::string> out;
    for (const auto* a : apps) out.push_back(a->name);
    return out;
}

}  // namespace

TEST(AppListLogic, FilterSearchAndSortTable) {
    using AppListLogic::AppFilterCategory;
    using AppListLogic::AppSortOption;
    // Manager order: by name as the manager lists them.
    std::vector<InstalledApp> apps = {
        app("app 10", "org.example.ten", 0, false, 30),
        app("App 9", "org.example.Nine", 500, false, {}),
        app("Calculator", "com.apple.calculator", 300, true, 10),
        app("Zed", "dev.zed.Zed", 0, false, {}),
        app("gimp", "org.gimp.GIMP", 900, false, 20),
    };
    // A packaged application known by its package's name besides its own.
    apps[3].packageName = "zed-editor-gtk";
    const struct {
        AppFilterCategory category;
        const char* query;
        AppSortOption sort;
        std::vector<std::string> expected;
    } cases[] = {
        // Unsized apps come last, in the manager's order.
        {AppFilterCategory::all,
         "",
         AppSortOption::sizeDescending,
         {"gimp", "App 9", "Calculator", "app 10", "Zed"}},
        {AppFilterCategory::thirdParty,
         "",
         AppSortOption::sizeDescending,
         {"gimp", "App 9", "app 10", "Zed"}},
        {AppFilterCategory::system, "", AppSortOption::sizeDescending, {"Calculator"}},
        // Names as people read them: case folded, digits by value.
        {AppFilterCategory::all,
         "",
         AppSortOption::nameAscending,
         {"App 9", "app 10", "Calculator", "gimp", "Zed"}},
        // Undated apps last, in the manager's order.
        {AppFilterCategory::all,
         "",
         AppSortOption::dateDescending,
         {"app 10", "gimp", "Calculator", "App 9", "Zed"}},
        // The search looks at name, identifier and package, ignoring case; it is not trimmed.
        {AppFilterCategory::all, "NINE", AppSortOption::sizeDescending, {"App 9"}},
        {AppFilterCategory::all, "ORG.", AppSortOption::nameAscending, {"App 9", "app 10", "gimp"}},
        {AppFilterCategory::all, " zed", AppSortOption::sizeDescending, {}},
        {AppFilterCategory::system, "gimp", AppSortOption::sizeDescending, {}},
        // A package's name finds its application.
        {AppFilterCategory::all, "EDITOR-GTK", AppSortOption::sizeDescending, {"Zed"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(AppListLogic::filteredApps(apps, c.category, QString::fromUtf8(c.query), c.sort)), c.expected)
            << "query '" << c.query << "' category " << int(c.category) << " sort " << int(c.sort);
}

TEST(AppListLogic, ArchitectureBadges) {
    EXPECT_EQ(AppListLogic::architectureBadge("Apple Silicon").label, QStringLiteral("Apple Silicon"));
    EXPECT_EQ(AppListLogic::architectureBadge("Intel").label, QStringLiteral("Intel"));
    EXPECT_EQ(AppListLogic::architectureBadge("Intel 64").label, QStringLiteral("Intel"));
    EXPECT_EQ(AppListLogic::architectureBadge("Universal").label, QStringLiteral("通用"));
    // Another word is the source's own, shown as a name from outside is.
    EXPECT_EQ(AppListLogic::architectureBadge("apple silicon").label, OutsideText::shown(std::string("apple silicon")));
    EXPECT_EQ(AppListLogic::architectureBadge("all").label, OutsideText::shown(std::string("all")))
        << "a Debian package for every machine";
    EXPECT_EQ(AppListLogic::architectureBadge("riscv").label, OutsideText::shown(std::string("riscv")));
    EXPECT_TRUE(AppListLogic::architectureBadge("").label.isEmpty()) << "nothing told is no badge, not a guess";
}
