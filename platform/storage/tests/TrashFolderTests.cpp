#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "Platform/FolderBelow.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/Trash.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/FullDisk.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"
#include "ZelkorTest/WithoutReadOverride.hpp"

namespace {

namespace fs = std::filesystem;

TEST(TrashFolder, SameVolumeAsTheHomeMeansTheHomeTrash) {
    PlatformTest::TempDir dir;
    const fs::path dataHome = dir.path() / "share";
    fs::create_directories(dataHome);
    fs::create_directories(dir.path() / "Documents");
    EXPECT_EQ(Platform::trashFolderFor(dir.path() / "Documents" / "a.txt", dataHome, dir.path()),
              dataHome / "Trash");
    // An item whose folders are gone is judged by the nearest folder that exists.
    EXPECT_EQ(Platform::trashFolderFor(dir.path() / "gone" / "deeper" / "a.txt", dataHome, dir.path()),
              dataHome / "Trash");
}

TEST(TrashFolder, AnotherVolumeMeansTheTrashAtThatVolumesTop) {
    PlatformTest::TempDir dir;
    // /dev/shm is its own tmpfs on Linux; where it shares the temp folder's volume there
    // is no second volume to try here.
    struct stat shm {}, temp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &temp) != 0 || shm.st_dev == temp.st_dev)
        GTEST_SKIP() << "no second volume at /dev/shm";
    const fs::path expected = fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(Platform::trashFolderFor("/dev/shm/zelkor-missing/a.txt", dir.path(), dir.path()), expected);
    EXPECT_EQ(Platform::trashFolderFor("/dev/shm/a.txt", dir.path(), dir.path()), expected);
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
        const std::optional<BaseKit::Sentence> failure = Platform::moveToTrash(c.item);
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

// A btrfs subvolume is no mount: the table does not list it, yet it is a volume of its
// own that a rename of any folder holding it takes along, to be deleted with the Trash;
// so is a mount the table was not read with. Every such folder stays, with a reason that
// names what it holds, however deep or hidden; nothing of it moves.
TEST(TrashFolder, FoldersHoldingAVolumeTheTableDoesNotListStayWhereTheyAre) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    ZelkorTest::temporaryTrash();
    PlatformTest::TempDir dir;
    std::string why;
    const auto volume = ZelkorTest::ScopedMount::btrfs(dir / "image", dir / "btrfs", why);
    if (!volume.mounted()) GTEST_SKIP() << why;
    const fs::path top = dir / "btrfs";
    fs::create_directories(top / "projects/deep");
    fs::create_directories(top / "dotted/.cache");
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(top / "projects/deep/sub"));
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(top / "dotted/.cache/sub"));
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(top / "own"));
    ZelkorTest::writeFile(top / "projects/notes", "n");
    ZelkorTest::writeFilled(top / "projects/deep/sub/data", 5 << 20);
    ZelkorTest::writeFile(top / "own/file", "o");
    ZelkorTest::writeFile(top / "plain/file", "p");
    fs::create_directories(top / "linking");
    fs::create_directory_symlink(top / "projects/deep/sub", top / "linking/to-sub");
    const auto tmpfs = ZelkorTest::ScopedMount::tmpfs(dir / "other/inner/mnt");
    ASSERT_TRUE(tmpfs.mounted());
    ZelkorTest::writeFile(dir / "other/inner/mnt/on-volume", "v");

    const auto table = Platform::readMounts();
    const std::optional<std::vector<Platform::MountEntry>> tableWithout = std::vector<Platform::MountEntry>{};
    struct Case {
        fs::path item;
        const std::optional<std::vector<Platform::MountEntry>>& mounts;
        std::string reason;  // empty: it moves
    } cases[] = {
        {top / "projects", table,
         "Holds " + (top / "projects/deep/sub").string() + ", which is another volume"},
        {top / "projects/deep", table, "Holds " + (top / "projects/deep/sub").string()},
        {top / "dotted", table, "Holds " + (top / "dotted/.cache/sub").string()},
        {top / "own", table, "Is a volume of its own"},
        {dir / "other", tableWithout, "Holds " + (dir / "other/inner/mnt").string()},
        {dir / "other", table, "Holds the mount point"},
        {top / "linking", table, ""},  // the link goes, not what it leads to
        {top / "plain", table, ""},
    };
    for (const Case& c : cases) {
        const std::optional<BaseKit::Sentence> failure = Platform::moveToTrash(c.item, c.mounts);
        EXPECT_EQ(!failure.has_value(), c.reason.empty()) << c.item << ": " << failure.value_or("moved");
        EXPECT_EQ(present(c.item), !c.reason.empty()) << c.item;
        if (failure) {
            EXPECT_NE(failure->english().find(c.reason), std::string::npos) << *failure;
        }
    }
    EXPECT_TRUE(present(top / "projects/deep/sub/data"));
    EXPECT_TRUE(present(top / "projects/notes"));
    EXPECT_TRUE(present(top / "dotted/.cache/sub"));
    EXPECT_TRUE(present(dir / "other/inner/mnt/on-volume"));
}

