/*
 * Writes cgroup files for six pids into a fixture tree and checks the unit a resolver finds for
 * each. One resolver serves the whole test, so the order counts: lookups fill its cache, a
 * rewritten file shows that the cached answer is used, and pruning then forces a fresh lookup.
 */
#include <gtest/gtest.h>

#include "ProcFixture.hpp"
#include "MonitorKit/ProcessServiceResolver.hpp"

using namespace MonitorKit;
using TestSupport::ProcFixture;

TEST(ProcessServiceResolverTest, ResolvesUnitsCachesAbsencesAndPrunes) {
    ProcFixture proc;
    struct Case {
        int pid;
        const char* cgroup;
        std::optional<std::string> unit;
    };
    const std::vector<Case> cases{
        {31, "0::/system.slice/ssh.service\n", "ssh.service"},
        {32, "12:pids:/system.slice/cron.service\n1:name=systemd:/system.slice/cron.service\n", "cron.service"},
        {33, "0::/user.slice/user-1000.slice/user@1000.service/session.slice/pipewire.service\n",
         "pipewire.service"},
        {34, "0::/user.slice/user-1000.slice/session-3.scope\n", "session-3.scope"},
        {35, "0::/docker/3f4e5d\n", std::nullopt},  // no systemd
        {36, "", std::nullopt},
    };
    for (const auto& c : cases) {
        proc.add({c.pid, "p", 1, c.pid, 100, 0, "", ""});
        proc.write(std::to_string(c.pid) + "/cgroup", c.cgroup);
    }
    ProcessServiceResolver resolver(proc.roots());
    for (const auto& c : cases) EXPECT_EQ(resolver.service(c.pid), c.unit) << c.pid;
    // Pids 35 and 36 have no unit but still take an entry.
    EXPECT_EQ(resolver.cachedCount(), cases.size());

    // A cached absence is not looked up again while the process lives.
    proc.write("35/cgroup", "0::/system.slice/late.service\n");
    EXPECT_EQ(resolver.service(35), std::nullopt);

    // Keeping only 31 drops the absence held for 35, so its next lookup reads the rewritten file.
    resolver.prune({31});
    EXPECT_EQ(resolver.cachedCount(), 1u);
    EXPECT_EQ(resolver.service(35), "late.service");
    resolver.prune({});
    EXPECT_EQ(resolver.cachedCount(), 0u);
}
