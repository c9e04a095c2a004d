/*
 * Tests replacing a file as a whole and reading it back, against real files in a temporary folder.
 * A write is judged by what it leaves on disk: the content read back, the permission bits and the
 * list of names in the folder. Failed writes must return an error and leave earlier content and
 * the folder's entries as they were. One test changes the process-wide umask and another the
 * folder's permissions, and both put them back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using Platform::readFile;
using Platform::writeFileAtomically;

// Sorted because directory iteration has no defined order; comparing the whole list shows any
// stray file as well as a missing one.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits:
// 0100640 becomes 0640. If stat fails, the zeroed struct makes the result 0.
mode_t modeOf(const fs::path& p) {
    struct stat info{};
    EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
    return info.st_mode & 07777;
}

TEST(PlatformAtomicFile, ReplacesContentWithExactModeAndLeavesNoTemporaryFile) {
    PlatformTest::TempDir dir;
    const fs::path target = dir / "settings.json";
    // A restrictive umask must not change the requested mode.
    const mode_t oldMask = ::umask(077);

    std::string big(3 * 1024 * 1024 + 7, '\0');
    // 31 is odd, so the pattern runs through all 256 byte values, zero included, before it
    // repeats.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31);

    struct Case {
        std::string contents;
        mode_t mode;
    };
    // The order matters, since each case replaces the file of the one before: longer over shorter,
    // then empty over longer. The content with a NUL needs its explicit length of 3, or it would
    // end after "a". The 0400 file comes before the big one, so a target that its owner may not
    // write to must still be replaceable.
    const std::vector<Case> cases = {
        {"first", 0600}, {"second, longer than the first", 0644}, {"", 0600}, {std::string("a\0b", 3), 0400}, {big, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents.size());
        EXPECT_EQ(writeFileAtomically(target, c.contents, c.mode), std::nullopt);
        EXPECT_EQ(readFile(target), c.contents);
        EXPECT_EQ(modeOf(target), c.mode);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.json"});
    }
    ::umask(oldMask);
}

TEST(PlatformAtomicFile, FailsCleanlyIntoAMissingFolder) {
    PlatformTest::TempDir dir;
    const fs::path target = dir / "missing/settings.json";
    auto error = writeFileAtomically(target, "x");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->english().find(target.string()), std::string::npos) << *error;
    // The missing parent folder must not be created on the way to the error.
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(PlatformAtomicFile, FailsCleanlyWhenTheTargetIsAFolder) {
    PlatformTest::TempDir dir;
    fs::create_directory(dir / "taken");
    // The file inside makes the folder non-empty, so the last check can tell that its content
    // survived.
    std::ofstream(dir / "taken/inner") << "keep";
    auto error = writeFileAtomically(dir / "taken", "x");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(readFile(dir / "taken/inner"), "keep");
}

TEST(PlatformAtomicFile, FailsCleanlyInAReadOnlyFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, which ignores folder permissions";
    PlatformTest::TempDir dir;
    const fs::path target = dir / "settings.json";
    ASSERT_EQ(writeFileAtomically(target, "old"), std::nullopt);
    // Without write permission on the folder, no entry can be created or renamed in it, though the
    // existing file itself stays writable.
    fs::permissions(dir.path(), fs::perms(0500));
    auto error = writeFileAtomically(target, "new");
    // Restored before the first ASSERT, which would leave the test at once and keep a folder whose
    // entries can't be removed.
    fs::permissions(dir.path(), fs::perms(0700));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->english().find(target.string()), std::string::npos) << *error;
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(PlatformAtomicFile, ReadFileIsAbsentForWhatCannotBeRead) {
    PlatformTest::TempDir dir;
    EXPECT_EQ(readFile(dir / "nothing"), std::nullopt);
    EXPECT_EQ(readFile(dir.path()), std::nullopt);
    // Files whose size is reported as 0 are still read to their end.
    if (fs::exists("/proc/self/status")) {
        EXPECT_NE(readFile("/proc/self/status").value_or("").find("Pid:"), std::string::npos);
    }
}

}  // namespace
