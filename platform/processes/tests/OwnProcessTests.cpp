// Builds fake /proc/self trees and reads the child's /proc entries: the subject is those files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "Platform/OwnProcess.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The texts carry explicit lengths because a plain literal would stop at its first NUL. In the
// second case, 7 bytes give three words, the middle one empty, since two NULs stand side by side.
TEST(OwnProcess, CommandLineWordsKeepSpacesAndEmptyWords) {
    const struct {
        std::string text;
        Words words;
    } cases[] = {
        {std::string("zelkor-pro\0--tray\0", 18), {"zelkor-pro", "--tray"}},
        {std::string("a b\0\0c\0", 7), {"a b", "", "c"}},
        {std::string("no-final-nul", 12), {"no-final-nul"}},
        {std::string(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::parseCommandLine(c.text), c.words) << c.text;
}

TEST(OwnProcess, ExecutableDropsTheKernelsDeletedMarkOnly) {
    PlatformTest::TempDir proc;
    fs::create_directories(proc.path() / "self");
    EXPECT_EQ(Platform::readOwnExecutable(proc.path()), (proc.path() / "self" / "exe").string())
        << "an unreadable link stands for itself";

    const struct {
        const char* target;
        const char* expected;
    } cases[] = {
        {"/usr/bin/zelkor-pro (deleted)", "/usr/bin/zelkor-pro"},
        {"/opt/my (deleted) apps/zelkor-pro", "/opt/my (deleted) apps/zelkor-pro"},
        {"/usr/bin/zelkor-pro", "/usr/bin/zelkor-pro"},
    };
    for (const auto& c : cases) {
        // A symlink cannot be created over an existing one, so the previous case's link goes
        // first; on the first pass there is nothing to remove. The targets need not exist, as only
        // the link's text matters.
        fs::remove(proc.path() / "self" / "exe");
        fs::create_symlink(c.target, proc.path() / "self" / "exe");
        EXPECT_EQ(Platform::readOwnExecutable(proc.path()), c.expected);
    }

    // The temporary stream is closed at the end of this statement, so the 22 bytes are in the file
    // before they are read back.
    std::ofstream(proc.path() / "self" / "cmdline") << std::string("zelkor-pro\0--open\0x y\0", 22);
    EXPECT_EQ(Platform::readOwnCommandLine(proc.path()), (Words{"zelkor-pro", "--open", "x y"}));
}

TEST(OwnProcess, DetachedProgramRunsInItsOwnSessionWithoutOurDescriptors) {
    PlatformTest::TempDir dir;
    const fs::path report = dir.path() / "report";
    // A descriptor without close-on-exec, as a lock or socket opened carelessly would be.
    const int leaky = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which the program may have open anyway, so a lower
    // number would prove nothing.
    ASSERT_GE(leaky, 3);
    // Field 6 of the stat line is the session, and $$ is the shell's own pid. The report is
    // written under another name and then moved, so it appears whole or not at all.
    const std::string script = "s=$(cut -d' ' -f6 /proc/$$/stat); "
                               "test -e /proc/$$/fd/" + std::to_string(leaky) + " && l=yes || l=no; "
                               "echo \"$0 $$ $s $l\" > \"$1.part\"; mv \"$1.part\" \"$1\"";
    const auto failure = Platform::spawnDetached("/bin/sh", {"zelkor-probe", "-c", script, "zelkor-probe", report});
    ::close(leaky);
    ASSERT_FALSE(failure) << *failure;
    // A session of its own, but still our child: its end can be awaited.
    int status = 0;
    // Waiting for the child's end also ensures that the script has finished before its report is
    // opened.
    ASSERT_GT(::waitpid(-1, &status, 0), 0);
    std::ifstream in(report);
    std::string name, pid, session, leaked;
    in >> name >> pid >> session >> leaked;
    // Checked along with the session because a missing report would leave both pid and session
    // empty, and so equal.
    EXPECT_EQ(name, "zelkor-probe");
    EXPECT_EQ(session, pid) << "the program leads a session of its own";
    EXPECT_EQ(leaked, "no");
}

TEST(OwnProcess, AProgramThatCannotRunSaysWhy) {
    const auto failure = Platform::spawnDetached("/nonexistent/zelkor-pro", {"zelkor-pro"});
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
}

}  // namespace