// A tree deeper than the descriptors the process has left cannot be examined to its
// bottom: what is down there is not known, and the folder stays rather than go unlooked
// at. Run in a process of its own, whose descriptor limit it lowers.
TEST(TrashFolder, AFolderTooDeepToExamineStays) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    PlatformTest::TempDir dir;
    fs::path deep = dir / "deep";
    for (int i = 0; i < 64; ++i) deep /= "d";
    fs::create_directories(deep);
    EXPECT_FALSE(Platform::volumeBelowRefusal(dir / "deep").has_value());
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlim_t open = 0;
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/self/fd")) ++open;
    const struct rlimit lowered { open + 16, before.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::optional<BaseKit::Sentence> refusal = Platform::volumeBelowRefusal(dir / "deep");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->english().find("Cannot tell whether"), std::string::npos) << *refusal;
}

}  // namespace

namespace {

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct MoveHook {
    explicit MoveHook(std::function<void(const fs::path&)> hook) {
        Platform::setTrashMoveHookForTesting(std::move(hook));
    }
    ~MoveHook() { Platform::setTrashMoveHookForTesting({}); }
};

struct NoWatch {
    explicit NoWatch(bool on) { Platform::setTrashWatchUnavailableForTesting(on); }
    ~NoWatch() { Platform::setTrashWatchUnavailableForTesting(false); }
};

// The move goes by name after the identity check: whatever is put at the name in that
// moment (a file, a folder, a link) is found in the Trash by its identity, goes back to
// its place with its Trash record removed, and the listed item stays where it was moved
// to. Without a swap the item goes, also under a name the Trash already holds, with a
// record the desktop's Trash can restore from. All of it also where no inotify watch can
// be had (the user's instances used up): the Trash's names before and after tell.
TEST(TrashFolder, AnItemPutAtTheNameRightBeforeTheMoveGoesBack) {
    const auto& trash = ZelkorTest::temporaryTrash();
    const fs::path home = trash.dir / "user";
    const fs::path files = home / "data/Trash/files", info = home / "data/Trash/info";
    enum class Put { file, folder, link };
    for (const bool watchless : {false, true}) {
        const NoWatch noWatch(watchless);
        SCOPED_TRACE(watchless ? "without a watch" : "with a watch");
        for (const Put put : {Put::file, Put::folder, Put::link}) {
            const fs::path place = home / "swap";
            fs::remove_all(place);
            ZelkorTest::writeFile(place / "report", "listed");
            ZelkorTest::writeFile(place / "other", "other");
            const auto listed = Platform::identityOf(place / "report");
            ASSERT_TRUE(listed);
            const auto trashedBefore = namesIn(files);
            std::optional<BaseKit::Sentence> failure;
            {
                MoveHook hook([&](const fs::path& item) {
                    fs::rename(item, place / "aside");
                    if (put == Put::file) ZelkorTest::writeFile(item, "intruder");
                    if (put == Put::folder) ZelkorTest::writeFile(item / "inside", "intruder");
                    if (put == Put::link) fs::create_symlink(place / "other", item);
                });
                failure = Platform::moveToTrash(place / "report", Platform::readMounts(), listed);
            }
            ASSERT_TRUE(failure) << int(put);
            EXPECT_NE(failure->source.find("replaced"), std::string::npos) << failure->source;
            EXPECT_EQ(Platform::identityOf(place / "aside"), listed);
            EXPECT_TRUE(present(place / "report"));
            EXPECT_NE(Platform::identityOf(place / "report"), listed);
            EXPECT_TRUE(present(place / "other")) << "a link goes back as the link";
            EXPECT_EQ(namesIn(files), trashedBefore) << int(put);
            EXPECT_EQ(namesIn(info).size(), trashedBefore.size()) << int(put);
        }
        // No swap: the item goes, twice under the same name.
        for (int round = 0; round < 2; ++round) {
            const fs::path item = home / "plain/report";
            ZelkorTest::writeFile(item, "plain");
            const auto listed = Platform::identityOf(item);
            const auto before = namesIn(files).size();
            EXPECT_FALSE(Platform::moveToTrash(item, Platform::readMounts(), listed)) << round;
            EXPECT_FALSE(present(item));
            EXPECT_EQ(namesIn(files).size(), before + 1);
            EXPECT_EQ(namesIn(info).size(), before + 1);
        }
    }
}

}  // namespace

