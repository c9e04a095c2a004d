// Reads this machine's boot id and holds real files locked from real child processes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "Platform/OwnProcess.hpp"
#include "Platform/RunName.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;

std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Reads one line from `fd`, the rest left in the pipe.
std::string readLine(int fd) {
    std::string line;
    for (char c; ::read(fd, &c, 1) == 1 && c != '\n';) line += c;
    return line;
}

bool isThere(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The second run of the namespace test below: names itself in the folder it is given and
// holds that name until its standard input closes.
TEST(RunNameChild, HoldsItsNameUntilItsInputCloses) {
    const char* folder = std::getenv("ZELKOR_RUN_NAME_FOLDER");
    if (!folder) GTEST_SKIP() << "started by the namespace test";
    std::cout << "name " << Platform::ownRunName(folder) << std::endl;
    std::string rest;
    std::getline(std::cin, rest);
}

// A run is running while its process runs and ended once it has, also when it was killed;
// a name that is not one of ours, or whose file is not there, cannot be told; another
// boot's has ended.
TEST(RunName, ARunIsRunningOnlyWhileThatVeryProcessRuns) {
    PlatformTest::TempDir dir;
    const fs::path folder = dir.path() / "runs";
    const std::string own = Platform::ownRunName(folder);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(Platform::runState(own), Platform::RunState::running) << own;
    EXPECT_EQ(Platform::ownRunName(dir.path() / "elsewhere"), own) << "one name for the whole run";

    // A child that names itself, says its name, then is killed while it holds it.
    int names[2];
    int hold[2];
    ASSERT_EQ(::pipe(names), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(names[0]);
        ::close(hold[1]);
        // This process's name is inherited; a new held file is what a new run makes.
        auto held = Platform::HeldFile::make(folder);
        const std::string name = own.substr(0, 37) + (held ? held->path().string() : std::string());
        (void)::write(names[1], (name + "\n").data(), name.size() + 1);
        char c;
        (void)::read(hold[0], &c, 1);
        ::_exit(0);
    }
    ::close(names[1]);
    ::close(hold[0]);
    const std::string childName = readLine(names[0]);
    ::close(names[0]);
    ASSERT_EQ(childName.find(own.substr(0, 37) + '/'), 0u) << childName;
    EXPECT_EQ(Platform::runState(childName), Platform::RunState::running) << childName;
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(hold[1]);
    const fs::path childFile = childName.substr(37);
    EXPECT_TRUE(isThere(childFile)) << "a killed run leaves its file, unheld";
    EXPECT_EQ(Platform::runState(childName), Platform::RunState::ended);
    EXPECT_TRUE(isThere(childFile)) << "telling removes nothing";
    EXPECT_EQ(Platform::holderState(childFile, true), Platform::RunState::ended);
    EXPECT_FALSE(isThere(childFile)) << "found unheld and cleared away";
    EXPECT_EQ(Platform::runState(childName), Platform::RunState::unknown) << "a missing file proves nothing";

    // A run still running whose file was cleared away under it (anything emptying the state
    // folder), or whose folder of that name is its own (a sandbox's): not ended.
    {
        auto live = Platform::HeldFile::make(folder);
        ASSERT_TRUE(live);
        const std::string liveName = own.substr(0, 37) + live->path().string();
        ASSERT_EQ(::unlink(live->path().c_str()), 0);
        EXPECT_EQ(Platform::runState(liveName), Platform::RunState::unknown) << liveName;
    }

    // Someone's file outside our folder, unheld: ended, but never removed.
    const fs::path foreign = dir.path() / "0123456789abcdef0123456789abcdef";
    std::ofstream(foreign) << "x";
    const std::string boot = own.substr(0, 36);
    EXPECT_EQ(Platform::runState(boot + ':' + foreign.string()), Platform::RunState::ended);
    EXPECT_TRUE(isThere(foreign));

    const std::string otherBoot = "00000000-0000-0000-0000-000000000000" + own.substr(36);
    EXPECT_EQ(Platform::runState(otherBoot), Platform::RunState::ended);
    for (const std::string& name :
         {std::string(), std::string("::"), boot, boot + ":", boot + ":1234:5678", boot + ":runs/x",
          boot + ':' + (dir.path() / "missing-folder" / "0123456789abcdef0123456789abcdef").string(),
          boot + ':' + folder.string() + "/.0123456789abcdef0123456789abcdef", own.substr(1)}) {
        EXPECT_EQ(Platform::runState(name), Platform::RunState::unknown) << name;
    }
}

// A run in another PID namespace and another time namespace (as a sandboxed copy runs) has
// a pid and a start time that mean nothing here: it is still told running while it runs,
// and ended once it has.
TEST(RunName, ARunInAnotherPidAndTimeNamespaceIsToldRunning) {
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    PlatformTest::TempDir dir;
    const fs::path folder = dir.path() / "runs";
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::setenv("ZELKOR_RUN_NAME_FOLDER", folder.c_str(), 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        ::execl("/usr/bin/unshare", "unshare", "--pid", "--fork", "--mount-proc", "--time", "--boottime", "86400",
                self.c_str(), "--gtest_filter=RunNameChild.*", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's test runner talks first; its name line follows, or its output ends.
    std::string name;
    std::string line;
    for (char c; name.empty() && ::read(fromChild[0], &c, 1) == 1;) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("name ", 0) == 0) name = line.substr(5);
        line.clear();
    }
    if (name.empty()) {
        ::close(toChild[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        GTEST_SKIP() << "this kernel gives no PID and time namespace here";
    }
    EXPECT_EQ(Platform::runState(name), Platform::RunState::running) << name;
    ::close(toChild[1]);
    (void)readAll(fromChild[0]);
    ::close(fromChild[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Platform::runState(name), Platform::RunState::ended) << name;
}

// A run that quits cleanly leaves its file, unheld, so the next start on this boot can tell
// it ended and take what it left. Such files go once no stored name needs them; a held one
// never does, nor one a name still points to.
TEST(RunName, ARunThatQuitsLeavesItsFileUntilNothingNamesIt) {
    PlatformTest::TempDir dir;
    const fs::path folder = dir.path() / "runs";
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        ::setenv("ZELKOR_RUN_NAME_FOLDER", folder.c_str(), 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        ::execl(self.c_str(), self.c_str(), "--gtest_filter=RunNameChild.*", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    std::string quitter;
    std::string line;
    for (char c; quitter.empty() && ::read(fromChild[0], &c, 1) == 1;) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("name ", 0) == 0) quitter = line.substr(5);
        line.clear();
    }
    ASSERT_FALSE(quitter.empty());
    EXPECT_EQ(Platform::runState(quitter), Platform::RunState::running) << quitter;
    ::close(toChild[1]);
    (void)readAll(fromChild[0]);
    ::close(fromChild[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a clean quit, exit handlers and all";
    const fs::path quitterFile = quitter.substr(37);
    EXPECT_TRUE(isThere(quitterFile)) << "left where it was";
    EXPECT_EQ(Platform::runState(quitter), Platform::RunState::ended) << "the next start can take its items";

    // Another quit run's file, and one still held.
    std::optional<Platform::HeldFile> gone = Platform::HeldFile::make(folder);
    ASSERT_TRUE(gone);
    const fs::path goneFile = gone->path();
    gone->leave();
    auto held = Platform::HeldFile::make(folder);
    ASSERT_TRUE(held);

    Platform::clearUnheldRuns(folder, {quitterFile});
    EXPECT_TRUE(isThere(quitterFile)) << "a stored name still points to it";
    EXPECT_FALSE(isThere(goneFile)) << "unheld and named by nothing";
    EXPECT_TRUE(isThere(held->path())) << "held";
    Platform::clearUnheldRuns(folder, {});
    EXPECT_FALSE(isThere(quitterFile));
    EXPECT_TRUE(isThere(held->path()));
    EXPECT_EQ(Platform::holderState(held->path()), Platform::RunState::running);
}

// What a held file holds is read back; one let go stays, unheld; one dropped is gone.
TEST(RunName, AHeldFileIsHeldUntilItIsLetGoOrDropped) {
    PlatformTest::TempDir dir;
    const fs::path folder = dir.path() / "held";
    auto held = Platform::HeldFile::make(folder, "one\n");
    ASSERT_TRUE(held);
    EXPECT_EQ(Platform::holderState(held->path()), Platform::RunState::running);
    EXPECT_TRUE(held->rewrite("two\n"));
    std::ifstream in(held->path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two\n");
    const fs::path kept = held->path();
    held->leave();
    EXPECT_EQ(Platform::holderState(kept), Platform::RunState::ended);
    EXPECT_TRUE(isThere(kept));
    EXPECT_EQ(Platform::holderState(kept, true), Platform::RunState::ended);
    EXPECT_FALSE(isThere(kept));

    fs::path dropped;
    {
        auto other = Platform::HeldFile::make(folder);
        ASSERT_TRUE(other);
        dropped = other->path();
    }
    EXPECT_FALSE(isThere(dropped));
    EXPECT_EQ(Platform::holderState(dropped), Platform::RunState::unknown) << "gone tells nothing";
    EXPECT_EQ(Platform::holderState(dir.path() / "no-folder" / "x"), Platform::RunState::unknown);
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
