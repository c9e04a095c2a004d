// Reads this machine's boot id and the kernel's start times of real child processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "Platform/OwnProcess.hpp"
#include "Platform/RunName.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;

// A run that has ended, and one of the same pid in another lifetime, are not alive; this
// run is. A name that is not one of ours never is.
TEST(RunName, ARunIsAliveOnlyWhileThatVeryProcessRuns) {
    const std::string own = Platform::ownRunName();
    EXPECT_TRUE(Platform::runIsAlive(own)) << own;

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string name = Platform::ownRunName();
        (void)::write(ends[1], name.data(), name.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string childName;
    char buffer[256];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) childName.append(buffer, got);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(Platform::runIsAlive(childName)) << childName;

    const std::size_t boot = own.find(':');
    const std::size_t pid = own.find(':', boot + 1);
    const std::string otherLifetime = own.substr(0, pid + 1) + "1" + own.substr(pid + 1);
    const std::string otherBoot = "00000000-0000-0000-0000-000000000000" + own.substr(boot);
    for (const std::string& name : {otherLifetime, otherBoot, std::string(), std::string("::"),
                                    own.substr(0, pid), own + "x", own.substr(0, boot) + ":-1:5"}) {
        EXPECT_FALSE(Platform::runIsAlive(name)) << name;
    }
}

TEST(RunName, TheFirstRunnableCandidateIsTakenAndNothingElse) {
    PlatformTest::TempDir dir;
    const fs::path plain = dir.path() / "plain";
    const fs::path runnable = dir.path() / "runnable";
    const fs::path folder = dir.path() / "folder";
    std::ofstream(plain) << "x";
    std::ofstream(runnable) << "#!/bin/sh\n";
    ::chmod(runnable.c_str(), 0700);
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(Platform::firstRunnable({dir.path() / "missing", plain, folder, runnable}), runnable);
    EXPECT_EQ(Platform::firstRunnable({plain, folder, fs::path()}), std::nullopt);
}

}  // namespace
