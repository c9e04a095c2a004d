#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sys/mount.h>
#include <charconv>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "DiskAnalyzerKit/DiskAnalyzer.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "StorageTestSupport.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskAnalyzerKit;
using FastDiskUsage::Usage;
using StorageTest::TempDir;
using StorageTest::writeFile;

std::int64_t allocatedBytes(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

void setLinkTime(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

FileDate at(std::int64_t seconds) { return FileDate(std::chrono::seconds(seconds)); }

// A tree with every kind of entry the sizer must treat specially. Returns nothing;
// the expectations come from du and find, not from this builder.
void buildMixedTree(const TempDir& outside, const fs::path& root) {
    writeFile(root / "a/one-byte", 1);
    writeFile(root / "a/ten-k", 10000);
    writeFile(root / "a/b/c/deep", 5000);
    {
        // Sparse: logical length 1 MiB, almost nothing allocated.
        std::ofstream(root / "a/sparse").close();
        fs::resize_file(root / "a/sparse", 1 << 20);
    }
    fs::create_directories(root / "links");
    fs::create_hard_link(root / "a/ten-k", root / "links/ten-k-again");
    writeFile(outside / "elsewhere", 7000);
    fs::create_hard_link(outside / "elsewhere", root / "links/from-outside");
    fs::create_symlink(root / "a", root / "links/to-folder");
    fs::create_symlink(std::string(300, 'z'), root / "links/long-dangling");
    ASSERT_EQ(::mkfifo((root / "links/pipe").c_str(), 0644), 0);
    writeFile(root / ".hidden/inside", 1234);
    writeFile(root / "locked/secret", 50000);
    for (int i = 0; i < 24; ++i) writeFile(root / "many" / std::to_string(i) / "f", 100 * static_cast<std::size_t>(i + 1));
    const std::string badName("bad\xff\xfe", 5);
    writeFile(root / badName / "payload", 3000);
}

struct SystemFigures {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
};

// du counts folders and symbolic links as well; the sizer counts only what files
// occupy. So: du's total minus the blocks find reports for every folder (the top one
// included) and link on the same device, each (device, inode) once as du counts it.
// Plain "du -s" counts a hard-linked file once; it walks a folder bind-mounted below
// itself twice unless every inode is remembered, which "-L" turns on (for trees
// without symbolic links, where it follows nothing).
SystemFigures systemFigures(const fs::path& root, bool everyInodeOnce = false) {
    using CommandKit::CommandRunner::run;
    std::vector<std::string> duArgs = {"-s", "-x", "--block-size=1", root.string()};
    if (everyInodeOnce) duArgs.insert(duArgs.begin(), "-L");
    const auto du = run("/usr/bin/du", duArgs);
    const auto find = run("/usr/bin/find", {root.string(), "-xdev", "-printf", "%y %b %D:%i\n"});
    SystemFigures figures;
    std::from_chars(du.stdoutText.data(), du.stdoutText.data() + du.stdoutText.size(), figures.bytes);
    std::istringstream lines(find.stdoutText);
    char type = 0;
    std::int64_t blocks = 0;
    std::string identity;
    std::set<std::string> seen;
    while (lines >> type >> blocks >> identity) {
        if (!seen.insert(identity).second) continue;
        if (type == 'd' || type == 'l')
            figures.bytes -= blocks * 512;
        else
            figures.files += 1;
    }
    return figures;
}

/// Drops to an unprivileged user for every thread of the process (glibc applies
/// setresuid to all threads), keeping root as the saved id so it can come back. Root
/// reads any folder regardless of its mode; this makes "unreadable" real.
class UnprivilegedScope {
public:
    UnprivilegedScope() : m_active(::geteuid() == 0) {
        if (m_active && ::setresuid(65534, 65534, 0) != 0) m_active = false;
    }
    ~UnprivilegedScope() {
        if (m_active) (void)::setresuid(0, 0, 0);
    }

private:
    bool m_active;
};

TEST(DiskAnalyzerKitWalker, ReadDirectoryAcceptsOnlyRealFolders) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_symlink(dir / "empty", dir / "link");
    writeFile(dir / "file", 10);

    const auto empty = BulkDirectoryWalker::readDirectory(dir / "empty", true, std::nullopt);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->entries.empty());
    for (const char* name : {"link", "file", "missing"})
        EXPECT_FALSE(BulkDirectoryWalker::readDirectory(dir / name, true, std::nullopt).has_value()) << name;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "empty").c_str(), &info), 0);
    EXPECT_EQ(empty->device, info.st_dev);
    EXPECT_TRUE(BulkDirectoryWalker::readDirectory(dir / "empty", true, info.st_dev).has_value());
    EXPECT_FALSE(BulkDirectoryWalker::readDirectory(dir / "empty", true, info.st_dev + 1).has_value());
    EXPECT_EQ(BulkDirectoryWalker::measureTree(dir / "empty", true, CancelFlag{}, 2, std::nullopt), Usage::zero());
    EXPECT_EQ(BulkDirectoryWalker::measureTree(dir / "link", true, CancelFlag{}, 2, std::nullopt), Usage::zero());
}

