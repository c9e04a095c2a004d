#pragma once

#include <functional>
#include <optional>
#include <string>

#include "CommandKit/CommandResult.hpp"

namespace ZelkorPro {

/// Whether this login session can open the daemon's socket, which systemd creates as
/// root:<helper group> with mode 0660.
struct HelperGroupAccess {
    /// The helper group is known to the system.
    bool groupExists = false;
    /// The process runs as root or carries the group (primary or supplementary).
    bool sessionHasGroup = false;
    /// The user appears in the group (member list or primary group), whether or not
    /// this session has picked that up yet.
    bool listedAsMember = false;
    /// The login name of the process's user; empty when unknown.
    std::string userName;

    bool operator==(const HelperGroupAccess&) const = default;
};

/// What is still missing when the daemon is enabled but this session cannot use it.
enum class HelperApprovalGap {
    /// Nothing: the session may talk to the daemon.
    none,
    /// The user was added to the helper group after this session began: a new login is needed.
    newLogin,
    /// The user is not in the helper group at all.
    notMember,
};

/// The service status of the daemon in the raw form the install-state mapper takes.
struct HelperServiceStatus {
    static constexpr int notRegistered = 0;
    static constexpr int enabled = 1;
    static constexpr int requiresApproval = 2;
    static constexpr int notFound = 3;
    /// Any value outside 0…3 maps to `failed`; this is the one the reader uses.
    static constexpr int failed = 4;

    int rawValue = failed;
    /// Set when rawValue is `requiresApproval`.
    HelperApprovalGap approvalGap = HelperApprovalGap::none;
    /// The user the approval concerns (for the approval text).
    std::string userName;

    bool operator==(const HelperServiceStatus&) const = default;
};

/// The two systemd answers about the daemon's socket unit: `systemctl is-enabled`
/// and, only for an enabled unit, `systemctl is-active`.
struct HelperSystemdAnswers {
    CommandKit::CommandResult isEnabled;
    std::optional<CommandKit::CommandResult> isActive;
};

/// True when the `is-enabled` answer says the unit is enabled (so `is-active` is worth asking).
bool isEnabledAnswer(const CommandKit::CommandResult& isEnabled);

/// Maps systemd's answers and the session's group access onto the raw status:
/// a unit that does not exist → notFound; disabled (or only linked, static…) →
/// notRegistered; masked, bad, a failed socket or an answer that cannot be read →
/// failed; enabled → enabled when this session may open the socket, otherwise
/// requiresApproval with the gap. An `is-active` that cannot reach a service manager
/// is ignored: without one nothing can be said about failure.
HelperServiceStatus mapHelperServiceStatus(const HelperSystemdAnswers& answers,
                                           const HelperGroupAccess& access);

/// How to ask the system about the daemon.
struct HelperServiceProbe {
    std::string systemctlPath = "/usr/bin/systemctl";
    std::string socketUnit = "zelkor-pro-helper.socket";
    std::string helperGroup = "zelkor-pro";
    /// Reads the session's access to a group; the real one by default.
    std::function<HelperGroupAccess(const std::string& group)> groupAccess;
};

/// This process's access to `group` from the user and group databases.
HelperGroupAccess readHelperGroupAccess(const std::string& group);

/// Runs systemctl (absolute path, argument list, LC_ALL=C) and maps its answers.
/// Blocking, up to about 20 s: call it off the GUI thread. Never throws.
HelperServiceStatus readHelperServiceStatus(const HelperServiceProbe& probe);

}  // namespace ZelkorPro
