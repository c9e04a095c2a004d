/*
 * Checks how bytes read and written are counted for a disk and for this process, and how a device,
 * partition or path is traced to the disk that does the work. The parsers are tested on plain
 * texts. Device lookups run against a small imitation of the kernel's sys tree in a temporary
 * folder, passed in through SystemRoots, so the results do not depend on the machine's disks. The
 * last test uses the real system: it takes the counters, writes or reads a file, and takes them
 * again.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/StorageTraffic.hpp"
#include "TempDir.hpp"

using namespace Platform;
namespace fs = std::filesystem;

TEST(StorageTraffic, StatTextsGiveTheBytesTheKernelCounted) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<StorageBytes> bytes;
    };
    // The third and seventh fields are sectors read and written, counted in units of 512 bytes: 8
    // and 16 give 4096 and 8192. Newer kernels append fields, which must not matter, while a text
    // that is short or not numeric gives no value rather than zero.
    const Case cases[] = {
        {"a disk of today's kernel",
         "12604733  1409432 1316387082  7969387  8522837  6655816 2861658712 34893630        0  2280964 "
         "45375455  "
         "3690955      263 2889065208  1854212   597243   658225\n",
         StorageBytes{1316387082ULL * 512, 2861658712ULL * 512}},
        {"an older kernel's eleven fields", "1 0 8 0 2 0 16 0 0 0 0", StorageBytes{4096, 8192}},
        {"too few fields", "1 0 8 0 2 0", std::nullopt},
        {"not a number", "1 0 x 0 2 0 16 0 0 0 0", std::nullopt},
        {"negative", "1 0 -8 0 2 0 16 0 0 0 0", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseBlockDeviceStat(c.text), c.bytes) << c.what;

    // Cancelled writes are taken off the written bytes: 1048576 less 4096 is 1044480. When more
    // was cancelled than written the result stops at 0, as an unsigned difference would wrap to a
    // huge number. A missing line or trailing letters give no value.
    const Case io[] = {
        {"a process's counters",
         "rchar: 6976\nwchar: 0\nsyscr: 10\nsyscw: 0\nread_bytes: 4096\nwrite_bytes: 1048576\n"
         "cancelled_write_bytes: 4096\n",
         StorageBytes{4096, 1044480}},
        {"more cancelled than written", "read_bytes: 0\nwrite_bytes: 10\ncancelled_write_bytes: 20\n",
         StorageBytes{0, 0}},
        {"no cancelled line", "read_bytes: 0\nwrite_bytes: 10\n", std::nullopt},
        {"garbled value", "read_bytes: 1x\nwrite_bytes: 10\ncancelled_write_bytes: 0\n", std::nullopt},
    };
    for (const auto& c : io) EXPECT_EQ(parseProcessIo(c.text), c.bytes) << c.what;
}

// A partition's traffic is its disk's: the disk's folder is the one read.
TEST(StorageTraffic, APartitionLeadsToItsWholeDisk) {
    PlatformTest::TempDir dir;
    SystemRoots roots;
    roots.sys = dir.path() / "sys";
    // As in the kernel's tree, a partition is a folder inside its disk's folder, and dev/block
    // links device numbers to either.
    const fs::path disk = roots.sys / "devices/pci0000:00/block/nvme0n1";
    fs::create_directories(disk / "nvme0n1p2");
    fs::create_directories(roots.sys / "devices/virtual/block/dm-0");
    fs::create_directories(roots.sys / "dev/block");
    for (const fs::path& stat :
         {disk / "stat", disk / "nvme0n1p2/stat", roots.sys / "devices/virtual/block/dm-0/stat"})
        std::ofstream(stat) << "1 0 8 0 2 0 16 0 0 0 0\n";
    // In this fixture the partition's folder alone holds such a file, which tells it apart from a
    // disk.
    std::ofstream(disk / "nvme0n1p2/partition") << "2\n";
    // Relative targets are resolved from dev/block, so two steps up reach the fixture's sys
    // folder.
    fs::create_symlink("../../devices/pci0000:00/block/nvme0n1/nvme0n1p2", roots.sys / "dev/block/259:2");
    fs::create_symlink("../../devices/pci0000:00/block/nvme0n1", roots.sys / "dev/block/259:0");
    fs::create_symlink("../../devices/virtual/block/dm-0", roots.sys / "dev/block/254:0");
    fs::create_symlink("../../devices/virtual/block/gone", roots.sys / "dev/block/8:0");

    // The partition and the disk lead to one folder. Canonical paths are compared because the
    // answer is expected with its links resolved.
    EXPECT_EQ(diskFolderOfDevice(259, 2, roots), fs::canonical(disk));
    EXPECT_EQ(diskFolderOfDevice(259, 0, roots), fs::canonical(disk));
    EXPECT_EQ(diskFolderOfDevice(254, 0, roots), fs::canonical(roots.sys / "devices/virtual/block/dm-0"));
    EXPECT_FALSE(diskFolderOfDevice(8, 0, roots));   // a dangling link
    EXPECT_FALSE(diskFolderOfDevice(8, 16, roots));  // not listed
    EXPECT_FALSE(diskFolderOfDevice(0, 42, roots));  // a file system's own number
    EXPECT_EQ(readDiskBytes(disk), (StorageBytes{4096, 8192}));
    // A folder that is gone gives no value rather than zero bytes.
    EXPECT_FALSE(readDiskBytes(roots.sys / "devices/virtual/block/gone"));
}

// Beneath a stacked device are the disks whose queues it shares: dm-crypt on LVM on two
// partitions of two disks, and a loop device whose backing file lies on a third disk.
// A loop without direct I/O caches what the file system above it meant to bypass.
TEST(StorageTraffic, StackedDevicesLeadToThePhysicalDisksBeneath) {
    PlatformTest::TempDir dir;
    SystemRoots roots;
    roots.sys = dir.path() / "sys";
    const fs::path devices = roots.sys / "devices";
    // Makes a device folder with a readable stat file and returns its resolved path, the form in
    // which the results are expected.
    const auto device = [&](const fs::path& folder) {
        fs::create_directories(devices / folder);
        std::ofstream(devices / folder / "stat") << "1 0 8 0 2 0 16 0 0 0 0\n";
        return fs::canonical(devices / folder);
    };
    // Records that one device rests on another, through a link in the upper one's "slaves" folder
    // named after the lower device.
    const auto slave = [&](const fs::path& above, const fs::path& below) {
        fs::create_directories(devices / above / "slaves");
        fs::create_symlink(devices / below, devices / above / "slaves" / below.filename());
    };
    const fs::path sda = device("pci/block/sda"), sdb = device("pci/block/sdb");
    device("pci/block/sda/sda1");
    std::ofstream(devices / "pci/block/sda/sda1/partition") << "1\n";
    device("pci/block/sdb/sdb1");
    std::ofstream(devices / "pci/block/sdb/sdb1/partition") << "1\n";
    const fs::path crypt = device("virtual/block/dm-1");
    device("virtual/block/dm-0");
    // The stack runs from dm-1 to dm-0, then to sda1 and sdb1, whose disks are sda and sdb.
    slave("virtual/block/dm-1", "virtual/block/dm-0");
    slave("virtual/block/dm-0", "pci/block/sda/sda1");
    slave("virtual/block/dm-0", "pci/block/sdb/sdb1");
    EXPECT_EQ(physicalDisksBeneath(crypt, roots), (std::vector<fs::path>{sda, sdb}));
    // A disk with nothing beneath it is its own answer.
    EXPECT_EQ(physicalDisksBeneath(sda, roots), std::vector<fs::path>{sda});
    // No loop device is in this stack, so nothing in it brings in a cache of its own.
    EXPECT_TRUE(stackBypassesPageCache(crypt, roots));

    // The backing file is a real file here: its file system's device number is looked up
    // in the fixture's list of block devices, which names a third disk for it.
    const fs::path sdc = device("pci/block/sdc");
    const fs::path backing = dir.path() / "disk.img";
    std::ofstream(backing) << "image";
    struct stat st {};
    ASSERT_EQ(::stat(backing.c_str(), &st), 0);
    fs::create_directories(roots.sys / "dev/block");
    // The link is named by the device number the backing file really has, since that differs
    // between machines. With major 8 and minor 1 it would be "8:1".
    fs::create_symlink(sdc, roots.sys / "dev/block" / (std::to_string(major(st.st_dev)) + ":" +
                                                       std::to_string(minor(st.st_dev))));
    const fs::path loop = device("virtual/block/loop7");
    fs::create_directories(loop / "loop");
    std::ofstream(loop / "loop/backing_file") << backing.string() << "\n";
    // Major 0 belongs to file systems without a block device of their own, and such numbers lead
    // to no disk, so the lookup is checked for other majors alone.
    if (major(st.st_dev) != 0) {
        EXPECT_EQ(physicalDisksBeneath(loop, roots), std::vector<fs::path>{sdc});
    }
    // Opening the file for output replaces its content, so the same loop device is tried with
    // direct I/O off and then on.
    std::ofstream(loop / "loop/dio") << "0\n";
    EXPECT_FALSE(stackBypassesPageCache(loop, roots));
    std::ofstream(loop / "loop/dio") << "1\n";
    EXPECT_TRUE(stackBypassesPageCache(loop, roots));
    // A stack that leads back to itself ends.
    slave("virtual/block/dm-0", "virtual/block/dm-1");
    // dm-0 now names dm-1 as well, which closes a circle; the walk must still end and list both
    // disks once.
    EXPECT_EQ(physicalDisksBeneath(crypt, roots), (std::vector<fs::path>{sda, sdb}));
}

// Writing a file and flushing it shows in this process's count and in its disk's.
TEST(StorageTraffic, WrittenDataShowsOnTheDiskAndAsOurOwn) {
    PlatformTest::TempDir dir;
    const auto disk = diskFolderOfPath(dir.path().string());
    // A temporary folder held in memory, for instance, has no disk whose counters could be
    // compared.
    if (!disk) GTEST_SKIP() << dir.path() << " is on no block device";
    EXPECT_FALSE(diskFolderOfPath((dir.path() / "missing").string()));
    // Both counters are taken before the file is made, so the differences below cover the whole
    // write.
    const auto ownBefore = readOwnStorageBytes();
    const auto diskBefore = readDiskBytes(*disk);
    ASSERT_TRUE(ownBefore);
    ASSERT_TRUE(diskBefore);
    // 4194304 bytes.
    constexpr std::uint64_t size = 4 << 20;
    {
        const int fd = ::open((dir.path() / "data").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(size, 'z');
        ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(size));
        // Without the flush the data could still sit in the page cache, and the disk's counter
        // would not have moved yet.
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    const auto ownAfter = readOwnStorageBytes();
    const auto diskAfter = readDiskBytes(*disk);
    ASSERT_TRUE(ownAfter);
    ASSERT_TRUE(diskAfter);
    // At least the size, not exactly: file system bookkeeping can add to our count, and other
    // processes to the disk's.
    EXPECT_GE(ownAfter->written - ownBefore->written, size);
    EXPECT_GE(diskAfter->written - diskBefore->written, size);

    // Reads that bypass the page cache are counted as ours too.
    const int fd = ::open((dir.path() / "data").c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    // The written side has been checked by this point, so skipping here gives up just the uncached
    // read.
    if (fd < 0) GTEST_SKIP() << "the file system refuses uncached reads";
    // Uncached reads need an aligned buffer, and the size passed to aligned_alloc should be a
    // multiple of the alignment: 4194304 is 1024 times 4096.
    void* buffer = std::aligned_alloc(4096, size);
    ASSERT_NE(buffer, nullptr);
    // Taken right before and after the read, so the earlier write stays out of the difference.
    const auto readBefore = readOwnStorageBytes();
    const ssize_t got = ::read(fd, buffer, size);
    const auto readAfter = readOwnStorageBytes();
    ::close(fd);
    // Freed ahead of the assertions, because a failing one leaves the test at once.
    std::free(buffer);
    ASSERT_EQ(got, static_cast<ssize_t>(size));
    ASSERT_TRUE(readBefore && readAfter);
    // Had the page cache answered, the counter might not have moved, as it counts bytes fetched
    // from storage.
    EXPECT_GE(readAfter->read - readBefore->read, size);
}