TEST(DiskAnalyzerKitWalker, EntriesCarryRawNamesKindsAndAllocation) {
    TempDir dir;
    const std::string badName("caf\xe9-\xff", 6);
    writeFile(dir / badName, 4096);
    fs::create_directories(dir / "sub");
    fs::create_symlink("sub", dir / "ln");
    fs::create_directories(dir / ".dot");

    auto listing = BulkDirectoryWalker::readDirectory(dir.path(), false, std::nullopt);
    ASSERT_TRUE(listing.has_value());
    std::map<std::string, BulkDirectoryWalker::Entry> byName;
    for (const auto& e : listing->entries) byName[e.name] = e;
    ASSERT_EQ(byName.size(), 3u);
    ASSERT_TRUE(byName.count(badName));
    EXPECT_EQ(byName[badName].allocatedSize, allocatedBytes(dir / badName));
    EXPECT_FALSE(byName[badName].isDirectory);
    EXPECT_EQ(byName[badName].displayName(), "caf\xEF\xBF\xBD-\xEF\xBF\xBD");
    EXPECT_TRUE(byName["sub"].isDirectory);
    EXPECT_TRUE(byName["ln"].isSymlink);
    EXPECT_EQ(byName["ln"].allocatedSize, 0);
    EXPECT_TRUE(byName["ln"].modified.has_value());

    listing = BulkDirectoryWalker::readDirectory(dir.path(), true, std::nullopt);
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->entries.size(), 4u);
}

TEST(DiskAnalyzerKitWalker, LinksFifosHiddenFoldersAndDates) {
    TempDir dir;
    fs::create_directories(dir / "links");
    fs::create_symlink("/usr", dir / "links/a");
    fs::create_symlink("/nowhere", dir / "links/b");
    setLinkTime(dir / "links/a", 1'000'000);
    setLinkTime(dir / "links/b", 2'000'000);
    const Usage onlyLinks = BulkDirectoryWalker::measureTree(dir / "links", true, CancelFlag{}, 0, std::nullopt);
    EXPECT_EQ(onlyLinks, (Usage{0, 0, at(2'000'000)}));

    fs::create_directories(dir / "pipes");
    ASSERT_EQ(::mkfifo((dir / "pipes/p").c_str(), 0644), 0);
    const Usage pipes = BulkDirectoryWalker::measureTree(dir / "pipes", true, CancelFlag{}, 0, std::nullopt);
    EXPECT_EQ(pipes.bytes, 0);
    EXPECT_EQ(pipes.files, 1);

    writeFile(dir / "tree/.cache/big", 100000);
    writeFile(dir / "tree/.dotfile", 100000);
    writeFile(dir / "tree/seen", 10);
    const Usage visible = BulkDirectoryWalker::measureTree(dir / "tree", false, CancelFlag{}, 2, std::nullopt);
    const Usage all = BulkDirectoryWalker::measureTree(dir / "tree", true, CancelFlag{}, 2, std::nullopt);
    EXPECT_EQ(visible.files, 1);
    EXPECT_EQ(visible.bytes, allocatedBytes(dir / "tree/seen"));
    EXPECT_EQ(all.files, 3);
    EXPECT_EQ(all.bytes, allocatedBytes(dir / "tree/seen") + allocatedBytes(dir / "tree/.dotfile") +
                             allocatedBytes(dir / "tree/.cache/big"));
}

TEST(DiskAnalyzerKitWalker, FanOutNeverChangesTheTotalAndCancelStopsTheWalk) {
    TempDir outside;
    TempDir dir;
    buildMixedTree(outside, dir / "t");
    const Usage sequential = BulkDirectoryWalker::measureTree(dir / "t", true, CancelFlag{}, 0, std::nullopt);
    for (int fanOut : {1, 2, 5})
        EXPECT_EQ(BulkDirectoryWalker::measureTree(dir / "t", true, CancelFlag{}, fanOut, std::nullopt), sequential)
            << fanOut;
    EXPECT_GT(sequential.files, 30);

    CancelFlag cancelled;
    cancelled.cancel();
    EXPECT_EQ(BulkDirectoryWalker::measureTree(dir / "t", true, cancelled, 2, std::nullopt), Usage::zero());
}

