#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Platform {

/// What the user and group databases (through NSS, so /etc/group as well as a
/// directory service) and this process's credentials say about one group and the
/// process's effective user.
struct GroupMembership {
    /// The login name of the effective user; empty when the user has no entry.
    std::string userName;
    bool isRoot = false;
    /// The group has an entry.
    bool groupExists = false;
    /// The group is the user's primary group in the password database.
    bool isPrimaryGroup = false;
    /// The group's member list names the user.
    bool listsUser = false;
    /// The process carries the group now (effective or supplementary): what a
    /// group-owned socket checks. A user added to the group later only gets it at
    /// the next login.
    bool processHasGroup = false;

    bool operator==(const GroupMembership&) const = default;
};

/// Reads `group` and the effective user from the databases, and this process's groups.
/// Never throws; what cannot be read stays false or empty.
GroupMembership readGroupMembership(const std::string& group);

/// This process's supplementary groups and its effective group.
std::vector<gid_t> readProcessGroups();

}  // namespace Platform
