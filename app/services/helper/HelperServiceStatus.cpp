/*
 * Finds out whether this session can use the daemon by asking systemctl about its socket unit and
 * combining the answer with the session's group access. readHelperServiceStatus gathers the facts,
 * running processes and reading the group on the way; mapHelperServiceStatus then decides from
 * those values alone, so its cases can be checked without a running systemd.
 */
#include "HelperServiceStatus.hpp"

#include <algorithm>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/GroupMembership.hpp"

namespace ZelkorPro {

namespace {

// The first word systemctl printed, e.g. "enabled" or "failed".
std::string firstWord(const CommandKit::CommandResult& result) {
    const std::string text = result.trimmedStdout();
    const auto end = text.find_first_of(" \t\r\n");
    // Without a separator `end` is npos and substr returns the whole text, so empty output gives
    // an empty word.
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
    // A run that never started or was cut off proves nothing about the unit, so it must not be
    // reported as missing.
    if (result.launchError || result.timedOut) return false;
    if (firstWord(result) == "not-found") return true;
    // Standard output has to be empty here: a state word that was printed outranks anything said
    // on standard error.
    return result.trimmedStdout().empty() &&
           (contains(result.stderrText, "No such file or directory") ||
            contains(result.stderrText, "not found") || contains(result.stderrText, "does not exist"));
}

}  // namespace

bool isEnabledAnswer(const CommandKit::CommandResult& isEnabled) {
    if (isEnabled.launchError || isEnabled.timedOut) return false;
    return oneOf(firstWord(isEnabled), {"enabled", "enabled-runtime", "alias"});
}

HelperServiceStatus mapHelperServiceStatus(const HelperSystemdAnswers& answers,
                                           const HelperGroupAccess& access) {
    // rawValue starts as `failed`, so each early return below that does not assign it reports a
    // failure.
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

    // Only the word "failed" counts against the unit. With "inactive", or with no is-active answer
    // at all, the decision goes on to group access.
    if (answers.isActive && !answers.isActive->launchError && firstWord(*answers.isActive) == "failed")
        return status;

    if (access.sessionHasGroup) {
        status.rawValue = HelperServiceStatus::enabled;
        return status;
    }
    // A new login helps only if the group exists and already names the user. A user listed in it
    // whose session lacks the group gets newLogin; if the group does not exist, the answer is
    // notMember.
    status.rawValue = HelperServiceStatus::requiresApproval;
    status.approvalGap = access.groupExists && access.listedAsMember ? HelperApprovalGap::newLogin
                                                                     : HelperApprovalGap::notMember;
    return status;
}

HelperGroupAccess readHelperGroupAccess(const std::string& group) {
    const Platform::GroupMembership membership = Platform::readGroupMembership(group);
    HelperGroupAccess access;
    access.userName = membership.userName;
    access.groupExists = membership.groupExists;
    // Both are checked because a group's member list usually leaves out users who have it as their
    // primary group.
    access.listedAsMember = membership.isPrimaryGroup || membership.listsUser;
    // Root opens the socket whatever its group.
    access.sessionHasGroup = membership.processHasGroup || membership.isRoot;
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
    // An empty groupAccess function tests false, which selects the real group databases.
    const HelperGroupAccess access =
        probe.groupAccess ? probe.groupAccess(probe.helperGroup) : readHelperGroupAccess(probe.helperGroup);
    return mapHelperServiceStatus(answers, access);
}

}  // namespace ZelkorPro
