// Writes and holds fixture files open in temporary volumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;

// Checks what the library learns about files and volumes: identity, metadata, extents and the
// storage behind them, mount points, free space, clone support and open writers. The rules for
// comparing metadata and counting extents run on hand-made values; the rest runs on real files in
// a temporary folder or on btrfs and XFS loop volumes. The storage tests build a file, its clone
// or its copy, then compare what is reported for them. The open-file tests depend on order: a
// descriptor must be held while the question is asked and closed before asking again.
TEST(FileSystemStat, OnlyRegularFilesAndNoSymbolicLinkOnTheWay) {
    TempDir dir;
    const std::string file = dir.path() + "/f", link = dir.path() + "/l";
    writeFile(file, "hello");
    fs::create_symlink(file, link);
    auto s = FileSystem::stat(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size, 5);
    // The symbolic link made above is a file of its own, so it adds nothing to the count of hard
    // links.
    EXPECT_EQ(s->links, 1u);
    EXPECT_FALSE(FileSystem::stat(link));
    EXPECT_FALSE(FileSystem::stat(dir.path()));
    EXPECT_FALSE(FileSystem::stat("relative/path"));

    // A folder on the way swapped for a symbolic link is not followed either.
    fs::create_directory(dir.path() + "/real");
    writeFile(dir.path() + "/real/doc", "secret");
    fs::create_directory_symlink(dir.path() + "/real", dir.path() + "/swapped");
    EXPECT_FALSE(FileSystem::stat(dir.path() + "/swapped/doc"));
    EXPECT_FALSE(FileSystem::metadata(dir.path() + "/swapped/doc"));
    // The 6 is the length of "secret", so the refusal comes from the path and not from a wrong
    // size.
    EXPECT_FALSE(FileSystem::extents(dir.path() + "/swapped/doc", 6));
}

// Each case changes a copy of one base value, so a part named in the result can only come from
// that change. An attribute missing on one side counts as a difference even when the other side's
// value is empty: dropping user.a and adding an empty user.c names both.
TEST(FileSystemMetadata, DifferencesNameThePartsInFixedOrder) {
    FileSystem::Metadata base;
    base.mode = 0100644;
    base.xattrs = {{"user.a", "1"}, {"user.b", "2"}};
    struct Case {
        std::function<void(FileSystem::Metadata&)> change;
        std::string expected;
    } cases[] = {
        {[](auto& m) { m.gid = 7; m.xattrs["user.b"] = "3"; }, "owner, user.b"},
        {[](auto& m) { m.modifiedNanos = 1; }, "dates"},
        {[](auto& m) { m.xattrs.erase("user.a"); m.xattrs["user.c"] = ""; }, "user.a, user.c"},
        {[](auto& m) { m.mode = 0100600; m.flags = 0x40; m.acl = "user::rw-"; }, "permissions, flags, ACL"},
        {[](auto& m) { m.created = 99; }, ""},  // Linux cannot keep a creation time
    };
    for (const auto& c : cases) {
        auto other = base;
        c.change(other);
        EXPECT_EQ(FileSystem::differences(base, other), c.expected);
        // Equality has to agree with the list of differences: values that differ only in creation
        // time compare equal, and a named difference makes them unequal.
        EXPECT_EQ(other == base, c.expected.empty());
    }
}

