// Writes and holds fixture files open in temporary volumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <stdexcept>

#include "DedupKit/Proof.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Scanner.hpp"
#include "Platform/Xdg.hpp"
#include "TestVolumes.hpp"
#include "ZelkorTest/CachedPages.hpp"
#include "ZelkorTest/WithoutThreads.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;

namespace {

using GroupSet = std::set<std::set<std::string>>;

GroupSet groupSets(const ScanReport& r) {
    GroupSet out;
    for (const auto& g : r.groups) {
        auto files = g.files();
        out.insert(std::set<std::string>(files.begin(), files.end()));
    }
    return out;
}

// fdupes-style output: one path per line, groups separated by blank lines.
GroupSet parseGroups(const std::string& text, std::int64_t minSize) {
    GroupSet out;
    std::set<std::string> current;
    std::istringstream in(text);
    auto flush = [&] {
        if (current.size() >= 2 && fs::file_size(*current.begin()) >= static_cast<std::uintmax_t>(minSize))
            out.insert(current);
        current.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            flush();
        else
            current.insert(line);
    }
    flush();
    return out;
}

ScanOptions optionsFor(std::vector<std::string> roots) {
    ScanOptions o(std::move(roots));
    o.policy = DedupPolicy::unsandboxed;
    return o;
}

void setFlag(const std::string& path, unsigned int flag) {
    int fd = ::open(path.c_str(), O_RDONLY);
    unsigned int f = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &f);
    f |= flag;
    ::ioctl(fd, FS_IOC_SETFLAGS, &f);
    ::close(fd);
}

}  // namespace

// A small file read whole at its samples for a share hands over the whole hash from
// the same read; it must be the file's own SHA-256, whatever its size against the
// samples' 16 KiB, or a copy read this way would never meet its twin read the other.
// A file longer than the size the walk saw gets none: the later whole hash reads it.
TEST(Scanner, TheWholeHashTakenAtTheSamplesIsTheFilesOwn) {
    TempDir dir;
    const std::string path = dir.path() + "/f";
    for (std::size_t size : {std::size_t{1}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385},
                             std::size_t{40000}, std::size_t{256} << 10}) {
        SCOPED_TRACE(size);
        writeFile(path, randomBytes(size, static_cast<std::uint32_t>(size)));
        for (std::int64_t seen : {static_cast<std::int64_t>(size), static_cast<std::int64_t>(size) - 1}) {
            if (seen == 0) continue;
            // Cold: what the page cache held is let go first.
            const int fd = ::open(path.c_str(), O_RDONLY);
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
            bool wasCached = true;
            std::string whole;
            const auto samples = Scanner::sampleHash(path, seen, true, &wasCached, &whole);
            ASSERT_FALSE(wasCached);
            EXPECT_EQ(samples, Scanner::sampleHash(path, seen));
            EXPECT_EQ(whole, seen == static_cast<std::int64_t>(size) ? Scanner::fullHash(path).value_or("") : "");
        }
    }
}

