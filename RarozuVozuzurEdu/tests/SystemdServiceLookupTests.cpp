#include <gtest/gtest.h>

#include "ProcFixture.hpp"
#include "RarozuVozuzurEdu/SystemdServiceLookup.hpp"

using namespace RarozuVozuzurEdu;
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

TEST(SystemdServiceLookupTest, StaysWithinItsCapacity) {
    ProcFixture proc;
    SystemdServiceLookup lookup(proc.roots(), 3);
    for (int pid = 20; pid < 30; ++pid) {
        proc.add({pid, "w", 1, pid, 100, 0, "", ""});
        proc.write(std::to_string(pid) + "/cgroup",
                   "0::/system.slice/w" + std::to_string(pid) + ".service\n");
        EXPECT_EQ(lookup.service(pid), "w" + std::to_string(pid) + ".service");
        EXPECT_LE(lookup.cachedCount(), 3u);
    }
}

TEST(SystemdServiceLookupLiveTest, AnswersForThisProcessWithoutFailing) {
    SystemdServiceLookup lookup;
    // Whatever the machine's cgroup layout, the answer is stable for one process.
    EXPECT_EQ(lookup.service(::getpid()), lookup.service(::getpid()));
}