// An extent here is logical offset, physical offset, length and flags. The cases go from the bytes
// a file's extents occupy, to what sharing them would free, to the key that tells whether two
// files have the same storage.
TEST(FileSystemExtents, WhatASharingFreesIsTheCopysOwnStorageOnDisk) {
    using E = FileSystem::Extent;
    // Encoded marks extents whose length is not their size on disk, as with compression; unwritten
    // marks space that is allocated but holds no data yet.
    constexpr std::uint32_t enc = FIEMAP_EXTENT_ENCODED, unw = FIEMAP_EXTENT_UNWRITTEN;
    // Whole blocks; compressed extents at the distance to the next stored one, the last
    // at the ratio the others show.
    EXPECT_EQ(FileSystem::storedBytes({E{0, 1 << 20, 4096, 0}, E{4096, 9 << 20, 10000, 0}}), 4096 + 12288);
    const std::vector<E> packed{E{0, 800000, 131072, enc}, E{131072, 840960, 131072, enc}, E{262144, 881920, 131072, enc}};
    // The physical offsets lie 40960 apart (840960 - 800000, then 881920 - 840960). The third
    // extent has no successor to measure against, so it takes the ratio 40960 / 131072 of the
    // others and also counts as 40960.
    EXPECT_EQ(FileSystem::storedBytes(packed), 3 * 40960);
    // Two logical ranges of one stored extent are stored once.
    EXPECT_EQ(FileSystem::storedBytes({E{0, 800000, 131072, enc}, E{131072, 800000, 131072, enc}}), 131072);

    const std::vector<E> keeper{E{0, 1 << 20, 1 << 20, 0}, E{1 << 20, 8 << 20, 3 << 20, unw}};
    // The first 64 KiB lie inside the keeper's first extent, although at another logical offset,
    // so giving them up frees nothing. The next 983040 bytes (1 MiB less 64 KiB) are the copy's
    // own.
    const std::vector<E> halfShared{E{0, (1 << 20) + 65536, 65536, FIEMAP_EXTENT_SHARED}, E{65536, 50 << 20, 983040, 0},
                                    E{1 << 20, 20 << 20, 3 << 20, unw}};
    EXPECT_EQ(FileSystem::freedBySharing(halfShared, keeper, true), 983040);
    // The last argument decides whether the copy's 3 MiB of unwritten space counts: true leaves it
    // out, false adds it.
    EXPECT_EQ(FileSystem::freedBySharing(halfShared, keeper, false), 983040 + (3 << 20));
    EXPECT_TRUE(FileSystem::sharesStorage(halfShared, keeper));
    EXPECT_FALSE(FileSystem::sharesStorage({E{0, 50 << 20, 4096, 0}}, keeper));
    // Only data names the storage: unwritten extents are left out of the key.
    const std::vector<E> data{E{0, 1 << 20, 1 << 20, 0}};
    EXPECT_EQ(FileSystem::storageKey(keeper), FileSystem::storageKey(data));
    // With no written extent there is nothing to name, so there is no key at all rather than one
    // that other such files could match.
    EXPECT_FALSE(FileSystem::storageKey(std::vector<E>{E{0, 8 << 20, 3 << 20, unw}}));
}

// btrfs tells root what it stored for each compressed extent, in records read a buffer at
// a time: a file of more compressed extents than one answer holds has every one measured.
TEST(FileSystemExtents, EveryCompressedExtentOfALongFileHasItsStoredSizeMeasured) {
    if (::geteuid() != 0) GTEST_SKIP() << "btrfs shows its extent records to root only";
    auto& vol = LoopVolume::get(VolumeKind::BtrfsZstd);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string path = vol.freshDir("records") + "/long";
    // 1,200 extents of at most 128 KiB each, about 100 KiB of records.
    std::string data;
    data.reserve(150 << 20);
    for (unsigned line = 0; data.size() < (150u << 20); ++line) data += "line " + std::to_string(line) + " of a long log\n";
    // The loop stops up to one line past the target; cutting back gives exactly 150 MiB, which is
    // 1,200 times 128 KiB.
    data.resize(150 << 20);
    writeFile(path, data);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto found = FileSystem::extentsOf(fd, static_cast<std::int64_t>(data.size()));
    ::close(fd);
    ASSERT_TRUE(found);
    std::size_t compressed = 0, measured = 0;
    for (const auto& e : *found)
        if (e.flags & FIEMAP_EXTENT_ENCODED) {
            ++compressed;
            // A measured size must be above zero and below the extent's length, so a length merely
            // passed on as the stored size does not count.
            if (e.storedMeasured && e.stored > 0 && e.stored < e.length) ++measured;
        }
    // Without this floor the next check would also hold for a file with no compressed extents, 0
    // being equal to 0.
    EXPECT_GE(compressed, 1000u);
    EXPECT_EQ(measured, compressed);
}

TEST(FileSystemVolumeQueries, MissingPathsGiveTheFallbacks) {
    TempDir dir;
    // Not even the parent folder exists here, so the answers are fixed fallbacks: the root as
    // mount point and zero bytes of space.
    EXPECT_EQ(FileSystem::mountPoint(dir.path() + "/missing/x"), "/");
    EXPECT_EQ(FileSystem::freeSpace(dir.path() + "/missing/x"), 0);
    EXPECT_GT(FileSystem::freeSpace(dir.path()), 0);
    EXPECT_EQ(FileSystem::availableSpace(dir.path() + "/missing/x"), 0);
    // What ordinary users may write never exceeds what no file uses: the reserve is apart.
    EXPECT_LE(FileSystem::availableSpace(dir.path()), FileSystem::freeSpace(dir.path()));
}

