/*
 * Checks two fixed navigation mappings: which screen each container shows for a sub-tab index, and
 * what the workspace catalogue lists in the sidebar and the pickers. The screen test runs one
 * table of cases through the DomainScreens functions, with negative and extreme indexes among
 * them. The catalogue tests then compare sections, option counts, badges and titles with literal
 * values. The two mappings are tested separately, so a new sub-tab needs its screen case and its
 * option count changed together.
 */
#include "DomainScreens.hpp"
#include "WorkspaceCatalog.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace ZelkorPro;

namespace {

// One expected mapping: screenFor is called with index and must return the name in screen. The
// container text only labels a failure.
struct ScreenCase {
    const char* container;
    std::function<QString(qint64)> screenFor;
    qint64 index;
    const char* screen;
};

// The ends of the qint64 range show that an index is matched as a whole and not narrowed first. A
// cut to 32 bits would turn the minimum into 0 and show ProCleanerView instead of
// DiskExplorerView.
constexpr qint64 huge = std::numeric_limits<qint64>::max();
constexpr qint64 hugeNegative = std::numeric_limits<qint64>::min();

}  // namespace

TEST(DomainScreens, EveryIndexShowsTheListedOrCatchAllScreen) {
    // Each container is tried on its listed indexes and outside them. Monitor lists 0 to 2, so 3,
    // 4, -1 and the maximum all give HealthView.
    const std::vector<ScreenCase> cases{
        {"monitor", DomainScreens::monitorScreen, 0, "SystemOverviewView"},
        {"monitor", DomainScreens::monitorScreen, 1, "SystemInspectorView"},
        {"monitor", DomainScreens::monitorScreen, 2, "SensorsView"},
        {"monitor", DomainScreens::monitorScreen, 3, "HealthView"},
        {"monitor", DomainScreens::monitorScreen, 4, "HealthView"},
        {"monitor", DomainScreens::monitorScreen, -1, "HealthView"},
        {"monitor", DomainScreens::monitorScreen, huge, "HealthView"},
        {"storage", DomainScreens::storageScreen, 0, "ProCleanerView"},
        {"storage", DomainScreens::storageScreen, 1, "AICleanView"},
        {"storage", DomainScreens::storageScreen, 2, "AIModelSlimView"},
        {"storage", DomainScreens::storageScreen, 3, "DiskExplorerView"},
        {"storage", DomainScreens::storageScreen, 4, "DuplicateFoldView"},
        {"storage", DomainScreens::storageScreen, 5, "DiskExplorerView"},
        {"storage", DomainScreens::storageScreen, -1, "DiskExplorerView"},
        {"storage", DomainScreens::storageScreen, hugeNegative, "DiskExplorerView"},
        {"apps", DomainScreens::appsScreen, 0, "AppManagerView"},
        {"apps", DomainScreens::appsScreen, 1, "OrphanResidueView"},
        {"apps", DomainScreens::appsScreen, 2, "OrphanResidueView"},
        {"apps", DomainScreens::appsScreen, -1, "OrphanResidueView"},
        {"tuning", DomainScreens::tuningScreen, 0, "FanBatteryView"},
        {"tuning", DomainScreens::tuningScreen, 1, "DebloatView"},
        {"tuning", DomainScreens::tuningScreen, 2, "OptimizeView"},
        {"tuning", DomainScreens::tuningScreen, 3, "OptimizeView"},
        {"tuning", DomainScreens::tuningScreen, -1, "OptimizeView"},
        {"benchmark", DomainScreens::benchmarkScreen, 0, "BenchmarkView"},
        {"benchmark", DomainScreens::benchmarkScreen, 1, "SpeedtestView"},
        {"benchmark", DomainScreens::benchmarkScreen, -1, "SpeedtestView"},
        {"benchmark", DomainScreens::benchmarkScreen, huge, "SpeedtestView"},
    };
    for (const ScreenCase& c : cases) {
        // The QString becomes a std::string so that the comparison with the C string is by
        // content, not by pointer.
        EXPECT_EQ(c.screenFor(c.index).toStdString(), c.screen) << c.container << " index " << c.index;
    }
}

TEST(WorkspaceCatalog, SidebarHasFourSectionsInOrder) {
    WorkspaceCatalog catalog;
    const QVariantList sections = catalog.sections();
    // Domains are stored as plain ints because the catalogue's variant lists are compared element
    // by element, so both order and value count.
    const std::vector<std::pair<QString, QVariantList>> expected{
        {QStringLiteral("系统状态"), {int(ProDomain::Monitor)}},
        {QStringLiteral("维护与清理"), {int(ProDomain::Storage), int(ProDomain::Apps)}},
        {QStringLiteral("底层调优"), {int(ProDomain::Tuning), int(ProDomain::Benchmark)}},
        {QStringLiteral("系统与偏好"), {int(ProDomain::Settings)}},
    };
    // This has to be an assertion: the loop below indexes sections by the expected size and would
    // run past a shorter list.
    ASSERT_EQ(sections.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QVariantMap section = sections[static_cast<qsizetype>(i)].toMap();
        EXPECT_EQ(section.value(QStringLiteral("title")).toString(), expected[i].first);
        EXPECT_EQ(section.value(QStringLiteral("domains")).toList(), expected[i].second);
    }
}

TEST(WorkspaceCatalog, PickerOptionsMatchTheContainersAndOnlyTheSettingsEntryHasABadge) {
    WorkspaceCatalog catalog;
    // Monitor's 4 options are indexes 0 to 3, and the last one reaches HealthView through the
    // catch-all.
    const std::vector<std::pair<ProDomain, qsizetype>> optionCounts{
        {ProDomain::Monitor, 4}, {ProDomain::Storage, 5},   {ProDomain::Apps, 2},
        {ProDomain::Tuning, 3},  {ProDomain::Benchmark, 2}, {ProDomain::Settings, 3},
    };
    for (const auto& [domain, count] : optionCounts) {
        EXPECT_EQ(catalog.subTabs(domain).size(), count) << int(domain);
        EXPECT_EQ(catalog.badge(domain), domain == ProDomain::Settings ? QStringLiteral("PRO") : QString());
    }
    EXPECT_EQ(catalog.subTabs(ProDomain::Apps), (QStringList{QStringLiteral("应用卸载"), QStringLiteral("孤立残留")}));
    EXPECT_EQ(catalog.title(ProDomain::Monitor), QStringLiteral("监控与诊断"));
    EXPECT_EQ(catalog.containerSource(ProDomain::Settings), QStringLiteral("ProSettingsAndAboutView.qml"));
    // A value that is not a domain must not read past the table.
    EXPECT_EQ(catalog.title(static_cast<ProDomain>(17)), QStringLiteral("监控与诊断"));
}
