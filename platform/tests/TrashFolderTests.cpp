#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Platform/Trash.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"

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

namespace {

bool present(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whatever asks for the move, a mount and everything reached through it stay put:
// emptying the Trash would otherwise delete the mounted volume's files.
TEST(TrashFolder, MountPointsAndFoldersHoldingThemStayWhereTheyAre) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    ZelkorTest::temporaryTrash();
    PlatformTest::TempDir dir;
    ZelkorTest::writeFile(dir / "data/precious", "volume data");
    ZelkorTest::writeFile(dir / "projects/notes", "n");
    ZelkorTest::writeFile(dir / "config/real", "r");
    ZelkorTest::writeFile(dir / "config/shadow", "s");
    ZelkorTest::writeFile(dir / "plain/file", "p");
    fs::create_directory_symlink(dir / "projects", dir / "link-to-projects");
    const auto folderBind = ZelkorTest::ScopedMount::bind(dir / "data", dir / "projects/deep/usb");
    const auto fileBind = ZelkorTest::ScopedMount::bind(dir / "config/real", dir / "config/shadow");
    ASSERT_TRUE(folderBind.mounted() && fileBind.mounted());

    struct Case {
        fs::path item;
        bool moves;
    } cases[] = {
        {dir / "projects", false},
        {dir / "projects/deep", false},
        {dir / "projects/deep/usb", false},
        {dir / "config/shadow", false},
        {dir / "config", false},
        {dir / "link-to-projects", true},  // the link goes, not what it leads to
        {dir / "plain", true},
    };
    for (const Case& c : cases) {
        const std::optional<Platform::Sentence> failure = Platform::moveToTrash(c.item);
        EXPECT_EQ(!failure.has_value(), c.moves) << c.item << ": " << failure.value_or("moved");
        EXPECT_EQ(present(c.item), !c.moves) << c.item;
        if (failure) {
            EXPECT_NE(failure->english().find("mount point"), std::string::npos) << *failure;
        }
    }
    EXPECT_TRUE(present(dir / "data/precious"));
    EXPECT_TRUE(present(dir / "projects/deep/usb/precious"));
    EXPECT_TRUE(present(dir / "projects/notes"));

    // Without a mount table nothing tells what a folder holds: folders stay, files go.
    EXPECT_TRUE(Platform::mountRefusal(dir / "projects/notes", std::nullopt) == std::nullopt);
    EXPECT_TRUE(Platform::mountRefusal(dir / "data", std::nullopt).has_value());
}

}  // namespace
