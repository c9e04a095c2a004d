/*
 * Builds the maintenance task table and fits each entry to the system it finds. The table is
 * written once in buildCatalogue(), which asks a Locator for the Linux step of each row while the
 * macOS command is stored as plain data. Tasks that cannot work here stay in the list with an
 * unavailable step, so order and size do not depend on the system. The live catalogue is built on
 * first use and then shared, and the count and the two privilege lists are derived from it.
 */
#include "OptimizeKit/OptimizeTasks.hpp"

#include <unistd.h>

#include <string>

#include "BaseKit/Sentence.hpp"
#include "OptimizeKit/OptimizeKit.hpp"
#include "Platform/ThermalZones.hpp"
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"

namespace OptimizeKit {
namespace {

using Kind = OptimizeStep::Kind;
using Risks = std::set<OptimizeRisk>;
constexpr auto user = OptimizePrivilege::user;
constexpr auto root = OptimizePrivilege::root;

// Looks for files below systemRoot but writes the untouched absolute path into the step. With a
// systemRoot other than "/", a step can therefore name a program that was found only in that tree;
// such a catalogue describes the tree and is not meant for the live system.
struct Locator {
    std::filesystem::path systemRoot;

    // relative_path() drops the leading slash; without it, operator/ would discard systemRoot,
    // because appending an absolute path replaces the left side. With systemRoot "/tmp/tree",
    // "/usr/bin/pmset" becomes "/tmp/tree/usr/bin/pmset"; with "/", it comes out unchanged.
    std::filesystem::path inside(const std::string& absolute) const {
        return systemRoot / std::filesystem::path(absolute).relative_path();
    }
    // A program that is missing and one this user may not execute give the same answer, since
    // access() fails for both.
    bool executable(const std::string& absolute) const {
        return ::access(inside(absolute).c_str(), X_OK) == 0;
    }
    bool readable(const std::string& absolute) const { return ::access(inside(absolute).c_str(), R_OK) == 0; }

    /// A command step for the first candidate program that is present.
    OptimizeStep command(std::initializer_list<std::string> candidates, std::vector<std::string> arguments,
                         const char* missing) const {
        // Order matters: the first executable candidate wins and later ones are not looked at. If
        // none fits, the step becomes unavailable with the text in `missing`, and the prepared
        // arguments are dropped.
        for (const auto& program : candidates) {
            if (executable(program)) {
                // A command step needs its program as element 0. For swap usage, {"--show"}
                // becomes {"/usr/sbin/swapon", "--show"}, or starts with "/sbin/swapon" when only
                // that one is executable.
                arguments.insert(arguments.begin(), program);
                return {Kind::command, std::move(arguments), {}};
            }
        }
        return unavailable(missing);
    }
    static OptimizeStep unavailable(BaseKit::Sentence why) { return {Kind::unavailable, {}, std::move(why)}; }
    /// The daemon runs root tasks by id; one it has no Linux counterpart for is unavailable.
    static OptimizeStep helper(std::string_view id) {
        // The helper's own catalogue decides, and nothing is looked up below systemRoot, so root
        // steps come out the same for any tree. A reason returned here is passed on as the text of
        // the unavailable step.
        if (auto why = PrivilegedHelperKit::PrivilegedTaskCatalog::unavailableReason(id)) {
            return unavailable(BaseKit::Sentence(std::move(*why)));
        }
        // The arguments stay empty because the helper picks the work by the task's id.
        return {Kind::helperTask, {}, {}};
    }
    // The patterns are stored as written and not matched here, so a step of this kind is available
    // even when the folder is empty or absent. Home and wildcards are expanded later, against the
    // files present at that time.
    static OptimizeStep trash(std::vector<std::string> patterns) {
        return {Kind::moveToTrash, std::move(patterns), {}};
    }

