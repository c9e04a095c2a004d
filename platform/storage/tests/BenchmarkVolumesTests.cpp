// Which mounted volumes the disk benchmark offers, and where on each the test files go.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Platform/Mounts.hpp"
#include "TempDir.hpp"

namespace {

// Takes the source before the type, the reverse of the entry's own order, so that most cases need
// only a mount point and a device.
Platform::MountEntry mount(const std::string& point, const std::string& source, const std::string& options = "rw",
                           const std::string& type = "ext4") {
    return {"/", point, type, source, options};
}

}  // namespace

TEST(BenchmarkVolumes, MountPolicyKeepsWritableBlockDevicesOutsideTheSystemAreas) {
    struct Case {
        Platform::MountEntry entry;
        bool candidate;
    };
    // Near misses sit beside the real matches. "/bootstrap" only shares its first letters with
    // "/boot" and is kept. "ro" counts as a whole option at any position, so "nosuid,ro" is
    // refused while "rw,rorw" passes.
    const Case cases[] = {
        {mount("/", "/dev/vda"), true},
        {mount("/data", "/dev/sdb1", "rw,noatime"), true},
        {mount("/bootstrap", "/dev/sdb2"), true},
        {mount("/media/usb", "/dev/sdc1", "ro,nosuid"), false},
        {mount("/media/usb", "/dev/sdc1", "nosuid,ro"), false},
        {mount("/media/rom", "/dev/sr0", "rw,rorw"), true},
        {mount("/boot", "/dev/sda1"), false},
        {mount("/boot/efi", "/dev/sda1"), false},
        {mount("/efi", "/dev/sda1"), false},
        {mount("/snap/core/1", "/dev/loop3"), false},
        {mount("/var/snap/lxd/common", "/dev/loop4"), false},
        {mount("/tmp", "tmpfs", "rw", "tmpfs"), false},
        {mount("/mnt/share", "//nas/share", "rw", "cifs"), false},
        {mount("/", "overlay", "rw", "overlay"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::isBenchmarkCandidate(c.entry), c.candidate) << c.entry.mountPoint << " " << c.entry.options;
}

// The result points into the list passed in, so the checks compare addresses; this tells the two
// "/home" entries apart by position.
TEST(BenchmarkVolumes, MountHoldingIsTheDeepestAndTheLaterOfTwoOnOnePoint) {
    const std::vector<Platform::MountEntry> mounts = {mount("/", "/dev/a"), mount("/home", "/dev/b"),
                                                      mount("/home", "/dev/c"), mount("/home/x/deep", "/dev/d")};
    EXPECT_EQ(Platform::mountHolding("/etc", mounts), &mounts[0]);
    // A mount point matches by whole path components: "/homely" is not inside "/home" and falls
    // back to "/".
    EXPECT_EQ(Platform::mountHolding("/homely", mounts), &mounts[0]);
    EXPECT_EQ(Platform::mountHolding("/home/x", mounts), &mounts[2]);
    EXPECT_EQ(Platform::mountHolding("/home/x/deep/er", mounts), &mounts[3]);
    // With no "/" in the list nothing holds the path. The temporary list is gone after this
    // statement, so only a null result can be checked this way.
    EXPECT_EQ(Platform::mountHolding("/etc", {mount("/home", "/dev/b")}), nullptr);
}

// Real folders stand in for the mount points; the probe creates a file in each.
TEST(BenchmarkVolumes, EachVolumeTakesTheUsersCacheOrHomeWhenOnItElseItsRoot) {
    PlatformTest::TempDir temp;
    namespace fs = std::filesystem;
    // All folders lie on one real file system; only the entries below make them look like separate
    // volumes.
    for (const char* name : {"sys", "sys/home/me/.cache", "data", "ro", "ram", "twin"}) fs::create_directories(temp / name);
    const std::string root = (temp / "sys").string();
    const std::vector<Platform::MountEntry> mounts = {
        mount(root, "/dev/vda"),
        mount((temp / "data").string(), "/dev/sdb1"),
        mount((temp / "ro").string(), "/dev/sdc1", "ro"),
        mount((temp / "ram").string(), "tmpfs", "rw", "tmpfs"),
        mount((temp / "twin").string(), "/dev/sdb1"),  // the same device again
    };
    const fs::path home = temp / "sys/home/me";

    // The folders are given in order of preference, cache before home. Both lie below the first
    // mount point, so the cache is chosen there, and the data volume falls back to its own root.
    auto volumes = Platform::benchmarkVolumes(mounts, {home / ".cache", home});
    // Two of five remain: the read-only entry, the tmpfs and the second mount of /dev/sdb1 are
    // dropped.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0], (Platform::BenchmarkVolume{root, "sys", (home / ".cache").string()}));
    EXPECT_EQ(volumes[1],
              (Platform::BenchmarkVolume{(temp / "data").string(), "data", (temp / "data").string()}));

    // No cache folder: the home; a home reached through a link is resolved first.
    fs::create_symlink(home, temp / "link");
    // The link itself lies outside every listed mount point; only its resolved path is below
    // "sys", so without resolving it the volume would get its root instead.
    volumes = Platform::benchmarkVolumes(mounts, {temp / "missing", temp / "link"});
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].testFolder, home.string());

    // A home on another volume leaves this one its root.
    volumes = Platform::benchmarkVolumes(mounts, {{}, temp / "data"});
    // The empty cache path must be passed over without an error.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].testFolder, root);
    EXPECT_EQ(volumes[1].testFolder, (temp / "data").string());
}

TEST(BenchmarkVolumes, TheProbeLeavesNothingBehindAndSaysNoWhereNothingCanBeCreated) {
    PlatformTest::TempDir temp;
    EXPECT_TRUE(Platform::canCreateFileIn(temp.path()));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
    EXPECT_FALSE(Platform::canCreateFileIn(temp / "missing"));
    // This folder exists, but procfs lets nobody create files in it, not even root.
    EXPECT_FALSE(Platform::canCreateFileIn("/proc/self"));
}
