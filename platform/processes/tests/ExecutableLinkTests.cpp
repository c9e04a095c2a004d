// Builds fake process folders, and runs a copy of a real program whose file is then removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Platform/ExecutableLink.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessUsage.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

namespace fs = std::filesystem;

// Every reader of an exe link (this process's own, another process's record and its
// sampled identity, and the name taken from it) drops the mark by one rule.
TEST(ExecutableLink, EveryReaderDropsOnlyTheKernelsTrailingMark) {
    PlatformTest::TempDir proc;
    fs::create_directories(proc.path() / "self");
    fs::create_directories(proc.path() / "7");
    // A name the kernel cut at 15 bytes, so that the exe link's file name completes it.
    std::ofstream(proc.path() / "7" / "stat")
        << "7 (zelkor-assistan) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 500 0 0 0\n";
    Platform::SystemRoots roots;
    roots.proc = proc.path();

    const struct {
        std::string target;
        std::string path;
        std::string name;
    } cases[] = {
        {"/usr/bin/zelkor-assistanx (deleted)", "/usr/bin/zelkor-assistanx", "zelkor-assistanx"},
        {"/opt/a (deleted) b/zelkor-assistany", "/opt/a (deleted) b/zelkor-assistany", "zelkor-assistany"},
        {"/usr/bin/zelkor-assistanz (deleted) (deleted)", "/usr/bin/zelkor-assistanz (deleted)",
         "zelkor-assistanz (deleted)"},
        {"/usr/bin/zelkor-assistanw(deleted)", "/usr/bin/zelkor-assistanw(deleted)",
         "zelkor-assistanw(deleted)"},
        {" (deleted)", " (deleted)", "zelkor-assistan"},
        {"/usr/bin/zelkor-assistanv", "/usr/bin/zelkor-assistanv", "zelkor-assistanv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Platform::withoutDeletedMark(c.target), c.path);
        for (const char* folder : {"self", "7"}) {
            fs::remove(proc.path() / folder / "exe");
            fs::create_symlink(c.target, proc.path() / folder / "exe");
        }
        EXPECT_EQ(Platform::readOwnExecutable(proc.path()), c.path);
        const auto record = Platform::readProcessRecord(7, roots);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->exePath, c.path);
        EXPECT_EQ(Platform::processName(*record), c.name);
        const auto identity = Platform::readProcessIdentity(7, "zelkor-assistan", roots);
        EXPECT_EQ(identity.path, c.path);
        EXPECT_EQ(identity.name, c.name);
    }
}

// What the kernel really writes for a program whose file was removed while it runs,
// from a folder whose own name carries the same words.
TEST(ExecutableLink, ProgramRemovedWhileRunningIsNamedByItsFormerPath) {
    PlatformTest::TempDir dir;
    const fs::path folder = dir.path() / "old (deleted) tools";
    fs::create_directories(folder);
    const fs::path program = folder / "zelkor-sleeper";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), "zelkor-sleeper", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the exec has happened the link still names this test's own binary.
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    std::optional<Platform::ProcessRecord> record;
    while (std::chrono::steady_clock::now() < deadline) {
        record = Platform::readProcessRecord(child);
        if (record && record->exePath == program.string()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(record);
    ASSERT_EQ(record->exePath, program.string());
    fs::remove(program);

    std::string link(4096, '\0');
    const ssize_t n =
        ::readlink(("/proc/" + std::to_string(child) + "/exe").c_str(), link.data(), link.size());
    ASSERT_GT(n, 0);
    link.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(link, program.string() + " (deleted)") << "the kernel's own mark";

    record = Platform::readProcessRecord(child);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->exePath, program.string());
    const auto identity = Platform::readProcessIdentity(child, record->stat.comm);
    EXPECT_EQ(identity.path, program.string());
    EXPECT_EQ(identity.name, "zelkor-sleeper");

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace
