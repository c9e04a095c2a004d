/*
 * Works out whether a systemd socket unit is installed, enabled and open to the current user
 * through a group. `readHelperServiceStatus` puts the questions to systemctl and collects the
 * user's group access, then hands both to `mapHelperServiceStatus`, which decides from those
 * answers alone. Group access is judged twice, by what the account database lists and by what this
 * process holds, because the two can differ until the next login.
 */
#include "HelperServiceStatus.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "CommandKit/CommandRunner.hpp"

namespace ZelkorPro {

namespace {

// The first word systemctl printed, e.g. "enabled" or "failed".
std::string firstWord(const CommandKit::CommandResult& result) {
    const std::string text = result.trimmedStdout();
    const auto end = text.find_first_of(" \t\r\n");
    // Without any white space `end` is npos and the whole text is returned; empty output gives an
    // empty word, which matches none of the known states.
    return text.substr(0, end);
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool oneOf(const std::string& word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// systemd up to 253 reports a missing unit file only on standard error
// ("Failed to get unit file state for X: No such file or directory"); later versions
// print "not-found".
bool saysNotFound(const CommandKit::CommandResult& result) {
    // A command that did not start or did not finish is no evidence that the unit is missing.
    if (result.launchError || result.timedOut) return false;
    if (firstWord(result) == "not-found") return true;
    // The error text counts only when nothing was printed, so a warning beside a real state cannot
    // turn it into "not found".
    return result.trimmedStdout().empty() &&
           (contains(result.stderrText, "No such file or directory") ||
            contains(result.stderrText, "not found") || contains(result.stderrText, "does not exist"));
}

// The groups this process holds now. The buffer grows fourfold from 64 while `getgroups` fails;
// once a buffer above 65536 entries fails too, the list is given up and holds just the effective
// group.
std::vector<gid_t> sessionGroups() {
    std::vector<gid_t> groups(64);
    for (;;) {
        const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
        if (count >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            break;
        }
        if (groups.size() > 65536) {
            groups.clear();
            break;
        }
        groups.resize(groups.size() * 4);
    }
    // POSIX leaves open whether `getgroups` includes the effective group, so it is added here; a
    // duplicate does not matter to the search.
    groups.push_back(::getegid());
    return groups;
}

}  // namespace

// Both the probe and the mapping use this test, so they agree on when the second systemctl
// question matters.
bool isEnabledAnswer(const CommandKit::CommandResult& isEnabled) {
    if (isEnabled.launchError || isEnabled.timedOut) return false;
    return oneOf(firstWord(isEnabled), {"enabled", "enabled-runtime", "alias"});
}

// The order of the tests matters: the unit's own state is settled before group access is looked
// at, and each early return that sets no `rawValue` leaves the status at failed.
HelperServiceStatus mapHelperServiceStatus(const HelperSystemdAnswers& answers,
                                           const HelperGroupAccess& access) {
    HelperServiceStatus status;
    status.userName = access.userName;
    const CommandKit::CommandResult& enabled = answers.isEnabled;
    if (saysNotFound(enabled)) {
        status.rawValue = HelperServiceStatus::notFound;
        return status;
    }
    if (enabled.launchError || enabled.timedOut || enabled.outputTruncated) return status;  // failed

    const std::string word = firstWord(enabled);
    if (oneOf(word,
              {"disabled", "linked", "linked-runtime", "static", "indirect", "generated", "transient"})) {
        status.rawValue = HelperServiceStatus::notRegistered;
        return status;
    }
    if (!isEnabledAnswer(enabled)) return status;  // masked, masked-runtime, bad, or unreadable: failed

    // Any word but "failed" passes, so an "inactive" socket or a missing answer still goes on to
    // the group check.
    if (answers.isActive && !answers.isActive->launchError && firstWord(*answers.isActive) == "failed")
        return status;

    // What the session holds decides, whatever the database lists, since it is what counts when
    // the socket is opened.
    if (access.sessionHasGroup) {
        status.rawValue = HelperServiceStatus::enabled;
        return status;
    }
    // A user added to the group after logging in is listed but lacks it in the session, which
    // gives `newLogin`; a missing group or an unlisted user gives `notMember`.
    status.rawValue = HelperServiceStatus::requiresApproval;
    status.approvalGap = access.groupExists && access.listedAsMember ? HelperApprovalGap::newLogin
                                                                     : HelperApprovalGap::notMember;
    return status;
}

HelperGroupAccess readHelperGroupAccess(const std::string& group) {
    HelperGroupAccess access;
    const uid_t uid = ::geteuid();

    std::vector<char> buffer(16384);
    passwd user{};
    passwd* userFound = nullptr;
    // `getpwuid_r` returns 0 with a null result when the user has no entry, so both are tested.
    if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &userFound) == 0 && userFound) {
        access.userName = user.pw_name;
    }
    // The value -1 stands for no group, so a failed user lookup does not match a real one.
    const gid_t primaryGroup = userFound ? user.pw_gid : static_cast<gid_t>(-1);

    std::vector<char> groupBuffer(65536);
    ::group entry{};
    ::group* found = nullptr;
    if (::getgrnam_r(group.c_str(), &entry, groupBuffer.data(), groupBuffer.size(), &found) == 0 && found) {
        access.groupExists = true;
        // The member list usually omits users who have the group as their primary one, so that
        // case is compared by id.
        if (found->gr_gid == primaryGroup) access.listedAsMember = true;
        for (char** member = found->gr_mem; member && *member; ++member) {
            if (!access.userName.empty() && access.userName == *member) access.listedAsMember = true;
        }
        const auto groups = sessionGroups();
        access.sessionHasGroup = std::find(groups.begin(), groups.end(), found->gr_gid) != groups.end();
    }
    // Root opens the socket whatever its group.
    if (uid == 0) access.sessionHasGroup = true;
    return access;
}

HelperServiceStatus readHelperServiceStatus(const HelperServiceProbe& probe) {
    // Parsed output: a fixed locale and a plain search path for anything systemctl starts.
    const CommandKit::Environment environment{{"LC_ALL", "C"}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    constexpr double timeout = 10.0;
    constexpr std::int64_t outputLimit = 65536;

    HelperSystemdAnswers answers;
    answers.isEnabled = CommandKit::CommandRunner::run(probe.systemctlPath, {"is-enabled", probe.socketUnit},
                                                       timeout, outputLimit, environment, 0.5);
    if (isEnabledAnswer(answers.isEnabled)) {
        answers.isActive = CommandKit::CommandRunner::run(
            probe.systemctlPath, {"is-active", probe.socketUnit}, timeout, outputLimit, environment, 0.5);
    }
    const HelperGroupAccess access =
        probe.groupAccess ? probe.groupAccess(probe.helperGroup) : readHelperGroupAccess(probe.helperGroup);
    return mapHelperServiceStatus(answers, access);
}

}  // namespace ZelkorPro
