/*
 * Runs the directory walker over real trees built on disk and compares the exact set of file paths
 * it reports. Each test goes through walkAll, which passes the root's own device number to the
 * walk and gathers the paths into one set. Since whole sets are compared, a missing file fails a
 * test just as an extra one does.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "DedupKit/Walker.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;

namespace {

std::set<std::string> walkAll(const std::string& root, const std::unordered_set<std::string>& excluded = {},
                              const DedupCancellation* cancel = nullptr) {
    std::set<std::string> out;
    std::mutex lock;
    auto st = fs::status(root);
    (void)st;
    struct stat rs {};
    ::lstat(root.c_str(), &rs);
    // The device comes from lstat on the root itself, so the walk is tied to the filesystem the
    // root is on. The callback locks because it may run on several threads at once.
    Walker::walk(root, static_cast<std::int64_t>(rs.st_dev), excluded, 4, cancel, [&](const Walker::File& f) {
        std::lock_guard guard(lock);
        // A set would hide a file reported twice, so a failed insert is itself a test failure.
        EXPECT_TRUE(out.insert(f.path).second) << f.path;
    });
    return out;
}

}  // namespace

TEST(Walker, ListsRegularFilesAndLeavesLibrariesBundlesLinksAndTemporariesOut) {
    TempDir dir;
    const std::string r = dir.path();
    for (const char* d : {"a/b/c", ".hidden", "Pics.photoslibrary/x", "Tool.APP/Contents", "m/Backups.backupdb/y",
                          "Kit.framework/Headers", ".vexlan-fold-0A1B2C3D", "skip/me", "deep/0/1/2/3/4/5/6/7/8/9"})
        fs::create_directories(r + "/" + d);
    std::set<std::string> expected;
    for (const char* f : {"top", "a/b/c/f", ".hidden/.dot", "Kit.framework/Headers/h", ".vexlan-fold-0A1B2C3D/inner",
                          "deep/0/1/2/3/4/5/6/7/8/9/leaf", "name with ) and spaces", "ü-名前"}) {
        writeFile(r + "/" + f, "x");
        expected.insert(r + "/" + f);
    }
    // None of these may be reported. The .vexlan-fold- name is left out here as a regular file,
    // while the folder of that pattern above is still entered; Tool.APP shows that case does not
    // matter.
    for (const char* f : {"Pics.photoslibrary/x/p", "Tool.APP/Contents/bin", "m/Backups.backupdb/y/b",
                          ".vexlan-fold-DEADBEEF", "skip/me/s"})
        writeFile(r + "/" + f, "x");
    fs::create_symlink(r + "/top", r + "/link-to-file");
    fs::create_directory_symlink(r + "/a", r + "/link-to-dir");
    ::mkfifo((r + "/pipe").c_str(), 0600);
    // Names are bytes: a folder whose name is not UTF-8 is entered like any other.
    const std::string bad = r + std::string("/bad-\xff-name");
    fs::create_directory(bad);
    writeFile(bad + "/inside", "x");
    expected.insert(bad + "/inside");

    EXPECT_EQ(walkAll(r, {r + "/skip/me"}), expected);
    EXPECT_TRUE(Walker::isOpaqueFolder("/x/Lib.MusicLibrary"));
    EXPECT_FALSE(Walker::isOpaqueFolder("/x/.app"));
}

TEST(Walker, ACancelledWalkOpensNothingMore) {
    TempDir dir;
    for (int i = 0; i < 50; ++i) {
        fs::create_directories(dir.path() + "/d" + std::to_string(i));
        writeFile(dir.path() + "/d" + std::to_string(i) + "/f", "x");
    }
    DedupCancellation cancel;
    cancel.cancel();
    EXPECT_TRUE(walkAll(dir.path(), {}, &cancel).empty());
}

TEST(Walker, StaysOnTheRootsDeviceAcrossMountsAndSubvolumes) {
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("walk");
    writeFile(dir + "/mine", "x");
    ASSERT_EQ(runTool({"/usr/bin/btrfs", "subvolume", "create", dir + "/sub"}), 0);
    writeFile(dir + "/sub/other", "x");
    // A btrfs subvolume has its own device number, so sub/other stays out although no mount
    // separates it.
    EXPECT_EQ(walkAll(dir), (std::set<std::string>{dir + "/mine"}));

    // The volume's own mount below a folder of the host is not entered from the host.
    const std::string outer = fs::path(vol.mountPoint()).parent_path().string();
    // rfind from position 0 tests for a prefix: with a mount at /t/v, /t/v/a gives 0 and fails,
    // while /t/v2/a gives npos.
    for (const auto& p : walkAll(outer)) EXPECT_EQ(p.rfind(vol.mountPoint() + "/", 0), std::string::npos) << p;
}