TEST(Scanner, HashesAndRulesOffDisk) {
    TempDir dir;
    const std::string a = dir.path() + "/a", b = dir.path() + "/b";
    std::string bytes = randomBytes(100000, 3);
    writeFile(a, bytes);
    bytes[50000] ^= 1;  // same head and tail, different middle
    writeFile(b, bytes);
    EXPECT_EQ(Scanner::sampleHash(a, 100000), Scanner::sampleHash(b, 100000));
    EXPECT_NE(Scanner::fullHash(a), Scanner::fullHash(b));
    writeFile(a, "abc");
    EXPECT_EQ(Scanner::fullHash(a), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(Scanner::fullHash(dir.path() + "/missing"));
    // Many threads hashing at once share one digest method: each still gets its own
    // file's digest, as sha256sum gives it. The large ones are hashed through mappings
    // of their pages, window by window: sizes at and across the windows' edges.
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 32; ++i) sizes.push_back(300000 + 4096 * i);
    for (std::size_t large : {std::size_t{1} << 20, (std::size_t{8} << 20) + 4097, (std::size_t{16} << 20) + 3})
        sizes.push_back(large);
    std::vector<std::string> files, ours(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        files.push_back(dir.path() + "/many" + std::to_string(i));
        writeFile(files.back(), randomBytes(sizes[i], 100 + static_cast<unsigned>(i)));
    }
    concurrentPerform(
        files.size(), [&](std::size_t i) { ours[i] = Scanner::fullHash(files[i]).value_or(""); }, 16);
    std::string list;
    for (const auto& f : files) list += " '" + f + "'";
    FILE* pipe = ::popen(("sha256sum" + list).c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[4096];
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(std::fgets(line, sizeof line, pipe));
        EXPECT_EQ(ours[i], std::string(line).substr(0, 64)) << files[i];
    }
    ::pclose(pipe);
    EXPECT_EQ(Scanner::quarantineKey(a), "none");
    ::lsetxattr(a.c_str(), "user.xdg.origin.url", "https://x", 9, 0);
    EXPECT_EQ(Scanner::quarantineKey(a), "aHR0cHM6Ly94");

    for (const char* live : {"/h/x.sqlite-wal", "/h/DB.SQLITE", "/h/a-journal", "/h/p/.git/objects/ab", "/h/v.vbox/d"})
        EXPECT_TRUE(Scanner::isLiveDataFile(live)) << live;
    for (const char* plain : {"/h/photo.jpg", "/h/.GIT/x", "/h/git/x", "/h/sqlite"})
        EXPECT_FALSE(Scanner::isLiveDataFile(plain)) << plain;

    // A folder that cannot share storage is passed over without a count.
    auto report = Scanner(optionsFor({dir.path()})).run();
    ASSERT_TRUE(report);
    if (!FileSystem::supportsClones(dir.path())) {
        EXPECT_EQ(report->filesScanned, 0);
    }
}

class ScannerOnBtrfs : public ::testing::Test {
protected:
    void SetUp() override {
        auto& vol = LoopVolume::get(VolumeKind::Btrfs);
        if (!vol.available()) GTEST_SKIP() << "no loop volume: " << vol.reason();
        dir = vol.freshDir("scan");
    }
    std::string dir;
};

// The hashing and folding fan out over threads: an item that fails reaches the caller as
// its exception once every thread is joined, and a machine that gives no more threads
// (its process numbers or the user's limit used up) leaves the items to the threads it
// gave, down to the caller's own. Either used to end the process.
TEST(ConcurrentPerform, AFailureReachesTheCallerAndMissingThreadsLeaveTheItemsToTheOthers) {
    std::atomic<int> done{0};
    EXPECT_THROW(concurrentPerform(
                     1000,
                     [&](std::size_t i) {
                         if (i == 10) throw std::runtime_error("item 10");
                         ++done;
                     },
                     8),
                 std::runtime_error);
    EXPECT_LT(done.load(), 1000) << "no item is started once one failed";

    ZelkorTest::inChildWithoutThreads([] {
        std::vector<int> hits(200);
        concurrentPerform(hits.size(), [&](std::size_t i) { ++hits[i]; }, 8);
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), 200);
    });
}

TEST(Scanner, ExcludedFoldersCoverSystemTrashSupportAndAppStateUnlessAsked) {
    ScanOptions o({"/"});
    o.excludes = {"~/Videos/../Private", "/opt/x/"};
    auto set = Scanner::excludedPaths(o);
    const std::string home = Scanner::resolve(Platform::Xdg::homeDir().string());
    for (const std::string& p : {std::string("/proc"), std::string("/sys"), std::string("/dev"), std::string("/usr"),
                                 Scanner::resolve((Platform::Xdg::dataHome() / "Trash").string()),
                                 Scanner::resolve((Platform::Xdg::appDataDir() / "Dedup").string()),
                                 Scanner::resolve(Platform::Xdg::cacheHome().string()), home + "/Private",
                                 std::string("/opt/x")})
        EXPECT_TRUE(set.count(p)) << p;
    o.includeLibrary = true;
    EXPECT_FALSE(Scanner::excludedPaths(o).count(Scanner::resolve(Platform::Xdg::cacheHome().string())));
}