namespace {

// On a full disk the Trash can still rename an item into its "files" folder, but not
// write the record a file manager restores it from: such a move is no move. The item
// stays where it was, no record or copy of it is left in the Trash, and the reason is
// told; once there is room again the same item goes, with a whole record.
TEST(TrashFolder, AnItemWhoseTrashRecordCannotBeWrittenStaysWhereItWas) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    const auto& trash = ZelkorTest::temporaryTrash();
    const fs::path home = trash.dir / "user";
    const ZelkorTest::FullTmpfs disk(home);
    ASSERT_TRUE(disk.mounted());
    const fs::path files = home / "data/Trash/files", info = home / "data/Trash/info";
    const fs::path item = home / "Documents/report.txt", folder = home / "Documents/album";
    ZelkorTest::writeFile(item, "kept");
    ZelkorTest::writeFile(folder / "photo", "kept");
    ASSERT_TRUE(disk.fill());
    for (const fs::path& path : {item, folder}) {
        for (const bool listed : {false, true}) {
            const auto identity = Platform::identityOf(path);
            const auto failure =
                Platform::moveToTrash(path, Platform::readMounts(), listed ? identity : std::nullopt);
            ASSERT_TRUE(failure) << path << " was reported moved on a full disk";
            EXPECT_NE(failure->english().find("disk is full"), std::string::npos) << failure->english();
            EXPECT_EQ(Platform::identityOf(path), identity) << "the item is back where it was";
            EXPECT_TRUE(namesIn(files).empty());
            EXPECT_TRUE(namesIn(info).empty()) << "no broken record is left behind";
        }
    }
    fs::remove(home / ".filler");
    EXPECT_FALSE(Platform::moveToTrash(item, Platform::readMounts(), Platform::identityOf(item)));
    EXPECT_FALSE(present(item));
    ASSERT_EQ(namesIn(info).size(), 1u);
    std::ifstream in(info / namesIn(info).front());
    const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("Path=" + item.string() + "\n"), std::string::npos) << record;
}

}  // namespace

