/*
 * Holds the fixed maintenance tasks a client can ask for by identifier and looks them up. Each
 * platform has its own table, and all() picks one when the library is built. An identifier selects
 * a complete argument vector, so the client supplies no program or argument itself. When a lookup
 * finds nothing, unavailableReason tells a task this platform lacks from an unknown identifier.
 * validate() reports entries that break the rules for argument vectors.
 */
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"

#include <utility>

#include "BaseKit/Sentence.hpp"

namespace PrivilegedHelperKit::PrivilegedTaskCatalog {

// Also serves unavailableReason as the full list of identifiers, so a task found only in the Linux
// table would be treated there as unknown.
const std::vector<PrivilegedTask>& macOSTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<PrivilegedTask> table{
        {"flush-dns", {"/usr/bin/dscacheutil", "-flushcache"}},
        {"rebuild-spotlight-user", {"/usr/bin/mdutil", "-E", "/"}},
        {"clear-font-cache", {"/usr/bin/atsutil", "databases", "-remove"}},
        {"purge-memory", {"/usr/sbin/purge"}},
        {"trim-time-machine-local", {"/usr/bin/tmutil", "thinlocalsnapshots", "/", "999999999999", "4"}},
        {"verify-startup-disk", {"/usr/sbin/diskutil", "verifyVolume", "/"}},
        {"reset-bluetooth", {"/usr/bin/pkill", "bluetoothd"}},
        {"renew-dhcp", {"/usr/sbin/ipconfig", "set", "en0", "DHCP"}},
        {"clear-system-logs", {"/usr/bin/log", "erase", "--all"}},
        {"run-periodic", {"/usr/sbin/periodic", "daily", "weekly", "monthly"}},
        {"rebuild-dyld-cache", {"/usr/bin/update_dyld_shared_cache", "-force"}},
        {"flush-routing", {"/sbin/route", "-n", "flush"}},
    };
    return table;
}

// purge-memory runs sync first because the kernel drops only clean pages; data written out
// beforehand can then be released as well.
const std::vector<PrivilegedTask>& linuxTable() {
    static const std::vector<PrivilegedTask> table{
        {"flush-dns", {"/usr/bin/resolvectl", "flush-caches"}},
        {"clear-font-cache", {"/usr/bin/fc-cache", "-r"}},
        {"purge-memory", {"/usr/bin/sync"}},
        {"reset-bluetooth", {"/usr/bin/systemctl", "restart", "bluetooth.service"}},
        // The interface is appended at run time from the kernel's default route.
        {"renew-dhcp", {"/usr/bin/networkctl", "renew"}},
        {"clear-system-logs", {"/usr/bin/journalctl", "--rotate", "--vacuum-time=1s"}},
        {"rebuild-dyld-cache", {"/usr/sbin/ldconfig"}},
        {"flush-routing", {"/usr/sbin/ip", "route", "flush", "cache"}},
    };
    return table;
}

const std::vector<PrivilegedTask>& all() {
#if defined(__APPLE__)
    return macOSTable();
#else
    return linuxTable();
#endif
}

// Returns a copy, so the caller can extend the arguments, as the executor does for renew-dhcp,
// without changing the table.
std::optional<PrivilegedTask> task(std::string_view id, const std::vector<PrivilegedTask>& table) {
    for (const PrivilegedTask& t : table) {
        if (t.id == id) return t;
    }
    return std::nullopt;
}

std::optional<PrivilegedTask> task(std::string_view id) { return task(id, all()); }

std::optional<std::string> unavailableReason(std::string_view id) {
    // On Linux "flush-dns" has a task and "no-such-task" is in neither table, so both give no
    // value; "run-periodic" is only in the macOS table and goes on to its reason. On macOS both
    // lookups use the same table, so no reason is ever given.
    if (task(id) || !task(id, macOSTable())) return std::nullopt;
    // Marked for the interface, which shows them translated; the daemon answers with them as they are.
    static const std::vector<std::pair<std::string_view, std::string_view>> reasons{
        {"rebuild-spotlight-user",
         BaseKit::RunTimeText::marked(
             "not available on Linux: there is no system-wide content index to rebuild")},
        {"trim-time-machine-local",
         BaseKit::RunTimeText::marked("not available on Linux: there are no Time Machine local snapshots")},
        {"verify-startup-disk",
         BaseKit::RunTimeText::marked(
             "not available on Linux: the mounted root file system cannot be verified in use")},
        {"run-periodic", BaseKit::RunTimeText::marked(
                             "not available on Linux: periodic maintenance runs from systemd timers")},
    };
    for (const auto& [taskID, reason] : reasons) {
        if (taskID == id) return std::string(reason);
    }
    // Covers an identifier that the macOS table has but `reasons` does not.
    return std::string(BaseKit::RunTimeText::marked("not available on this system"));
}

std::vector<std::string> validate(const std::vector<PrivilegedTask>& table) {
    std::vector<std::string> problems;
    for (const PrivilegedTask& t : table) {
        if (t.argv.empty()) {
            problems.push_back(t.id + ": empty argv");
            // The checks below read the first argument, which an empty vector does not have.
            continue;
        }
        // The test for an empty path must come first, since front() needs a character to read.
        if (t.argv.front().empty() || t.argv.front().front() != '/') {
            problems.push_back(t.id + ": non-absolute exe " + t.argv.front());
        }
        // The program path is scanned too. An argument is reported once however many tildes it
        // has, and a separate loop follows, so all tilde problems of a task precede its
        // metacharacter problems.
        for (const std::string& arg : t.argv) {
            if (arg.find('~') != std::string::npos) problems.push_back(t.id + ": tilde in " + arg);
        }
        for (const std::string& arg : t.argv) {
            if (arg.find_first_of(";&|`") != std::string::npos) problems.push_back(t.id + ": shell metachar in " + arg);
        }
    }
    return problems;
}

std::vector<std::string> validate() { return validate(all()); }

}  // namespace PrivilegedHelperKit::PrivilegedTaskCatalog
