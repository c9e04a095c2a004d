#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Platform/Trash.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(TrashFolder, SameVolumeAsTheDataFolderMeansTheHomeTrash) {
    PlatformTest::TempDir dir;
    const fs::path dataHome = dir.path() / "share";
    fs::create_directories(dataHome);
    fs::create_directories(dir.path() / "Documents");
    EXPECT_EQ(Platform::trashFolderFor(dir.path() / "Documents" / "a.txt", dataHome), dataHome / "Trash");
    // An item whose folders are gone is judged by the nearest folder that exists.
    EXPECT_EQ(Platform::trashFolderFor(dir.path() / "gone" / "deeper" / "a.txt", dataHome), dataHome / "Trash");
}

TEST(TrashFolder, AnotherVolumeMeansTheTrashAtThatVolumesTop) {
    PlatformTest::TempDir dir;
    // /dev/shm is its own tmpfs on Linux; where it shares the temp folder's volume there
    // is no second volume to try here.
    struct stat shm {}, temp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    const fs::path expected = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(Platform::trashFolderFor("/dev/shm/zelkor-missing/a.txt", dir.path()), expected);
    EXPECT_EQ(Platform::trashFolderFor("/dev/shm/a.txt", dir.path()), expected);
}

}  // namespace