namespace {

// GIO picks the Trash by the home's device and follows links to the item's real volume;
// the check after the move looks where it really went. For a data folder on a volume of
// its own, a home folder that is a link to another volume, and a data folder that is
// such a link: a plain move lands restorable in that volume's own Trash, an item swapped
// in right before the move goes back, and a record that volume has no room for puts the
// item back. Nothing is ever reported moved without its record.
TEST(TrashFolder, TheCheckAfterAMoveLooksWhereGioPutTheItem) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    const auto& trash = ZelkorTest::temporaryTrash();
    const fs::path home = trash.dir / "user", data = home / "data", volume = trash.dir / "volume";
    const std::string own = ".Trash-" + std::to_string(::getuid());
    enum class Layout { dataOnItsOwnVolume, linkInHome, dataFolderALink };
    enum class Variant { plain, swapped, full };
    for (const Layout layout : {Layout::dataOnItsOwnVolume, Layout::linkInHome, Layout::dataFolderALink}) {
        for (const Variant variant : {Variant::plain, Variant::swapped, Variant::full}) {
            SCOPED_TRACE(testing::Message() << "layout " << int(layout) << ", variant " << int(variant));
            std::optional<ZelkorTest::FullTmpfs> homeVolume;
            fs::path item, target;  // target: the volume that gets the item's Trash
            if (layout == Layout::dataOnItsOwnVolume) {
                homeVolume.emplace(ZelkorTest::FullTmpfs::ext2(home, trash.dir / "home.img"));
                fs::create_directories(data);
                target = data;
            } else {
                target = volume;
            }
            const ZelkorTest::FullTmpfs itemVolume =
                ZelkorTest::FullTmpfs::ext2(target, trash.dir / "item.img");
            ASSERT_TRUE(itemVolume.mounted() && (!homeVolume || homeVolume->mounted()));
            if (layout == Layout::dataOnItsOwnVolume) item = data / "app/settings";
            if (layout == Layout::linkInHome) {
                fs::create_directories(volume / "real");
                fs::create_directory_symlink(volume / "real", home / "Data");
                item = home / "Data/report";
            }
            if (layout == Layout::dataFolderALink) {
                fs::remove_all(data);
                fs::create_directories(volume / "share");
                fs::create_directory_symlink(volume / "share", data);
                item = data / "app";
            }
            ZelkorTest::writeFile(layout == Layout::dataFolderALink ? item / "db" : item, "kept");
            const auto listed = Platform::identityOf(item);
            ASSERT_TRUE(listed);
            if (variant == Variant::full) {
                // Its Trash folder made while there was room: only the record is refused.
                fs::create_directories(target / own / "files");
                fs::create_directories(target / own / "info");
                fs::permissions(target / own, fs::perms::owner_all);
                ASSERT_TRUE(itemVolume.fill());
            }
            std::optional<BaseKit::Sentence> failure;
            {
                MoveHook hook([&](const fs::path& at) {
                    if (variant != Variant::swapped) return;
                    fs::rename(at, at.parent_path() / "aside");
                    ZelkorTest::writeFile(at, "intruder");
                });
                failure = Platform::moveToTrash(item, Platform::readMounts(), listed);
            }
            const fs::path files = target / own / "files", info = target / own / "info";
            if (variant == Variant::plain) {
                EXPECT_FALSE(failure) << *failure;
                EXPECT_FALSE(present(item));
                ASSERT_EQ(namesIn(files).size(), 1u);
                EXPECT_EQ(Platform::identityOf(files / namesIn(files).front()), listed);
                EXPECT_EQ(namesIn(info).size(), 1u);
            } else {
                ASSERT_TRUE(failure) << "reported moved";
                EXPECT_NE(failure->english().find(variant == Variant::full ? "disk is full" : "replaced"),
                          std::string::npos)
                    << failure->english();
                EXPECT_TRUE(namesIn(files).empty());
                EXPECT_TRUE(namesIn(info).empty());
                EXPECT_EQ(
                    Platform::identityOf(variant == Variant::swapped ? item.parent_path() / "aside" : item),
                    listed);
                EXPECT_TRUE(present(item));
            }
            fs::remove_all(home / "Data");
            if (layout == Layout::dataFolderALink) {
                fs::remove(data);
                fs::create_directories(data);
            }
        }
    }
}

}  // namespace

