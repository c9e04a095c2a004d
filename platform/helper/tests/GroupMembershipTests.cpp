// The group reader against the system's own `id`: the same user name, and every group
// `id -Gn` names is one this process carries; a group nobody defined is not there.
#include "Platform/GroupMembership.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

std::string commandOutput(const char* command) {
    std::string out;
    if (FILE* pipe = ::popen(command, "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(GroupMembership, AgreesWithIdOnTheUserAndEveryGroupItNames) {
    const std::string user = commandOutput("/usr/bin/id -un");
    const std::string groups = commandOutput("/usr/bin/id -Gn");
    if (user.empty() || groups.empty()) GTEST_SKIP() << "id gave no answer here";
    std::istringstream names(groups);
    std::string name;
    int checked = 0;
    while (names >> name) {
        const auto membership = Platform::readGroupMembership(name);
        EXPECT_EQ(membership.userName, user) << name;
        EXPECT_TRUE(membership.groupExists) << name;
        EXPECT_TRUE(membership.processHasGroup) << name;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(GroupMembership, AGroupNobodyDefinedIsAbsent) {
    const auto membership = Platform::readGroupMembership("zp-no-such-group");
    EXPECT_FALSE(membership.groupExists);
    EXPECT_FALSE(membership.processHasGroup);
    EXPECT_FALSE(membership.listsUser);
    EXPECT_FALSE(membership.isPrimaryGroup);
}

}  // namespace
