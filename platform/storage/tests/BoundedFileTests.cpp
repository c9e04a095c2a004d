/*
 * Tests reading a file in one piece under a size limit, where anything but a regular file within
 * the limit gives no value. One folder holds an example of each kind, and the same file is read
 * directly and through a link.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Platform/BoundedFile.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using Platform::LastLink;

TEST(BoundedFile, OnlyWholeRegularFilesWithinTheLimit) {
    PlatformTest::TempDir dir;
    std::ofstream(dir / "real") << "twelve bytes";
    fs::create_symlink(dir / "real", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    // The limit is inclusive: 12 bytes pass with 12 and fail with 11.
    EXPECT_EQ(Platform::readBoundedFile(dir / "real", 12), "twelve bytes");
    EXPECT_EQ(Platform::readBoundedFile(dir / "real", 11), std::nullopt) << "over the limit";
    EXPECT_EQ(Platform::readBoundedFile(dir / "link", 100), "twelve bytes");
    EXPECT_EQ(Platform::readBoundedFile(dir / "link", 100, LastLink::refuse), std::nullopt);
    // An ordinary read-only open of a FIFO waits for a writer, and none ever comes here, so a
    // blocking open would hang the test.
    EXPECT_EQ(Platform::readBoundedFile(dir / "fifo", 100), std::nullopt) << "a FIFO neither blocks nor counts";
    EXPECT_EQ(Platform::readBoundedFile(dir / "folder", 100), std::nullopt);
    EXPECT_EQ(Platform::readBoundedFile(dir / "missing", 100), std::nullopt);
    std::ofstream(dir / "empty").flush();
    // An empty file is a result of its own, an empty string rather than no value, even with a
    // limit of 0.
    EXPECT_EQ(Platform::readBoundedFile(dir / "empty", 0), std::string());
}

}  // namespace