TEST(FileSystemOpenFiles, AChildWritingAFileIsSeenAReaderIsNot) {
    TempDir dir;
    const std::string written = dir.path() + "/w", read = dir.path() + "/r";
    writeFile(written, "w");
    writeFile(read, "r");
    // One pipe tells the parent that the child's files are open; the other keeps the child, and so
    // its descriptors, alive until the parent has looked.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int w = ::open(written.c_str(), O_WRONLY | O_APPEND);
        int r = ::open(read.c_str(), O_RDONLY);
        char c = w >= 0 && r >= 0 ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried both opens; asking earlier could miss the writer.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    auto open = FileSystem::filesOpenForWriting();
    auto sw = FileSystem::stat(written), sr = FileSystem::stat(read);
    // Open files are looked up by device and inode, not by path.
    EXPECT_TRUE(open.count({sw->device, sw->inode}));
    EXPECT_FALSE(open.count({sr->device, sr->inode}));
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    // Asked only after waitpid, since the child's descriptors are certainly closed once it has
    // ended.
    auto after = FileSystem::filesOpenForWriting();
    EXPECT_FALSE(after.count({sw->device, sw->inode}));
}

// The check asks the kernel about the very file through a reading descriptor of it;
// where the kernel cannot tell that way (a descriptor that writes, one that is no
// file), the walk of the processes answers, never "not open" by default.
TEST(FileSystemOpenFiles, AskedOfTheFileItselfAndOfTheWalkWhereTheKernelCannotTell) {
    TempDir dir;
    const std::string written = dir.path() + "/w", read = dir.path() + "/r";
    writeFile(written, "w");
    writeFile(read, "r");
    const int writer = ::open(written.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int readsWritten = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
    const int readsRead = ::open(read.c_str(), O_RDONLY | O_CLOEXEC);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_TRUE(writer >= 0 && readsWritten >= 0 && readsRead >= 0);
    const auto sw = FileSystem::stat(written), sr = FileSystem::stat(read);
    ASSERT_TRUE(sw && sr);
    // The first argument says which file is meant, the descriptor is only a means of asking. That
    // is why a pipe's descriptor still gives the right answer for either file below.
    OpenFiles open(true);
    EXPECT_TRUE(open.isOpen(*sw, readsWritten));
    EXPECT_FALSE(open.isOpen(*sr, readsRead));
    EXPECT_TRUE(open.isOpen(*sw, writer));       // no lease on a writing descriptor: the walk
    EXPECT_TRUE(open.isOpen(*sw, pipeEnds[0]));  // nor on a pipe
    EXPECT_FALSE(open.isOpen(*sr, pipeEnds[0]));
    // Built with false, the check reports the file as not open although the writer still holds it.
    EXPECT_FALSE(OpenFiles(false).isOpen(*sw, readsWritten));
    for (int fd : {writer, readsWritten, readsRead, pipeEnds[0], pipeEnds[1]}) ::close(fd);
}

// Holds no state; the parameter only picks the file system, and each test fetches the volume
// itself.
class CloneVolume : public ::testing::TestWithParam<VolumeKind> {};

TEST_P(CloneVolume, StorageKeyIsSharedByAClonePromptlyAndNotByACopy) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("keys");
    EXPECT_TRUE(FileSystem::supportsClones(dir));
    // The 123 extra bytes make the file end in a partly filled block.
    const std::string data = randomBytes((5 << 20) + 123, 7);
    const std::string a = dir + "/a", clone = dir + "/clone", copy = dir + "/copy";
    writeFile(a, data);
    ASSERT_TRUE(cloneFile(a, clone));
    // Cloning is ruled out explicitly, because cp may share storage by itself on these file
    // systems and the copy would then have the same key.
    ASSERT_EQ(runTool({"/usr/bin/cp", "--reflink=never", a, copy}), 0);
    // No sync in between: the key itself flushes delayed allocation.
    auto ka = FileSystem::storageKey(a, static_cast<std::int64_t>(data.size()));
    auto kc = FileSystem::storageKey(clone, static_cast<std::int64_t>(data.size()));
    auto kp = FileSystem::storageKey(copy, static_cast<std::int64_t>(data.size()));
    ASSERT_TRUE(ka && kc && kp);
    EXPECT_EQ(*ka, *kc);
    EXPECT_NE(*ka, *kp);
    EXPECT_EQ(FileSystem::mountPoint(a), vol.mountPoint());

    // Changing one block of the clone gives it storage of its own there.
    int fd = ::open(clone.c_str(), O_WRONLY);
    // Offset 12288 is the start of the fourth block. Writing there makes the file system give the
    // clone a new block and leaves the original's alone, so ka still describes the original.
    ASSERT_EQ(::pwrite(fd, "Z", 1, 4096 * 3), 1);
    ::close(fd);
    EXPECT_NE(FileSystem::storageKey(clone, static_cast<std::int64_t>(data.size())), ka);
}