TEST(DiskAnalyzerKitWalker, NestedConcurrentPerformRunsEveryIterationOnce) {
    std::vector<std::atomic<int>> seen(9 * 9 * 9);
    concurrentPerform(9, [&](std::size_t a) {
        concurrentPerform(9, [&](std::size_t b) {
            concurrentPerform(9, [&](std::size_t c) { seen[(a * 9 + b) * 9 + c].fetch_add(1); });
        });
    });
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << i;
    EXPECT_GE(concurrentWidth(), 2u);
    EXPECT_LE(concurrentWidth(), 16u);
}

namespace {
// The process's threads that carry the sizing pool's name.
int walkHelperThreads() {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "zp-walk") ++count;
    }
    return count;
}
}  // namespace

TEST(DiskAnalyzerKitWalker, IdleHelpersEndAndComeBackWithTheNextWalk) {
    setConcurrentIdleLifetime(std::chrono::milliseconds(100));
    for (int walk = 0; walk < 2; ++walk) {
        // Each iteration waits (boundedly) until another thread works beside it, so the
        // helpers are seen running before they are seen gone.
        std::mutex mutex;
        std::set<std::thread::id> workers;
        std::vector<std::atomic<int>> seen(8);
        concurrentPerform(seen.size(), [&](std::size_t i) {
            const auto until = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
            for (;;) {
                {
                    std::lock_guard lock(mutex);
                    workers.insert(std::this_thread::get_id());
                    if (workers.size() >= 2 || std::chrono::steady_clock::now() > until) break;
                }
                std::this_thread::yield();
            }
            seen[i].fetch_add(1);
        });
        for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << walk << " " << i;
        EXPECT_GE(workers.size(), 2u) << walk;
        EXPECT_LE(walkHelperThreads(), static_cast<int>(concurrentWidth())) << walk;
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (walkHelperThreads() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(walkHelperThreads(), 0) << walk;
    }
    setConcurrentIdleLifetime(std::chrono::seconds(30));
}

TEST(DiskAnalyzerKitFastDiskUsage, MeasureByKindAndMeasureAllKeepsOrder) {
    TempDir dir;
    writeFile(dir / "one", 1);
    writeFile(dir / "folder/x", 20000);
    fs::create_symlink(dir / "folder", dir / "link");
    fs::create_directories(dir / "empty");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

    const Usage one = FastDiskUsage::measure(dir / "one", false);
    EXPECT_EQ(one.bytes, allocatedBytes(dir / "one"));
    EXPECT_GT(one.bytes, 1);
    EXPECT_EQ(one.files, 1);
    EXPECT_TRUE(one.newest.has_value());
    for (const char* name : {"link", "empty", "pipe", "missing"})
        EXPECT_EQ(FastDiskUsage::measure(dir / name, true), Usage::zero()) << name;
    // Kernel virtual file systems are never walked.
    for (const char* virtualFs : {"/proc", "/sys"})
        EXPECT_FALSE(BulkDirectoryWalker::readDirectory(virtualFs, true, std::nullopt).has_value()) << virtualFs;

    const std::vector<fs::path> inputs{dir / "folder", dir / "one", dir / "missing", dir / "folder"};
    const std::vector<Usage> all = FastDiskUsage::measureAll(inputs);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].bytes, allocatedBytes(dir / "folder/x"));
    EXPECT_EQ(all[1], one);
    EXPECT_EQ(all[2], Usage::zero());
    EXPECT_EQ(all[3], all[0]);
    EXPECT_TRUE(FastDiskUsage::measureAll({}).empty());

    // Many more inputs than processors: one level of parallelism, same figures.
    const std::vector<fs::path> many(64, dir / "folder");
    for (const Usage& u : FastDiskUsage::measureAll(many)) ASSERT_EQ(u, all[0]);
}

