// Expects the /sys file a step names; the files read are in fixture trees.
#include <gtest/gtest.h>

#include <set>

#include "OptimizeKit/OptimizeKit.hpp"
#include "OptimizeKit/OptimizeTasks.hpp"
#include "OptimizeTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace OptimizeKit;
using Kind = OptimizeStep::Kind;
using R = OptimizeRisk;
using Argv = std::vector<std::string>;

// One row of the reference catalogue. The command here is the macOS argument list, which is only
// compared; what handleTask executes is the separate linuxStep.
struct Expected {
    const char* id;
    const char* title;
    OptimizePrivilege privilege;
    std::set<OptimizeRisk> skipWhen;
    Argv command;
};

// Row order is part of the expectation, because the catalogue is compared with it index by index.
// The table is built on the first call and shared afterwards.
const std::vector<Expected>& catalogueTable() {
    constexpr auto user = OptimizePrivilege::user;
    constexpr auto root = OptimizePrivilege::root;
    static const std::vector<Expected> table = {
        {"flush-dns", "Flush DNS cache", root, {}, {"/usr/bin/dscacheutil", "-flushcache"}},
        {"rebuild-launchservices",
         "Rebuild Launch Services",
         user,
         {},
         {"/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/"
          "Support/"
          "lsregister",
          "-kill", "-r", "-domain", "local", "-domain", "user"}},
        {"rebuild-spotlight-user", "Reindex Spotlight (user)", root, {}, {"/usr/bin/mdutil", "-E", "/"}},
        {"clear-quicklook", "Reset Quick Look cache", user, {}, {"/usr/bin/qlmanage", "-r", "cache"}},
        {"clear-icon-cache",
         "Clear icon services cache",
         user,
         {},
         {"/usr/bin/find", "~/Library/Caches/com.apple.iconservices.store", "-delete"}},
        {"clear-font-cache", "Clear font cache", root, {}, {"/usr/bin/atsutil", "databases", "-remove"}},
        {"rebuild-mail-envelope",
         "Rebuild Mail envelope index",
         user,
         {},
         {"/bin/rm", "-f", "~/Library/Mail/V*/MailData/Envelope Index"}},
        {"purge-memory", "Purge inactive memory", root, {R::onBattery}, {"/usr/sbin/purge"}},
        {"clear-xcode-derived",
         "Clear Xcode DerivedData",
         user,
         {},
         {"/bin/rm", "-rf", "~/Library/Developer/Xcode/DerivedData"}},
        {"clear-swap-check", "Report swap usage", user, {}, {"/usr/sbin/sysctl", "vm.swapusage"}},
        {"trim-time-machine-local",
         "Thin local Time Machine snapshots",
         root,
         {R::externalDisk},
         {"/usr/bin/tmutil", "thinlocalsnapshots", "/", "999999999999", "4"}},
        {"verify-startup-disk",
         "Verify startup disk",
         root,
         {R::externalDisk},
         {"/usr/sbin/diskutil", "verifyVolume", "/"}},
        {"reset-bluetooth",
         "Reset Bluetooth module",
         root,
         {R::bluetoothInUse},
         {"/usr/bin/pkill", "bluetoothd"}},
        {"renew-dhcp",
         "Renew DHCP lease",
         root,
         {R::vpnActive},
         {"/usr/sbin/ipconfig", "set", "en0", "DHCP"}},
        {"clear-system-logs", "Clear old system logs", root, {}, {"/usr/bin/log", "erase", "--all"}},
        {"run-periodic",
         "Run periodic maintenance",
         root,
         {R::onBattery},
         {"/usr/sbin/periodic", "daily", "weekly", "monthly"}},
        {"rebuild-dyld-cache",
         "Update dyld shared cache",
         root,
         {},
         {"/usr/bin/update_dyld_shared_cache", "-force"}},
        {"clear-crashreports",
         "Clear crash reports",
         user,
         {},
         {"/bin/rm", "-rf", "~/Library/Logs/DiagnosticReports"}},
        {"clear-saved-state",
         "Clear all saved app states",
         user,
         {},
         {"/bin/rm", "-rf", "~/Library/Saved Application State"}},
        {"flush-routing", "Flush routing table", root, {R::vpnActive}, {"/sbin/route", "-n", "flush"}},
        {"clear-quarantine",
         "Clear download quarantine DB",
         user,
         {},
         {"/bin/rm", "-f", "~/Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2"}},
        {"disable-sudden-motion", "Report power-management state", user, {}, {"/usr/bin/pmset", "-g"}},
    };
    return table;
}

