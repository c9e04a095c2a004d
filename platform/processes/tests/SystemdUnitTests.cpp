/*
 * Checks how the text of a process's cgroup file is turned into the name of the systemd unit the
 * process belongs to. The first test runs parseSystemdUnit over a table of literal texts, where
 * nullopt means that no unit may be named. The second writes a cgroup file into a temporary proc
 * folder and reads it back by pid through readSystemdUnit.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/SystemdUnit.hpp"
#include "TempDir.hpp"

using Platform::parseSystemdUnit;

TEST(SystemdUnitTest, CgroupFixtures) {
    struct Case {
        const char* name;
        const char* cgroup;
        std::optional<std::string> unit;
    };
    const std::vector<Case> cases{
        {"v2 system service", "0::/system.slice/ssh.service\n", "ssh.service"},
        {"v2 templated service", "0::/system.slice/system-getty.slice/getty@tty1.service\n",
         "getty@tty1.service"},
        {"service with a delegated sub-cgroup", "0::/system.slice/docker.service/payload\n",
         "docker.service"},
        {"user app scope",
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-4242.scope\n",
         "app-gnome-firefox\\x2desr-4242.scope"},
        {"user service", "0::/user.slice/user-1000.slice/user@1000.service/session.slice/pipewire.service\n",
         "pipewire.service"},
        {"user manager itself", "0::/user.slice/user-1000.slice/user@1000.service/init.scope\n",
         "user@1000.service"},
        {"session scope", "0::/user.slice/user-1000.slice/session-3.scope\n", "session-3.scope"},
        {"system manager", "0::/init.scope\n", "init.scope"},
        {"v1 hybrid",
         "12:pids:/system.slice/cron.service\n11:memory:/system.slice/cron.service\n"
         "1:name=systemd:/system.slice/cron.service\n0::/system.slice/cron.service\n",
         "cron.service"},
        {"pure v1", "4:cpu,cpuacct:/\n1:name=systemd:/user.slice/user-1000.slice/session-2.scope\n",
         "session-2.scope"},
        {"hybrid with an empty unified path", "1:name=systemd:/system.slice/rsyslog.service\n0::/\n",
         "rsyslog.service"},
        {"removed cgroup", "0::/system.slice/gone.service (deleted)\n", "gone.service"},
        {"root cgroup", "0::/\n", std::nullopt},
        {"container root", "9:name=systemd:/\n4:memory:/process_api/f6dc\n0::/\n", std::nullopt},
        {"slices only", "0::/user.slice/user-1000.slice\n", std::nullopt},
        {"not systemd", "0::/docker/3f4e5d\n", std::nullopt},
        {"bare suffix", "0::/system.slice/.service\n", std::nullopt},
        {"foreign characters", "0::/system.slice/evil\xff.service\n", std::nullopt},
        {"relative path", "0::system.slice/ssh.service\n", std::nullopt},
        {"controllers on the v2 line do not count", "0:cpu:/system.slice/x.service\n", std::nullopt},
        {"garbage", "hello world\n\x01\x02:::\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // Puts the row's name into the failure message, since all rows fail on the same line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseSystemdUnit(c.cgroup), c.unit);
    }
}

TEST(SystemdUnitTest, ReadsTheCgroupFileOfAProcess) {
    PlatformTest::TempDir proc;
    std::filesystem::create_directories(proc / "17");
    std::ofstream(proc / "17" / "cgroup") << "0::/system.slice/nginx.service\n";
    const Platform::SystemRoots roots{proc.path()};
    EXPECT_EQ(Platform::readSystemdUnit(17, roots), "nginx.service");
    // Pid 18 has no folder here and 0 is no process id: both give nullopt.
    EXPECT_EQ(Platform::readSystemdUnit(18, roots), std::nullopt);
    EXPECT_EQ(Platform::readSystemdUnit(0, roots), std::nullopt);
}
