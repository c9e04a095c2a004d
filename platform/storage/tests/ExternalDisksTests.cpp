/*
 * Tests whether an external disk is reported as mounted, using a made-up sysfs tree and mount
 * table instead of the machine's own. Each test writes both below a temporary folder and passes
 * the two roots to the reader, so the outcome doesn't depend on the disks of the host. The answer
 * has three states: true, false, and no value when the mount table can't be read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Platform/ExternalDisks.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Platform;

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A sysfs tree with an internal virtio disk, an internal SATA disk, a USB stick
// that reports removable=0 (as most do) and an SD card that reports removable=1.
void makeSysTree(const fs::path& sys) {
    // Builds one disk and, if named, one partition below it. As in real sysfs, only the disk has a
    // "removable" file, so for sdb1 the answer must be found one folder up.
    const auto device = [&](const std::string& diskDir, const std::string& part,
                            const std::string& removable) {
        const fs::path disk = sys / diskDir;
        writeText(disk / "removable", removable + "\n");
        fs::path target = disk;
        if (!part.empty()) {
            target = disk / part;
            writeText(target / "partition", "1\n");
        }
        fs::create_directories(sys / "class" / "block");
        // The link is relative to class/block, so "../.." leads back to the root of the tree. The
        // device path behind it, with a part such as "usb2", shows how the disk is attached.
        fs::create_symlink(fs::path("../..") / target.lexically_relative(sys),
                           sys / "class" / "block" / target.filename());
    };
    device("devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "", "0");
    device("devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", "0");
    device("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1",
           "0");
    device("devices/platform/soc/mmc0/mmc0:0001/block/mmcblk0", "mmcblk0p1", "1");
}

// Everyday mounts, none of them external. After the lone "-" come the file system type, the source
// and its options.
const std::string kSystemMounts =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "30 27 8:1 / /boot/efi rw,relatime shared:7 - vfat /dev/sda1 rw\n"
    "31 27 0:27 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "32 27 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n";

TEST(PlatformExternalDisks, DecidesFromMountPointsAndBlockDevices) {
    struct Case {
        const char* name;
        std::string extraMounts;
        bool expected;
    };
    // sdc1 and sdd1 are not in the sysfs tree, so their cases below /run/media and /media can only
    // be decided by the mount point; the same sdc1 on /mnt/gone gives false. "\\040" is the
    // table's octal form of a space. The NFS source contains "/dev/sdb1" but doesn't start with
    // it, and must not be taken for the USB stick.
    const Case cases[] = {
        {"internal disks only", "", false},
        {"USB stick reporting removable=0", "50 27 8:17 / /mnt/stick rw - vfat /dev/sdb1 rw\n", true},
        {"SD card reporting removable=1", "51 27 179:1 / /srv/card rw - ext4 /dev/mmcblk0p1 rw\n", true},
        {"FUSE disk below /run/media", "52 31 0:55 / /run/media/ann/Photos rw - fuseblk /dev/sdc1 rw\n",
         true},
        {"anything below /media", "53 27 0:56 / /media/ann/My\\040Disk rw - exfat /dev/sdd1 rw\n", true},
        {"/media itself is not a disk", "54 27 0:57 / /media rw - tmpfs tmpfs rw\n", false},
        {"/mediafoo is not below /media", "55 27 0:58 / /mediafoo rw - tmpfs tmpfs rw\n", false},
        {"unknown block device", "56 27 8:33 / /mnt/gone rw - ext4 /dev/sdc1 rw\n", false},
        {"source that is no device", "57 27 0:59 / /mnt/share rw - nfs server:/dev/sdb1 rw\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformTest::TempDir dir;
        makeSysTree(dir / "sys");
        writeText(dir / "proc/self/mountinfo", kSystemMounts + c.extraMounts);
        const auto result = readExternalDiskMounted({.proc = dir / "proc", .sys = dir / "sys"});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
    }
}

TEST(PlatformExternalDisks, RootFileSystemOnUsbDoesNotCount) {
    PlatformTest::TempDir dir;
    makeSysTree(dir / "sys");
    // The same sdb1 counts as external when mounted on /mnt/stick, so here it is the mount point
    // "/" that makes the answer false.
    writeText(dir / "proc/self/mountinfo", "27 1 8:17 / / rw - ext4 /dev/sdb1 rw\n");
    EXPECT_EQ(readExternalDiskMounted({.proc = dir / "proc", .sys = dir / "sys"}), false);
}

TEST(PlatformExternalDisks, UnreadableMountTableIsUnknown) {
    PlatformTest::TempDir dir;
    // Neither folder was created; the result must be no value, not false, which would claim that
    // no external disk is mounted.
    EXPECT_EQ(readExternalDiskMounted({.proc = dir / "proc", .sys = dir / "sys"}), std::nullopt);
}

}  // namespace
