/*
 * Tests exclusive file locks and flushing a folder to disk. The lock test passes one lock back and
 * forth between two descriptors of the same file within one process, so each step depends on who
 * held it before.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileLocks.hpp"
#include "Platform/UniqueFd.hpp"
#include "TempDir.hpp"

namespace {

// Each call opens the file anew; a duplicated descriptor would share the lock with its original
// and couldn't be kept out by it.
Platform::UniqueFd openLockFile(const std::filesystem::path& path) {
    return Platform::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
}

// Two opens of one file are two holders: the lock of one keeps the other out until it
// is given up or its descriptor closed.
TEST(FileLocks, AHeldLockKeepsASecondOpenOutUntilGivenUpOrClosed) {
    PlatformTest::TempDir dir;
    const auto path = dir / "run.lock";
    auto first = openLockFile(path);
    auto second = openLockFile(path);
    ASSERT_TRUE(first.valid() && second.valid());

    // Nobody holds the lock yet, so the waiting variant returns at once; the contended attempts
    // use the variant that doesn't wait, or the test would hang.
    ASSERT_TRUE(Platform::lockExclusively(first.get()));
    errno = 0;
    EXPECT_FALSE(Platform::tryLockExclusively(second.get()));
    EXPECT_EQ(errno, EWOULDBLOCK);

    Platform::unlock(first.get());
    EXPECT_TRUE(Platform::tryLockExclusively(second.get()));
    EXPECT_FALSE(Platform::tryLockExclusively(first.get()));

    // Closes the descriptor without unlocking first, which must free the lock as well.
    second.reset();
    EXPECT_TRUE(Platform::tryLockExclusively(first.get()));
    EXPECT_FALSE(Platform::lockExclusively(-1));
}

TEST(FolderFlush, TellsAMissingFolderFromAFlushedOne) {
    PlatformTest::TempDir dir;
    // The result is 0 or the errno value itself, for a path as for a descriptor.
    EXPECT_EQ(Platform::syncFolder(dir.path()), 0);
    EXPECT_EQ(Platform::syncFolder(dir / "absent"), ENOENT);
    EXPECT_EQ(Platform::syncFolder(-1), EBADF);
}

}  // namespace