TEST_P(CloneVolume, MetadataDifferencesOnARealFile) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("meta");
    const std::string a = dir + "/a";
    struct Case {
        std::string label;
        std::function<void(const std::string&)> change;
        std::string expected;
    } cases[] = {
        {"mode", [](const std::string& p) { ::chmod(p.c_str(), 0600); }, "permissions"},
        {"owner", [](const std::string& p) { (void)!::lchown(p.c_str(), 4242, 4242); }, "owner"},
        {"times",
         [](const std::string& p) {
             // The first entry is the access time, the second the modification time, here with 5
             // nanoseconds past the second.
             timespec t[2] = {{1000, 0}, {2000, 5}};
             ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
         },
         "dates"},
        {"xattr", [](const std::string& p) { ::lsetxattr(p.c_str(), "user.tag", "v2", 2, 0); }, "user.tag"},
        {"acl", [](const std::string& p) { runTool({"/usr/bin/setfacl", "-m", "u:4242:r", p}); }, "ACL"},
        {"flags",
         [](const std::string& p) {
             int fd = ::open(p.c_str(), O_RDONLY);
             unsigned int f = 0;
             ::ioctl(fd, FS_IOC_GETFLAGS, &f);
             // Adds to the flags just read, because setting them replaces the whole set and would
             // otherwise clear those the file already has.
             f |= FS_NODUMP_FL;
             ::ioctl(fd, FS_IOC_SETFLAGS, &f);
             ::close(fd);
         },
         "flags"},
    };
    for (const auto& c : cases) {
        // A new file for each case keeps an earlier change, such as the foreign owner, out of the
        // next comparison. On the first pass there is nothing to remove, which is no error.
        fs::remove(a);
        writeFile(a, "payload");
        ::lsetxattr(a.c_str(), "user.tag", "v1", 2, 0);
        auto before = FileSystem::metadata(a);
        ASSERT_TRUE(before) << c.label;
        c.change(a);
        auto after = FileSystem::metadata(a);
        ASSERT_TRUE(after) << c.label;
        // Changing the mode or an attribute also moves the file's change time, yet "dates" is not
        // expected there: the change time is no part of the comparison.
        EXPECT_EQ(FileSystem::differences(*before, *after), c.expected) << c.label;
    }
}

// The suffix names everything but btrfs "xfs", so a third kind needs a name of its own here: test
// names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Volumes, CloneVolume, ::testing::Values(VolumeKind::Btrfs, VolumeKind::Xfs),
                         [](const auto& info) { return info.param == VolumeKind::Btrfs ? "btrfs" : "xfs"; });

TEST(FileSystemVolumes, OrdinaryTemporaryFolderCannotShareStorage) {
    TempDir dir;
    const std::string fsType = toolOutput({"/usr/bin/stat", "-f", "-c", "%T", dir.path()});
    // Only the start of the output is compared, so anything after the type's name, such as a line
    // end, does not matter. On these two file systems sharing may well work, and the expectation
    // below would not hold.
    if (fsType.rfind("btrfs", 0) == 0 || fsType.rfind("xfs", 0) == 0) GTEST_SKIP() << "temp folder is " << fsType;
    EXPECT_FALSE(FileSystem::supportsClones(dir.path()));
}