// Keeps the order of the tasks, so comparing its result checks both membership and sequence.
std::vector<std::string> ids(const std::vector<OptimizeTask>& tasks) {
    std::vector<std::string> out;
    for (const auto& task : tasks) out.push_back(task.id);
    return out;
}

// Returns a reference into the given vector, valid only while that vector lives; with a temporary,
// that is until the end of the full expression. An unknown id throws, which fails the test at once
// instead of handing back an unrelated task.
const OptimizeTask& byId(const std::vector<OptimizeTask>& tasks, const std::string& id) {
    for (const auto& task : tasks)
        if (task.id == id) return task;
    throw std::runtime_error("no task " + id);
}

// Stands for an installed tool: a minimal script with the owner's execute bit set. These tests
// look it up but do not run it.
void makeExecutable(const fs::path& file) {
    OptimizeTest::writeText(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
}

TEST(OptimizeTasks, CatalogueKeepsTheReferenceTable) {
    const auto& all = OptimizeTasks::all();
    const auto& table = catalogueTable();
    // The loop below indexes the catalogue by table row. With 22 rows in the table, this assertion
    // keeps it from reading past the end.
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(OptimizeKit::taskCount(), 22u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].id);
        EXPECT_EQ(all[i].id, table[i].id);
        EXPECT_EQ(all[i].title, table[i].title);
        EXPECT_FALSE(all[i].detail.empty());
        EXPECT_EQ(all[i].privilege, table[i].privilege);
        EXPECT_EQ(all[i].skipWhen, table[i].skipWhen);
        EXPECT_EQ(all[i].command, table[i].command);
        // With at most one risk per task, a skipped task has just one possible reason.
        EXPECT_LE(all[i].skipWhen.size(), 1u);
        EXPECT_EQ(all[i].skipWhen.count(R::lowDiskSpace), 0u);
    }
    const auto allIds = ids(all);
    // The set collapses duplicates, so equal sizes mean unique ids. This matters beyond lookup:
    // approvedTrash is keyed by task id, and two tasks sharing one would share an approval.
    const std::set<std::string> unique(allIds.begin(), allIds.end());
    EXPECT_EQ(unique.size(), all.size());
}

TEST(OptimizeTasks, UserAndRootTasksPartitionTheCatalogueInOrder) {
    // The two lists hold 10 and 12 ids, together the 22 of the catalogue, each in catalogue order.
    EXPECT_EQ(ids(OptimizeTasks::userTasks()),
              (std::vector<std::string>{"rebuild-launchservices", "clear-quicklook", "clear-icon-cache",
                                        "rebuild-mail-envelope", "clear-xcode-derived", "clear-swap-check",
                                        "clear-crashreports", "clear-saved-state", "clear-quarantine",
                                        "disable-sudden-motion"}));
    EXPECT_EQ(ids(OptimizeTasks::rootTasks()),
              (std::vector<std::string>{"flush-dns", "rebuild-spotlight-user", "clear-font-cache",
                                        "purge-memory", "trim-time-machine-local", "verify-startup-disk",
                                        "reset-bluetooth", "renew-dhcp", "clear-system-logs", "run-periodic",
                                        "rebuild-dyld-cache", "flush-routing"}));
    // Root tasks must not carry a command, Trash or file step: handleTask acts on those kinds
    // itself, whereas helperTask and unavailable have no action there.
    for (const auto& task : OptimizeTasks::rootTasks()) {
        EXPECT_TRUE(task.linuxStep.kind == Kind::helperTask || task.linuxStep.kind == Kind::unavailable)
            << task.id;
    }
}

