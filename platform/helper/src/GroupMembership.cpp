/*
 * Collects what the user and group databases say about the effective user and one group, and sets
 * it beside the groups the process carries right now. The two can differ, because a process keeps
 * its groups while the databases change.
 */
#include "Platform/GroupMembership.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace Platform {

std::vector<gid_t> readProcessGroups() {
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
        // getgroups fails when the array is too small, so it grows fourfold: 64, 256, 1024 and so
        // on, until a size above 65536 has failed too.
        groups.resize(groups.size() * 4);
    }
    // getgroups need not report the effective group, so it is added; it may then appear twice.
    groups.push_back(::getegid());
    return groups;
}

GroupMembership readGroupMembership(const std::string& group) {
    GroupMembership membership;
    const uid_t uid = ::geteuid();
    membership.isRoot = uid == 0;

    std::vector<char> buffer(16384);
    passwd user{};
    passwd* userFound = nullptr;
    if (::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &userFound) == 0 && userFound) {
        membership.userName = user.pw_name;
    }

    // Large groups list many members: a generous buffer rather than a retry loop.
    std::vector<char> groupBuffer(65536);
    ::group entry{};
    ::group* found = nullptr;
    if (::getgrnam_r(group.c_str(), &entry, groupBuffer.data(), groupBuffer.size(), &found) == 0 && found) {
        membership.groupExists = true;
        // Without the userFound test, a missing user's zeroed pw_gid would match group 0.
        membership.isPrimaryGroup = userFound && found->gr_gid == user.pw_gid;
        for (char** member = found->gr_mem; member && *member; ++member) {
            if (!membership.userName.empty() && membership.userName == *member) membership.listsUser = true;
        }
        const auto groups = readProcessGroups();
        membership.processHasGroup = std::find(groups.begin(), groups.end(), found->gr_gid) != groups.end();
    }
    return membership;
}

}  // namespace Platform
