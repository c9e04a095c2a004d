#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/SystemdUnit.hpp"
#include "ProcFixture.hpp"
#include "MonitorKit/SystemdServiceLookup.hpp"

using namespace MonitorKit;
using TestSupport::ProcFixture;

TEST(SystemdServiceLookupTest, CachesPerProcessIncarnation) {
    ProcFixture proc;
    proc.add({10, "sshd", 1, 10, 500, 0, "/usr/sbin/sshd", ""});
    proc.write("10/cgroup", "0::/system.slice/ssh.service\n");
    proc.add({11, "bash", 10, 11, 600, 1000, "/usr/bin/bash", ""});
    proc.write("11/cgroup", "0::/\n");
    SystemdServiceLookup lookup(proc.roots());

    EXPECT_EQ(lookup.service(10), "ssh.service");
    EXPECT_EQ(lookup.service(11), std::nullopt);
    EXPECT_EQ(lookup.cachedCount(), 2u);  // absences are cached as well

    // The same process answers from the cache even when its cgroup file moves.
    proc.write("10/cgroup", "0::/system.slice/other.service\n");
    EXPECT_EQ(lookup.service(10), "ssh.service");

    // A new process under the same pid (another start time) is looked up afresh.
    proc.add({10, "nginx", 1, 10, 900, 33, "/usr/sbin/nginx", ""});
    EXPECT_EQ(lookup.service(10), "other.service");

    EXPECT_EQ(lookup.service(12), std::nullopt);  // no such process: nothing cached
    EXPECT_EQ(lookup.service(0), std::nullopt);
    EXPECT_EQ(lookup.cachedCount(), 3u);
}

TEST(SystemdServiceLookupTest, StaysWithinItsCapacityDroppingTheOldest) {
    ProcFixture proc;
    SystemdServiceLookup lookup(proc.roots(), 3);
    for (int pid = 20; pid < 30; ++pid) {
        proc.add({pid, "w", 1, pid, 100, 0, "", ""});
        proc.write(std::to_string(pid) + "/cgroup",
                   "0::/system.slice/w" + std::to_string(pid) + ".service\n");
        EXPECT_EQ(lookup.service(pid), "w" + std::to_string(pid) + ".service");
        EXPECT_EQ(lookup.cachedCount(), static_cast<std::size_t>(std::min(pid - 19, 3))) << pid;
    }
    // Every process moves to another unit: the three newest still answer from the
    // cache, an evicted one is read again.
    for (int pid = 20; pid < 30; ++pid) proc.write(std::to_string(pid) + "/cgroup", "0::/system.slice/moved.service\n");
    EXPECT_EQ(lookup.service(29), "w29.service");
    EXPECT_EQ(lookup.service(27), "w27.service");
    EXPECT_EQ(lookup.service(26), "moved.service");
}

TEST(SystemdServiceLookupLiveTest, CachesThisProcessAndNotAnExitedOne) {
    SystemdServiceLookup lookup;
    EXPECT_EQ(lookup.service(::getpid()), Platform::readSystemdUnit(::getpid()));
    EXPECT_EQ(lookup.cachedCount(), 1u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(lookup.service(child), std::nullopt);  // gone: nothing to look up, nothing kept
    EXPECT_EQ(lookup.cachedCount(), 1u);
}