namespace {

// A move killed inside GIO leaves what GIO had done by then: the reserved, empty record,
// and perhaps the item renamed into the Trash beside it. The next move finishes it: no
// empty record stays, and an item that no record can restore goes back where it was.
TEST(TrashFolder, AMoveKilledHalfwayLeavesNoEmptyRecord) {
    const auto& trash = ZelkorTest::temporaryTrash();
    const fs::path home = trash.dir / "user";
    const fs::path files = home / "data/Trash/files", info = home / "data/Trash/info";
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "killed after the rename" : "killed after the reservation");
        const fs::path item = home / "killed" / (renamed ? "notes-b.txt" : "notes-a.txt");
        ZelkorTest::writeFile(item, "mine");
        const auto identity = Platform::identityOf(item);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Platform::setTrashMoveHookForTesting([&](const fs::path& path) {
                fs::create_directories(info);
                fs::create_directories(files);
                std::ofstream(info / (path.filename().string() + ".trashinfo"));
                if (renamed) fs::rename(path, files / path.filename());
                ::raise(SIGKILL);
            });
            Platform::moveToTrash(item, Platform::readMounts(), identity);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_TRUE(present(info / (item.filename().string() + ".trashinfo")));

        const fs::path next = home / "killed/next";
        ZelkorTest::writeFile(next, "next");
        EXPECT_FALSE(Platform::moveToTrash(next, Platform::readMounts(), Platform::identityOf(next)));
        EXPECT_FALSE(present(info / (item.filename().string() + ".trashinfo")));
        EXPECT_FALSE(present(files / item.filename()));
        EXPECT_TRUE(present(item));
        EXPECT_EQ(Platform::identityOf(item), identity);
        EXPECT_TRUE(present(info / "next.trashinfo"));
        // Nothing of the killed move is left to finish.
        EXPECT_TRUE(namesIn(home / "data/ZelkorPro/trash-moves").empty());
        fs::remove(files / "next");
        fs::remove(info / "next.trashinfo");
    }
}

// A move running now, of this process or another, writes its record through a temporary
// file beside the others: that file is not a dead move's, and the Trash record the
// running move has just reserved for its item stays for it.
TEST(TrashFolder, AMoveRecordStillBeingWrittenIsNotTakenForADeadMove) {
    const auto& trash = ZelkorTest::temporaryTrash();
    const fs::path home = trash.dir / "user";
    const fs::path info = home / "data/Trash/info", moves = home / "data/ZelkorPro/trash-moves";
    const fs::path running = home / "running" / "report.txt";
    ZelkorTest::writeFile(running, "being moved");
    const auto identity = Platform::identityOf(running);
    ASSERT_TRUE(identity);
    fs::create_directories(info);
    fs::create_directories(moves);
    // Where that move stands: its record half written, its item's Trash name reserved.
    const fs::path writing = moves / ("." + std::to_string(::getpid()) + ".1.tmp-AbC123");
    std::ofstream(writing) << identity->device << ' ' << identity->inode << '\n' << running.native();
    std::ofstream(info / "report.txt.trashinfo");

    const fs::path other = home / "running" / "other.txt";
    ZelkorTest::writeFile(other, "other");
    EXPECT_FALSE(Platform::moveToTrash(other, Platform::readMounts(), Platform::identityOf(other)));
    EXPECT_TRUE(present(info / "report.txt.trashinfo")) << "the running move's reservation was taken away";
    EXPECT_TRUE(present(writing));
    EXPECT_TRUE(present(running));
    fs::remove(writing);
    fs::remove(info / "report.txt.trashinfo");
    fs::remove(home / "data/Trash/files/other.txt");
    fs::remove(info / "other.txt.trashinfo");
}

}  // namespace