TEST(OptimizeTasks, LinuxStepsFollowWhatTheSystemHas) {
    // A temporary folder plays the file system root. Tools are looked for below it, yet the
    // expected steps name plain paths such as /usr/bin/..., without the folder's prefix.
    OptimizeTest::TempDir withTools;
    makeExecutable(withTools / "usr/bin/gtk-update-icon-cache");
    makeExecutable(withTools / "usr/bin/update-desktop-database");
    makeExecutable(withTools / "sbin/swapon");
    // Only this file is created. The step expected below also names platform_profile_choices, so
    // the presence of the first is enough to choose the file report.
    OptimizeTest::writeText(withTools / "sys/firmware/acpi/platform_profile", "balanced\n");
    const auto tools = OptimizeTasks::resolvedFor(withTools.path());

    // Comparing the whole step also checks that no unavailable reason is left on a usable one.
    EXPECT_EQ(byId(tools, "rebuild-launchservices").linuxStep,
              (OptimizeStep{
                  Kind::command, {"/usr/bin/update-desktop-database", "~/.local/share/applications"}, {}}));
    // The "~" stays unexpanded in the step; expandArguments resolves it at run time against the
    // home in the execution options.
    EXPECT_EQ(byId(tools, "clear-icon-cache").linuxStep.arguments,
              (Argv{"/usr/bin/gtk-update-icon-cache", "--force", "--ignore-theme-index", "--quiet",
                    "~/.local/share/icons/hicolor"}));
    EXPECT_EQ(byId(tools, "clear-swap-check").linuxStep.arguments, (Argv{"/sbin/swapon", "--show"}));
    // The trailing "*" selects the entries of the thumbnails folder, so the folder itself stays.
    // By glob's default rules, names that start with a dot are not matched.
    EXPECT_EQ(byId(tools, "clear-quicklook").linuxStep,
              (OptimizeStep{Kind::moveToTrash, {"~/.cache/thumbnails/*"}, {}}));
    EXPECT_EQ(
        byId(tools, "disable-sudden-motion").linuxStep,
        (OptimizeStep{Kind::readFiles,
                      {"/sys/firmware/acpi/platform_profile", "/sys/firmware/acpi/platform_profile_choices"},
                      {}}));

    // The profile file is still there, so this shows that powerprofilesctl takes precedence over
    // reading it. The tasks have to be resolved again, since the earlier list was made before the
    // tool existed.
    makeExecutable(withTools / "usr/bin/powerprofilesctl");
    EXPECT_EQ(byId(OptimizeTasks::resolvedFor(withTools.path()), "disable-sudden-motion").linuxStep,
              (OptimizeStep{Kind::command, {"/usr/bin/powerprofilesctl"}, {}}));

    // An empty root offers neither tools nor profile files. The ids below must then report
    // themselves as unavailable instead of naming a program that is not there.
    OptimizeTest::TempDir bare;
    const auto none = OptimizeTasks::resolvedFor(bare.path());
    for (const char* id : {"rebuild-launchservices", "clear-icon-cache", "clear-swap-check",
                           "disable-sudden-motion", "rebuild-mail-envelope", "clear-xcode-derived",
                           "clear-crashreports", "clear-saved-state", "clear-quarantine"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(byId(none, id).linuxStep.kind, Kind::unavailable);
        // The planner passes this reason on in its decision, so an empty one would leave the user
        // without an explanation.
        EXPECT_FALSE(byId(none, id).linuxStep.unavailableReason.empty());
    }
    // Deleting user files goes through the Trash, never through rm.
    for (const auto& task : tools) {
        // Only command steps start with a program; in the other kinds the first argument is a
        // pattern or a file to read.
        if (task.linuxStep.kind == Kind::command) {
            // An absolute path keeps the choice of program independent of PATH. Comparing just the
            // file name catches rm in whichever folder it lies.
            EXPECT_TRUE(fs::path(task.linuxStep.arguments.front()).is_absolute()) << task.id;
            EXPECT_NE(fs::path(task.linuxStep.arguments.front()).filename(), "rm") << task.id;
        }
    }
}

}  // namespace