TEST_F(ScannerOnBtrfs, FindsGroupsClustersKeeperAndSkips) {
    const std::string k100 = randomBytes(100 * 1024, 11);
    fs::create_directories(dir + "/x/y");
    writeFile(dir + "/x/y/orig", k100);
    ASSERT_TRUE(cloneFile(dir + "/x/y/orig", dir + "/b-clone"));
    writeFile(dir + "/c-copy", k100);
    // Small twins are counted, never compared.
    writeFile(dir + "/small1", randomBytes(65535, 5));
    writeFile(dir + "/small2", randomBytes(65535, 5));
    // Each of these is refused once.
    const std::string other = randomBytes(70000, 9);
    writeFile(dir + "/linked", other);
    fs::create_directories(dir + "/../outside-scan");
    fs::create_hard_link(dir + "/linked", dir + "/../outside-scan/link-" + fs::path(dir).filename().string());
    writeFile(dir + "/foreign", other);
    ASSERT_EQ(::chown((dir + "/foreign").c_str(), 4242, 4242), 0);
    writeFile(dir + "/frozen", other);
    setFlag(dir + "/frozen", FS_IMMUTABLE_FL);
    // Same head and tail, different middle: split by the full hash.
    std::string mid = randomBytes(200000, 13);
    writeFile(dir + "/mid-a", mid);
    mid[100000] ^= 0x55;
    writeFile(dir + "/mid-b", mid);

    std::mutex lock;
    std::vector<std::tuple<ScanPhase, std::int64_t, std::int64_t>> calls;
    auto report = Scanner(optionsFor({dir}), nullptr, [&](ScanPhase p, std::int64_t d, std::int64_t t) {
                      std::lock_guard g(lock);
                      calls.emplace_back(p, d, t);
                  }).run();
    {
        int fd = ::open((dir + "/frozen").c_str(), O_RDONLY);
        unsigned int none = 0;
        ::ioctl(fd, FS_IOC_SETFLAGS, &none);
        ::close(fd);
    }
    ASSERT_TRUE(report);
    EXPECT_EQ(report->filesScanned, 10);
    EXPECT_EQ(report->skipped, 3);
    ASSERT_EQ(report->groups.size(), 1u);
    const auto& g = report->groups[0];
    EXPECT_EQ(g.size, 100 * 1024);
    EXPECT_EQ(g.clusters, (std::vector<std::vector<std::string>>{{dir + "/b-clone", dir + "/x/y/orig"}, {dir + "/c-copy"}}));
    EXPECT_EQ(g.keeper(), dir + "/b-clone");
    EXPECT_EQ(g.reclaimableBytes(), 100 * 1024);
    EXPECT_EQ(g.alreadySharedBytes(), 100 * 1024);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_tuple(ScanPhase::done, std::int64_t{1}, std::int64_t{1}));
    // Both middle-different files reached the full hash: its total counts them.
    bool sawFive = std::any_of(calls.begin(), calls.end(), [](const auto& c) {
        return std::get<0>(c) == ScanPhase::comparing && std::get<1>(c) == 5 && std::get<2>(c) == 5;
    });
    EXPECT_TRUE(sawFive);
}

TEST_F(ScannerOnBtrfs, OverlappingRootsQuarantineLiveDataAndCancel) {
    const std::string data = randomBytes(80000, 21);
    fs::create_directories(dir + "/in/.git");
    writeFile(dir + "/in/a", data);
    writeFile(dir + "/in/b", data);
    writeFile(dir + "/in/c", data);
    writeFile(dir + "/in/.git/pack", data);
    writeFile(dir + "/in/d.sqlite-wal", data);

    // Both names of a hard-linked file are walked; it counts once, as one refusal.
    writeFile(dir + "/pair", data);
    fs::create_hard_link(dir + "/pair", dir + "/in/pair-link");
    auto linked = Scanner(optionsFor({dir})).run();
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->filesScanned, 6);
    EXPECT_EQ(linked->skipped, 1);
    fs::remove(dir + "/in/pair-link");
    fs::remove(dir + "/pair");

    auto twice = Scanner(optionsFor({dir, dir + "/in"})).run();
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->filesScanned, 10);
    ASSERT_EQ(twice->groups.size(), 1u);
    EXPECT_EQ(twice->groups[0].files().size(), 5u);

    ::lsetxattr((dir + "/in/a").c_str(), "user.xdg.origin.url", "https://one", 11, 0);
    ::lsetxattr((dir + "/in/b").c_str(), "user.xdg.origin.url", "https://two", 11, 0);
    auto options = optionsFor({dir});
    options.policy = DedupPolicy::sandboxed;
    auto split = Scanner(options).run();
    ASSERT_TRUE(split);
    EXPECT_EQ(split->skipped, 2);
    EXPECT_TRUE(split->groups.empty());  // a and b alone, c alone among "none"

    auto cancel = std::make_shared<DedupCancellation>();
    cancel->cancel();
    EXPECT_FALSE(Scanner(optionsFor({dir}), cancel).run());
}