    // Prefers the program over the kernel files: powerprofilesctl is run without arguments when it
    // is executable, and the files are considered only otherwise. With neither, the step is
    // unavailable.
    OptimizeStep powerReport() const {
        if (executable("/usr/bin/powerprofilesctl")) {
            return {Kind::command, {"/usr/bin/powerprofilesctl"}, {}};
        }
        // This is the path on the live system, taken from default roots. readable() then looks for
        // it below systemRoot, and the step keeps the live path. The second file is the same path
        // with "_choices" appended.
        const std::string profile = (Platform::SystemRoots{}.sys / Platform::acpiPlatformProfileBelowSys).string();
        if (readable(profile)) {
            return {Kind::readFiles, {profile, profile + "_choices"}, {}};
        }
        return unavailable(BaseKit::RunTimeText::marked(
            "not available on this system: no power profiles (power-profiles-daemon or ACPI platform "
            "profile)"));
    }
};

// Each row fills OptimizeTask by position: id, title, detail, privilege, skipWhen, macOS command,
// Linux step. Title and detail are both strings, so swapping them would still compile. A root row
// writes its id twice, once as the task's id and once for at.helper(); the two must agree, or the
// availability of another task is shown. An empty skipWhen means no risk holds the task back,
// while Risks{OptimizeRisk::onBattery} makes the planner skip purge-memory on battery before its
// step is looked at.
std::vector<OptimizeTask> buildCatalogue(const Locator& at) {
    // Used only in the macOS command of rebuild-launchservices; the Linux step runs
    // update-desktop-database instead.
    const std::string lsregister =
        "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/"
        "Support/"
        "lsregister";
    return {
        {"flush-dns",
         BaseKit::RunTimeText::marked("Flush DNS cache"),
         BaseKit::RunTimeText::marked("Clear the mDNSResponder resolver cache"),
         root,
         {},
         {"/usr/bin/dscacheutil", "-flushcache"},
         at.helper("flush-dns")},
        {"rebuild-launchservices",
         BaseKit::RunTimeText::marked("Rebuild Launch Services"),
         BaseKit::RunTimeText::marked("Fix duplicate/wrong 'Open With' entries"),
         user,
         {},
         {lsregister, "-kill", "-r", "-domain", "local", "-domain", "user"},
         at.command(
             {"/usr/bin/update-desktop-database"}, {"~/.local/share/applications"},
             BaseKit::RunTimeText::marked("not available on this system: update-desktop-database is not "
                                          "installed (package desktop-file-utils)"))},
        {"rebuild-spotlight-user",
         BaseKit::RunTimeText::marked("Reindex Spotlight (user)"),
         BaseKit::RunTimeText::marked("Rebuild the Spotlight index for the home volume"),
         root,
         {},
         {"/usr/bin/mdutil", "-E", "/"},
         at.helper("rebuild-spotlight-user")},
        {"clear-quicklook",
         BaseKit::RunTimeText::marked("Reset Quick Look cache"),
         BaseKit::RunTimeText::marked("Clear stale thumbnail previews"),
         user,
         {},
         {"/usr/bin/qlmanage", "-r", "cache"},
         at.trash({"~/.cache/thumbnails/*"})},
        {"clear-icon-cache",
         BaseKit::RunTimeText::marked("Clear icon services cache"),
         BaseKit::RunTimeText::marked("Fix wrong/blank app icons"),
         user,
         {},
         {"/usr/bin/find", "~/Library/Caches/com.apple.iconservices.store", "-delete"},
         at.command({"/usr/bin/gtk-update-icon-cache"},
                    {"--force", "--ignore-theme-index", "--quiet", "~/.local/share/icons/hicolor"},
                    BaseKit::RunTimeText::marked(
                        "not available on this system: gtk-update-icon-cache is not installed"))},
        {"clear-font-cache",
         BaseKit::RunTimeText::marked("Clear font cache"),
         BaseKit::RunTimeText::marked("Resolve corrupted-font rendering"),
         root,
         {},
         {"/usr/bin/atsutil", "databases", "-remove"},
         at.helper("clear-font-cache")},
        {"rebuild-mail-envelope",
         BaseKit::RunTimeText::marked("Rebuild Mail envelope index"),
         BaseKit::RunTimeText::marked("Fix slow/incorrect Mail search"),
         user,
         {},
         {"/bin/rm", "-f", "~/Library/Mail/V*/MailData/Envelope Index"},
         at.unavailable(
             BaseKit::RunTimeText::marked("not available on Linux: Apple Mail exists only on macOS"))},
        {"purge-memory",
         BaseKit::RunTimeText::marked("Purge inactive memory"),
         BaseKit::RunTimeText::marked("Free cached memory pages"),
         root,
         Risks{OptimizeRisk::onBattery},
         {"/usr/sbin/purge"},
         at.helper("purge-memory")},
        {"clear-xcode-derived",
         BaseKit::RunTimeText::marked("Clear Xcode DerivedData"),
         BaseKit::RunTimeText::marked("Remove stale build intermediates"),
         user,
         {},
         {"/bin/rm", "-rf", "~/Library/Developer/Xcode/DerivedData"},
         at.unavailable(BaseKit::RunTimeText::marked("not available on Linux: Xcode exists only on macOS"))},
        {"clear-swap-check",
         BaseKit::RunTimeText::marked("Report swap usage"),
         BaseKit::RunTimeText::marked("Surface heavy swap (restart recommended)"),
         user,
         {},
         {"/usr/sbin/sysctl", "vm.swapusage"},
         at.command({"/usr/sbin/swapon", "/sbin/swapon"}, {"--show"},
                    BaseKit::RunTimeText::marked("not available on this system: swapon is not installed"))},
        {"trim-time-machine-local",
         BaseKit::RunTimeText::marked("Thin local Time Machine snapshots"),
         BaseKit::RunTimeText::marked("Reclaim space from local APFS snapshots"),
         root,
         Risks{OptimizeRisk::externalDisk},
         {"/usr/bin/tmutil", "thinlocalsnapshots", "/", "999999999999", "4"},
         at.helper("trim-time-machine-local")},
        {"verify-startup-disk",
         BaseKit::RunTimeText::marked("Verify startup disk"),
         BaseKit::RunTimeText::marked("First-aid check the boot volume"),
         root,
         Risks{OptimizeRisk::externalDisk},
         {"/usr/sbin/diskutil", "verifyVolume", "/"},
         at.helper("verify-startup-disk")},
        {"reset-bluetooth",
         BaseKit::RunTimeText::marked("Reset Bluetooth module"),
         BaseKit::RunTimeText::marked("Fix flaky Bluetooth connections"),
         root,
         Risks{OptimizeRisk::bluetoothInUse},
         {"/usr/bin/pkill", "bluetoothd"},
         at.helper("reset-bluetooth")},
        {"renew-dhcp",
         BaseKit::RunTimeText::marked("Renew DHCP lease"),
         BaseKit::RunTimeText::marked("Re-request an IP address"),
         root,
         Risks{OptimizeRisk::vpnActive},
         {"/usr/sbin/ipconfig", "set", "en0", "DHCP"},
         at.helper("renew-dhcp")},
        {"clear-system-logs",
         BaseKit::RunTimeText::marked("Clear old system logs"),
         BaseKit::RunTimeText::marked("Remove rotated diagnostic logs"),
         root,
         {},
         {"/usr/bin/log", "erase", "--all"},
         at.helper("clear-system-logs")},
        {"run-periodic",
         BaseKit::RunTimeText::marked("Run periodic maintenance"),
         BaseKit::RunTimeText::marked("Daily/weekly/monthly cron-style upkeep"),
         root,
         Risks{OptimizeRisk::onBattery},
         {"/usr/sbin/periodic", "daily", "weekly", "monthly"},
         at.helper("run-periodic")},
        {"rebuild-dyld-cache",
         BaseKit::RunTimeText::marked("Update dyld shared cache"),
         BaseKit::RunTimeText::marked("Refresh the dynamic linker cache"),
         root,
         {},
         {"/usr/bin/update_dyld_shared_cache", "-force"},
         at.helper("rebuild-dyld-cache")},
        {"clear-crashreports",
         BaseKit::RunTimeText::marked("Clear crash reports"),
         BaseKit::RunTimeText::marked("Remove accumulated .crash/.ips reports"),
         user,
         {},
         {"/bin/rm", "-rf", "~/Library/Logs/DiagnosticReports"},
         at.unavailable(BaseKit::RunTimeText::marked(
             "not available on Linux: crash reports are kept system-wide (systemd-coredump), not per user"))},
        {"clear-saved-state",
         BaseKit::RunTimeText::marked("Clear all saved app states"),
         BaseKit::RunTimeText::marked("Stop apps reopening stale windows"),
         user,
         {},
         {"/bin/rm", "-rf", "~/Library/Saved Application State"},
         at.unavailable(BaseKit::RunTimeText::marked(
             "not available on Linux: saved application state exists only on macOS"))},
        {"flush-routing",
         BaseKit::RunTimeText::marked("Flush routing table"),
         BaseKit::RunTimeText::marked("Clear stale network routes"),
         root,
         Risks{OptimizeRisk::vpnActive},
         {"/sbin/route", "-n", "flush"},
         at.helper("flush-routing")},
        {"clear-quarantine",
         BaseKit::RunTimeText::marked("Clear download quarantine DB"),
         BaseKit::RunTimeText::marked("Reset the 'downloaded from internet' database"),
         user,
         {},
         {"/bin/rm", "-f", "~/Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2"},
         at.unavailable(BaseKit::RunTimeText::marked(
             "not available on Linux: the download quarantine database exists only on macOS"))},
        {"disable-sudden-motion",
         BaseKit::RunTimeText::marked("Report power-management state"),
         BaseKit::RunTimeText::marked("Surface pmset settings for review"),
         user,
         {},
         {"/usr/bin/pmset", "-g"},
         at.powerReport()},
    };
}

// Copies the matching tasks, so callers may change their list without touching the shared
// catalogue. It reads all(), so the first call may build the catalogue; calling it from
// buildCatalogue() would re-enter that unfinished initialisation.
std::vector<OptimizeTask> withPrivilege(OptimizePrivilege privilege) {
    std::vector<OptimizeTask> out;
    for (const auto& task : OptimizeTasks::all()) {
        if (task.privilege == privilege) {
            out.push_back(task);
        }
    }
    return out;
}

}  // namespace

std::string_view rawValue(OptimizePrivilege privilege) {
    return privilege == OptimizePrivilege::root ? "root" : "user";
}

// Unavailable tasks count too, so the number is the same on each system.
std::size_t taskCount() {
    return OptimizeTasks::all().size();
}

namespace OptimizeTasks {

// Nothing is cached here: each call checks the programs and files again.
std::vector<OptimizeTask> resolvedFor(const std::filesystem::path& systemRoot) {
    return buildCatalogue(Locator{systemRoot});
}

const std::vector<OptimizeTask>& all() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait. A program installed or removed afterwards does not change the steps until the
    // process restarts, whereas resolvedFor("/") would see it.
    static const std::vector<OptimizeTask> catalogue = resolvedFor("/");
    return catalogue;
}

std::vector<OptimizeTask> userTasks() {
    return withPrivilege(OptimizePrivilege::user);
}
std::vector<OptimizeTask> rootTasks() {
    return withPrivilege(OptimizePrivilege::root);
}

}  // namespace OptimizeTasks
}  // namespace OptimizeKit