namespace {

// A cleaner moves only what it could read: at the moment of the move, a folder that
// cannot be listed or searched anywhere below, or a file that cannot be read, keeps the
// whole item where it is, with the part named; one made unreadable in the moment
// between the check and the rename goes back from the Trash with no record left. A move
// that asks no such condition (the explorer's) still goes.
TEST(TrashFolder, WhatCannotBeReadIsNotMovedByACleaner) {
    const auto& trash = ZelkorTest::temporaryTrash();
    const fs::path home = trash.dir / "user";
    const fs::path files = home / "data/Trash/files", info = home / "data/Trash/info";
    fs::create_directories(files);
    fs::create_directories(info);
    struct Case {
        const char* name;
        const char* locked;  // below the item, or "" for the item itself
        fs::perms perms;
        bool inTheMoment;  // made so by the hook, after the check before the move
    };
    const std::vector<Case> cases = {
        {"a folder deep below", "a/b", fs::perms::none, false},
        {"a folder listed but not searched", "a", fs::perms::owner_read, false},
        {"a file below", "a/b/data.bin", fs::perms::none, false},
        {"the file itself", "", fs::perms::none, false},
        {"a folder, in the moment", "a/b", fs::perms::none, true},
        {"a file, in the moment", "a/b/data.bin", fs::perms::none, true},
    };
    ZelkorTest::inChildWithoutReadOverride([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const bool fileItself = std::string(c.locked).empty();
            const fs::path item = home / "unreadable" / (fileItself ? "alone.bin" : "cache");
            if (fileItself) {
                ZelkorTest::writeFile(item, "cached");
            } else {
                ZelkorTest::writeFile(item / "a/b/data.bin", "cached");
                ZelkorTest::writeFile(item / "a/top.bin", "cached");
            }
            const fs::path locked = fileItself ? item : item / c.locked;
            const auto identity = Platform::identityOf(item);
            const auto trashedBefore = namesIn(files);
            std::optional<BaseKit::Sentence> failure;
            {
                MoveHook hook([&](const fs::path&) {
                    if (c.inTheMoment) fs::permissions(locked, c.perms);
                });
                if (!c.inTheMoment) fs::permissions(locked, c.perms);
                failure = Platform::moveToTrash(item, Platform::readMounts(), identity,
                                                Platform::MoveCondition::readableThroughout);
            }
            ASSERT_TRUE(failure) << "moved although " << locked << " cannot be read";
            EXPECT_NE(failure->english().find(locked.string()), std::string::npos) << failure->english();
            EXPECT_EQ(Platform::identityOf(item), identity) << "the item is where it was";
            EXPECT_EQ(namesIn(files), trashedBefore);
            EXPECT_EQ(namesIn(info).size(), trashedBefore.size()) << "no record is left for what stayed";
            // The explorer moves what the user picked, read or not.
            EXPECT_FALSE(Platform::moveToTrash(item, Platform::readMounts(), identity)) << c.name;
            EXPECT_FALSE(present(item));
            fs::permissions(files / item.filename(), fs::perms::owner_all);
            if (!fileItself) fs::permissions(files / item.filename() / c.locked, fs::perms::owner_all);
            fs::remove_all(files / item.filename());
            fs::remove(info / (item.filename().string() + ".trashinfo"));
        }
        // All of it readable: it goes.
        const fs::path item = home / "unreadable/fine";
        ZelkorTest::writeFile(item / "a/b/data.bin", "cached");
        EXPECT_FALSE(Platform::moveToTrash(item, Platform::readMounts(), Platform::identityOf(item),
                                           Platform::MoveCondition::readableThroughout));
        EXPECT_FALSE(present(item));
    });
}

}  // namespace