TEST_F(ScannerOnBtrfs, GroupsEqualThoseOfJdupesAndRmlint) {
    // A seeded tree: duplicates of several sizes and depths, near-twins and small files.
    std::vector<std::string> blobs;
    for (unsigned i = 0; i < 12; ++i) blobs.push_back(randomBytes(40000 + i * 9000, 100 + i));
    int n = 0;
    for (unsigned i = 0; i < 60; ++i) {
        std::string sub = dir + "/t/" + std::to_string(i % 5) + "/" + std::to_string(i % 3);
        fs::create_directories(sub);
        std::string content = blobs[(i * 7) % blobs.size()];
        if (i % 11 == 0) content.back() ^= 1;
        writeFile(sub + "/f" + std::to_string(n++), content);
    }
    auto ours = Scanner(optionsFor({dir + "/t"})).run();
    ASSERT_TRUE(ours);
    const GroupSet mine = groupSets(*ours);
    EXPECT_FALSE(mine.empty());
    if (::access("/usr/bin/jdupes", X_OK) == 0)
        EXPECT_EQ(parseGroups(toolOutput({"/usr/bin/jdupes", "-r", "-q", dir + "/t"}), 65536), mine);
    else
        ADD_FAILURE() << "jdupes is not installed (scripts/deps)";
    if (::access("/usr/bin/rmlint", X_OK) == 0) {
        auto text = toolOutput({"/usr/bin/rmlint", "-T", "df", "-o", "fdupes", "-S", "a", dir + "/t"});
        EXPECT_EQ(parseGroups(text, 65536), mine);
    }
}

TEST_F(ScannerOnBtrfs, ProofCountsStoredCopiesAndMissingFiles) {
    const std::string data = randomBytes(300000, 31);
    const std::string a = dir + "/a", b = dir + "/b", c = dir + "/c";
    writeFile(a, data);
    ASSERT_TRUE(cloneFile(a, b));
    writeFile(c, data);
    auto check = Proof::check({a, b, c}, 300000);
    EXPECT_TRUE(check.allIdentical());
    EXPECT_EQ(check.missing(), 0);
    EXPECT_EQ(check.storedCopies(), 2);
    fs::remove(c);
    ASSERT_TRUE(cloneFile(a, c));
    EXPECT_EQ(Proof::check({a, b, c}, 300000).storedCopies(), 1);

    std::string changed = data;
    changed[7] ^= 1;
    writeFile(c, changed);
    check = Proof::check({a, b, c}, 300000);
    EXPECT_FALSE(check.allIdentical());
    EXPECT_EQ(check.missing(), 0);

    writeFile(c, data + "x");
    fs::create_symlink(a, dir + "/link");
    check = Proof::check({a, c, dir + "/link", dir + "/gone"}, 300000);
    EXPECT_EQ(check.missing(), 3);
    EXPECT_FALSE(check.files[1].sha256);
    EXPECT_FALSE(check.allIdentical());

    auto none = Proof::check({}, 1);
    EXPECT_FALSE(none.allIdentical());
    EXPECT_EQ(none.storedCopies(), 0);
}

namespace {

using ZelkorTest::cachedPages;

std::size_t pagesOf(const std::string& path) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (static_cast<std::size_t>(fs::file_size(path)) + page - 1) / page;
}

void dropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string buffer(1 << 16, '\0');
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

}  // namespace

// A scan that keeps what it read cached for the share that follows keeps only what it
// brought in and only for files the share may still fold: a file that leaves the search
// at its samples or its whole hash lets go at once, and a file the user had cached stays
// cached through the scan, the share and the release alike.
TEST_F(ScannerOnBtrfs, PagesKeptForAShareAreOnlyThoseItBroughtInForFilesItMayFold) {
    const std::string kept = randomBytes(256 * 1024, 41), cachedToo = randomBytes(200 * 1024, 42),
                      folded = randomBytes(320 * 1024, 45);
    std::string sampleA = randomBytes(300 * 1024, 43), sampleB = sampleA, sampleC = randomBytes(300 * 1024, 44);
    sampleB[0] ^= 1;
    // Small enough to be read whole at its samples, and different at them.
    std::string smallA = randomBytes(96 * 1024, 47), smallB = smallA;
    smallB[0] ^= 1;
    std::string wholeA = randomBytes(400 * 1024, 46), wholeB = wholeA;
    wholeB[200 * 1024] ^= 1;
    struct Case {
        const char* name;
        const std::string* bytes;
        bool cachedBefore;
        bool keptAfterScan;  // cached when the scan is done
        bool cachedAtEnd;    // after the share of `fold*` and the release of the rest
    };
    const Case cases[] = {
        {"kept1", &kept, false, true, false},           {"kept2", &kept, false, true, false},
        {"user1", &cachedToo, true, true, true},        {"user2", &cachedToo, false, true, false},
        {"sampleA", &sampleA, false, false, false},     {"sampleB", &sampleB, false, false, false},
        {"sampleC", &sampleC, true, true, true},        {"smallA", &smallA, false, false, false},
        {"smallB", &smallB, false, false, false},       {"wholeA", &wholeA, false, false, false},
        {"wholeB", &wholeB, false, false, false},       {"fold1", &folded, false, true, false},
        {"fold2", &folded, false, true, false},
    };
    for (const auto& c : cases) writeFile(dir + "/" + c.name, *c.bytes);
    ::sync();
    for (const auto& c : cases) {
        dropFromCache(dir + "/" + c.name);
        if (c.cachedBefore) readWhole(dir + "/" + c.name);
    }
    for (const auto& c : cases)
        ASSERT_EQ(cachedPages(dir + "/" + c.name), c.cachedBefore ? pagesOf(dir + "/" + c.name) : 0u) << c.name;

    auto options = optionsFor({dir});
    options.keepsPagesForShare = true;
    const auto report = Scanner(options).run();
    ASSERT_TRUE(report);
    EXPECT_EQ(groupSets(*report), (GroupSet{{dir + "/kept1", dir + "/kept2"},
                                            {dir + "/user1", dir + "/user2"},
                                            {dir + "/fold1", dir + "/fold2"}}));
    for (const auto& c : cases) {
        const auto pages = cachedPages(dir + "/" + c.name);
        if (c.keptAfterScan)
            EXPECT_EQ(pages, pagesOf(dir + "/" + c.name)) << c.name << " is kept for the share";
        else
            EXPECT_EQ(pages, 0u) << c.name << " left the search: its pages go";
    }

    // The share of one group lets go of its files; the release of the rest leaves the
    // file the user had cached as it was.
    std::vector<DuplicateGroup> toFold, rest;
    for (const auto& g : report->groups) (g.keeper() == dir + "/fold1" ? toFold : rest).push_back(g);
    ASSERT_EQ(toFold.size(), 1u);
    DedupContext context{dir + "/support", DedupPolicy::unsandboxed};
    context.policy.quietSeconds = -1;
    const auto summary = Reclaimer::standard(context).reclaim(toFold);
    EXPECT_EQ(summary.foldedCount(), 1);
    Scanner::dropKeptPages(rest);
    for (const auto& c : cases)
        EXPECT_EQ(cachedPages(dir + "/" + c.name), c.cachedAtEnd ? pagesOf(dir + "/" + c.name) : 0u) << c.name;
}