TEST(DiskAnalyzerKitFastDiskUsage, TotalsMatchDuIncludingUnreadableFolders) {
    TempDir outside;
    TempDir dir;
    const fs::path root = dir / "t";
    buildMixedTree(outside, root);
    const Usage readable = FastDiskUsage::measure(root, true);
    EXPECT_EQ(readable.bytes, systemFigures(root).bytes);
    EXPECT_EQ(readable.files, systemFigures(root).files);

    EXPECT_TRUE(readable.isComplete());
    // The hard link inside the tree counts once; the one to a file outside counts here.
    fs::remove(root / "links/ten-k-again");
    EXPECT_EQ(FastDiskUsage::measure(root, true).bytes, readable.bytes);
    fs::create_hard_link(root / "a/ten-k", root / "links/ten-k-again");

    fs::permissions(root / "locked", fs::perms::none);
    Usage locked;
    SystemFigures figures;
    {
        UnprivilegedScope unprivileged;
        locked = FastDiskUsage::measure(root, true);
        figures = systemFigures(root);
    }
    EXPECT_EQ(locked.bytes, figures.bytes);
    EXPECT_EQ(locked.files, figures.files);
    EXPECT_EQ(locked.bytes, readable.bytes - allocatedBytes(root / "locked/secret"));
    EXPECT_EQ(locked.files, readable.files - 1);
    // Not silently empty: the total says a folder is missing from it.
    EXPECT_EQ(locked.unreadableFolders, ::geteuid() == 0 ? 1 : 0);
}

// The explorer's listing marks what it could not read instead of showing it empty:
// the folder's entry and the listing both say their totals are incomplete.
TEST(DiskAnalyzerKitFastDiskUsage, ListingMarksFoldersItCouldNotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user and back";
    TempDir dir;
    const fs::path root = dir / "t";
    writeFile(root / "open/f", 20000);
    writeFile(root / "shut/inner/g", 40000);
    writeFile(root / "half/ok", 8000);
    writeFile(root / "half/locked/h", 8000);
    fs::permissions(root / "shut", fs::perms::owner_write);
    fs::permissions(root / "half/locked", fs::perms::none);
    DiskListing listing;
    {
        UnprivilegedScope unprivileged;
        listing = DiskAnalyzer::listChildren(root, true, CancelFlag());
    }
    std::map<std::string, std::int64_t> unreadable;
    for (const DiskEntry& e : listing.entries) unreadable[e.name] = e.unreadableFolders;
    EXPECT_EQ(unreadable, (std::map<std::string, std::int64_t>{{"open", 0}, {"shut", 1}, {"half", 1}}));
    EXPECT_FALSE(listing.isComplete());
    EXPECT_EQ(listing.unreadableFolders, 2);
    fs::permissions(root / "shut", fs::perms::owner_all);
    fs::permissions(root / "half/locked", fs::perms::owner_all);
    EXPECT_TRUE(DiskAnalyzer::listChildren(root, true, CancelFlag()).isComplete());
}

// Many links to one file, in one folder and across folders (as a Mesa driver folder or
// an ostree checkout has them), count once, wherever the walk meets them first.
TEST(DiskAnalyzerKitFastDiskUsage, HardLinksCountOncePerWalk) {
    TempDir dir;
    const fs::path root = dir / "t";
    writeFile(root / "drivers/one.so", 300000);
    for (int i = 0; i < 12; ++i)
        fs::create_hard_link(root / "drivers/one.so", root / "drivers" / ("alias" + std::to_string(i) + ".so"));
    for (int d = 0; d < 6; ++d) {
        writeFile(root / "checkout" / std::to_string(d) / "own", 5000);
        fs::create_hard_link(root / "drivers/one.so", root / "checkout" / std::to_string(d) / "shared");
    }
    const SystemFigures figures = systemFigures(root);
    for (bool parallel : {false, true}) {
        const Usage usage = FastDiskUsage::measure(root, parallel);
        EXPECT_EQ(usage.bytes, figures.bytes) << parallel;
        EXPECT_EQ(usage.files, figures.files) << parallel;
    }
    EXPECT_EQ(FastDiskUsage::measure(root, true).bytes,
              allocatedBytes(root / "drivers/one.so") + 6 * allocatedBytes(root / "checkout/0/own"));
}

// A path far longer than PATH_MAX is walked to its end, relative to each parent.
TEST(DiskAnalyzerKitFastDiskUsage, PathsLongerThanPathMaxAreCounted) {
    TempDir dir;
    const fs::path root = dir / "deep";
    fs::create_directories(root);
    // Built one level at a time from a descriptor: the kernel refuses the whole path.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::size_t length = root.native().size();
    const std::string level(40, 'd');
    int levels = 0;
    while (length <= 5000) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        const int file = ::openat(next, "payload", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        const std::string data(3000 + static_cast<std::size_t>(levels), 'p');
        ASSERT_EQ(::write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
        ::close(file);
        ::close(fd);
        fd = next;
        length += level.size() + 1;
        ++levels;
    }
    ::close(fd);
    ASSERT_GT(length, 5000u);
    const SystemFigures figures = systemFigures(root);
    EXPECT_EQ(figures.files, levels);
    for (bool parallel : {false, true}) {
        const Usage usage = FastDiskUsage::measure(root, parallel);
        EXPECT_EQ(usage.files, figures.files) << parallel;
        EXPECT_EQ(usage.bytes, figures.bytes) << parallel;
        EXPECT_TRUE(usage.isComplete());
    }
    // The temporary folder's own removal works by path and stops at PATH_MAX; rm does not.
    EXPECT_EQ(CommandKit::CommandRunner::run("/bin/rm", {"-rf", root.string()}).exitCode, 0);
}

// A folder bind-mounted below the walked folder shows the same inodes again: the walk
// counts them once, as du does when it remembers every inode.
TEST(DiskAnalyzerKitFastDiskUsage, BindMountOfTheSameFileSystemCountsOnce) {
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    TempDir dir;
    const fs::path root = dir / "t";
    writeFile(root / "data/a", 120000);
    writeFile(root / "data/sub/b", 40000);
    writeFile(root / "other/c", 9000);
    const Usage before = FastDiskUsage::measure(root, true);
    fs::create_directories(root / "other/view");
    const int bound = ::mount((root / "data").c_str(), (root / "other/view").c_str(), nullptr, MS_BIND, nullptr);
    if (bound != 0) GTEST_SKIP() << "the kernel refused a bind mount: " << std::strerror(errno);
    const SystemFigures figures = systemFigures(root, true);
    for (bool parallel : {false, true}) {
        const Usage usage = FastDiskUsage::measure(root, parallel);
        EXPECT_EQ(usage.bytes, figures.bytes) << parallel;
        EXPECT_EQ(usage.files, figures.files) << parallel;
        EXPECT_EQ(usage.bytes, before.bytes) << parallel;
    }
    ::umount2((root / "other/view").c_str(), MNT_DETACH);
}

TEST(DiskAnalyzerKitFastDiskUsage, NestedMountIsNotEntered) {
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    TempDir outside;
    TempDir dir;
    const fs::path root = dir / "t";
    buildMixedTree(outside, root);
    const Usage before = FastDiskUsage::measure(root, true);
    StorageTest::TmpfsMount mount(root / "many/3/mnt");
    if (!mount.mounted()) GTEST_SKIP() << "the kernel refused to mount a tmpfs: " << std::strerror(errno);
    writeFile(root / "many/3/mnt/on-tmpfs", 200000);
    writeFile(root / "many/3/mnt/sub/more", 300000);

    const Usage after = FastDiskUsage::measure(root, true);
    const SystemFigures figures = systemFigures(root);
    EXPECT_EQ(after.bytes, figures.bytes);
    EXPECT_EQ(after.files, figures.files);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.files, before.files);
    // Measured on its own, the mounted volume is walked as usual.
    EXPECT_EQ(FastDiskUsage::measure(root / "many/3/mnt", false).files, 2);
}

// A folder from elsewhere on the same file system bind-mounted below the walk shares
// its device number: only the kernel's mount-root mark tells that it is another mount,
// whose files the walked folder does not hold (and that no Trash may take along).
TEST(DiskAnalyzerKitFastDiskUsage, BindMountFromElsewhereIsNotCounted) {
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    TempDir dir;
    const fs::path root = dir / "t";
    writeFile(root / "own/a", 12000);
    writeFile(dir / "volume/big", 512 * 1024);
    writeFile(dir / "volume/sub/more", 64 * 1024);
    const Usage before = FastDiskUsage::measure(root, true);
    const auto bound = ZelkorTest::ScopedMount::bind(dir / "volume", root / "own/deep/view");
    // A file shown over an empty file of the walk: the empty one is what it holds.
    writeFile(root / "own/file-view", 0);
    const auto file = ZelkorTest::ScopedMount::bind(dir / "volume/big", root / "own/file-view");
    if (!bound.mounted() || !file.mounted())
        GTEST_SKIP() << "the kernel refused a bind mount: " << std::strerror(errno);
    for (bool parallel : {false, true}) {
        const Usage usage = FastDiskUsage::measure(root, parallel);
        EXPECT_EQ(usage.bytes, before.bytes) << parallel;
        EXPECT_EQ(usage.files, before.files) << parallel;
    }
    // Measured on its own, the mount is walked as usual.
    EXPECT_EQ(FastDiskUsage::measure(root / "own/deep/view", false).files, 2);
}

}  // namespace
