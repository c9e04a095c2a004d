// Writes and holds fixture files open in temporary volumes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "DedupKit/Breakdown.hpp"
#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Run.hpp"
#include "DedupKit/Scanner.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestVolumes.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;
using Outcome = FoldResult::Outcome;

namespace {

struct Snapshot {
    std::string sha;
    FileSystem::Metadata meta;
    bool operator==(const Snapshot& o) const { return sha == o.sha && meta == o.meta; }
};

std::map<std::string, Snapshot> snapshot(const std::vector<std::string>& paths) {
    std::map<std::string, Snapshot> out;
    for (const auto& p : paths) {
        auto sha = Scanner::fullHash(p);
        auto meta = FileSystem::metadata(p);
        if (sha && meta) out[p] = {*sha, *meta};
    }
    return out;
}

// Exclusive bytes below a folder as btrfs counts them (data no other file shares).
std::int64_t exclusiveBytes(const std::string& dir) {
    auto out = toolOutput({"/usr/bin/btrfs", "filesystem", "du", "-s", "--raw", dir});
    auto line = out.find('\n');
    if (line == std::string::npos) return -1;
    long long total = 0, exclusive = 0;
    if (std::sscanf(out.c_str() + line + 1, "%lld %lld", &total, &exclusive) != 2) return -1;
    return exclusive;
}

DedupPolicy eagerPolicy() {
    DedupPolicy p = DedupPolicy::unsandboxed;
    p.quietSeconds = -1;
    p.undoReserveBytes = 1 << 20;  // the loop volumes are small; the reserve has its own test
    return p;
}

}  // namespace

class FoldVolume : public ::testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override {
        auto& vol = LoopVolume::get(GetParam());
        if (!vol.available()) GTEST_SKIP() << "no loop volume: " << vol.reason();
        dir = vol.freshDir("fold");
        ctx = DedupContext{dir + "/support", eagerPolicy()};
    }
    std::string dir;
    DedupContext ctx;
};

TEST_P(FoldVolume, FoldFreesTheCopiesAndUndoGivesEveryFileItsOwnDataBack) {
    const std::int64_t size = 4 << 20;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 41);
    const std::string k = dir + "/k", a = dir + "/a", b = dir + "/b", c = dir + "/c";
    for (const auto& p : {k, a, c}) writeFile(p, data);
    ASSERT_TRUE(cloneFile(a, b));  // a and b already share storage
    ::lsetxattr(c.c_str(), "user.note", "mine", 4, 0);
    ::chmod(c.c_str(), 0640);
    runTool({"/usr/bin/setfacl", "-m", "u:4242:r", c});
    timespec old[2] = {{1'600'000'000, 5}, {1'600'000'000, 123456789}};
    ::utimensat(AT_FDCWD, c.c_str(), old, 0);
    const auto before = snapshot({k, a, b, c});
    const auto inodeC = FileSystem::stat(c)->inode;

    const std::int64_t free0 = settledFree(dir);
    const std::int64_t exclusive0 = GetParam() == VolumeKind::Btrfs ? exclusiveBytes(dir) : 0;
    const DuplicateGroup group{size, {{k}, {a, b}, {c}}};
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> progress;
    auto summary = Reclaimer::standard(ctx, nullptr, [&](auto d, auto t, const auto& p) {
                       progress.emplace_back(d, t, p);
                   }).reclaim({group});
    ASSERT_FALSE(summary.refused);
    ASSERT_EQ(summary.results.size(), 3u);
    EXPECT_EQ(summary.results[0].path, a);
    EXPECT_EQ(summary.results[1].partner, a);
    EXPECT_EQ(summary.results[2].path, c);
    for (const auto& r : summary.results) EXPECT_EQ(r.outcome, Outcome::folded) << r.path << " " << r.reason.value_or("");
    EXPECT_EQ(summary.foldedBytes(), 2 * size);
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress.back(), std::make_tuple(std::int64_t{3}, std::int64_t{3}, std::string()));
    const std::int64_t freed = settledFree(dir) - free0;
    EXPECT_GE(freed, 2 * size * 9 / 10) << "freed " << freed;
    EXPECT_LE(freed, 2 * size * 11 / 10) << "freed " << freed;
    EXPECT_GE(summary.freeAfter - summary.freeBefore, 2 * size * 9 / 10);
    if (GetParam() == VolumeKind::Btrfs) {
        EXPECT_EQ(exclusive0, 2 * size);  // k and c
        // The run's record lies in the folder too, and takes a block of its own once its
        // lines outgrow what btrfs keeps inline: not the files' storage.
        EXPECT_EQ(exclusiveBytes(dir) - exclusiveBytes(ctx.supportDirectory.string()), 0);
    }
    EXPECT_EQ(snapshot({k, a, b, c}), before);
    EXPECT_EQ(FileSystem::stat(c)->inode, inodeC);  // folded in place
    EXPECT_EQ(FileSystem::storageKey(c, size), FileSystem::storageKey(k, size));
    ASSERT_TRUE(summary.journal);
    ASSERT_EQ(DedupKit::Run::all(ctx).size(), 1u);
    EXPECT_EQ(DedupKit::Run::all(ctx)[0].bytes, 2 * size);

    auto undo = DedupKit::Run::all(ctx)[0].undo(ctx);
    EXPECT_EQ(undo, (DedupKit::Run::UndoResult{3, 0, 0, false, 0, 0, std::nullopt, {}}));
    EXPECT_EQ(snapshot({k, a, b, c}), before);
    EXPECT_NE(FileSystem::storageKey(a, size), FileSystem::storageKey(k, size));
    EXPECT_NE(FileSystem::storageKey(c, size), FileSystem::storageKey(k, size));
    EXPECT_EQ(FileSystem::storageKey(a, size), FileSystem::storageKey(b, size));  // re-cloned from its partner
    EXPECT_FALSE(fs::exists(*summary.journal));
    EXPECT_TRUE(DedupKit::Run::all(ctx).empty());
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_FALSE(FileSystem::isFoldTemporary(e.path().filename().string())) << e.path();
}

TEST_P(FoldVolume, CopiesThatMayNotBeFoldedAreLeftAloneWithTheirReason) {
    const std::int64_t size = 256 * 1024;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 51);
    const std::string k = dir + "/k";
    writeFile(k, data);
    auto copy = [&](const std::string& name) {
        writeFile(dir + "/" + name, data);
        return dir + "/" + name;
    };
    const std::string linked = copy("linked");
    fs::create_hard_link(linked, dir + "/linked2");
    const std::string frozen = copy("frozen");
    {
        int fd = ::open(frozen.c_str(), O_RDONLY);
        unsigned int f = FS_APPEND_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &f);
        ::close(fd);
    }
    const std::string foreign = copy("foreign");
    ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
    std::string lastByte = data;
    lastByte.back() ^= 1;
    writeFile(dir + "/differs", lastByte);
    const std::string grown = copy("grown");
    writeFile(grown, data + "x");
    const std::string busy = copy("busy");
    // Written through a shared mapping whose descriptor is closed: no process' table of
    // descriptors shows it.
    const std::string mapped = copy("mapped");

    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t writer = ::fork();
    if (writer == 0) {
        int fd = ::open(busy.c_str(), O_WRONLY | O_APPEND);
        int m = ::open(mapped.c_str(), O_RDWR);
        void* map = m >= 0 ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m, 0) : MAP_FAILED;
        if (m >= 0) ::close(m);
        char ch = fd >= 0 && map != MAP_FAILED ? '1' : '0';
        (void)!::write(ready[1], &ch, 1);
        (void)!::read(release[0], &ch, 1);
        ::_exit(0);
    }
    char ch = 0;
    ASSERT_EQ(::read(ready[0], &ch, 1), 1);
    ASSERT_EQ(ch, '1');

    const DuplicateGroup group{size, {{k}, {linked}, {frozen}, {foreign}, {dir + "/differs"}, {grown}, {busy},
                                      {mapped}, {dir + "/gone"}}};
    auto summary = Reclaimer::standard(ctx).reclaim({group});
    (void)!::write(release[1], "x", 1);
    ::waitpid(writer, nullptr, 0);
    {
        int fd = ::open(frozen.c_str(), O_RDONLY);
        unsigned int none = 0;
        ::ioctl(fd, FS_IOC_SETFLAGS, &none);
        ::close(fd);
    }
    std::vector<std::string> reasons;
    for (const auto& r : summary.results) reasons.push_back(r.reason.value_or("folded"));
    EXPECT_EQ(reasons, (std::vector<std::string>{"protected file", "protected file", "protected file",
                                                 "contents differ", "size changed", "open in another app",
                                                 "open in another app", "file is gone"}));
    EXPECT_EQ(summary.results[3].outcome, Outcome::changed);
    EXPECT_EQ(summary.leftAlone().front(), (std::pair<std::string, std::int64_t>{"protected file", 3}));
    EXPECT_TRUE(summary.folded().empty());
    EXPECT_TRUE(DedupKit::Run::all(ctx).empty());  // the one announced fold was withdrawn
    EXPECT_TRUE(fs::is_empty(ctx.supportDirectory / "journal") ||
                Journal::effective(Journal(*summary.journal).entries()).empty());

    // A fold whose journal line cannot be made durable is not made.
    const std::string unjournalled = copy("unjournalled");
    Reclaimer blind(ctx, Journal(dir + "/no-such-folder/run.jsonl"));
    auto refused = blind.fold(unjournalled, k, size, std::nullopt, false);
    EXPECT_EQ(refused.outcome, Outcome::failed);
    EXPECT_EQ(refused.reason, "could not write the journal");
    EXPECT_NE(FileSystem::storageKey(unjournalled, size), FileSystem::storageKey(k, size));

    // Freshly written copies wait for the quiet time; a cancelled run folds nothing.
    DedupContext patient{ctx.supportDirectory, DedupPolicy::unsandboxed};
    const std::string fresh = copy("fresh");
    auto waited = Reclaimer(patient, std::nullopt).reclaim({{size, {{k}, {fresh}}}});
    ASSERT_EQ(waited.results.size(), 1u);
    EXPECT_EQ(waited.results[0].reason, "changed in the last few minutes");
    EXPECT_EQ(Reclaimer(patient, std::nullopt).fold(fresh, k, size, std::nullopt, false).outcome, Outcome::folded);

    auto cancel = std::make_shared<DedupCancellation>();
    cancel->cancel();
    int calls = 0;
    auto cancelled = Reclaimer(ctx, std::nullopt, cancel, [&](auto, auto, const auto&) { ++calls; })
                         .reclaim({{size, {{k}, {copy("other")}}}});
    EXPECT_TRUE(cancelled.results.empty());
    EXPECT_EQ(calls, 1);
    EXPECT_GT(cancelled.freeBefore, 0);
}

TEST_P(FoldVolume, UnfoldKeepsMetadataAndRefusesWhatItMustNotTouch) {
    const std::int64_t size = 300000;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 61);
    const std::string k = dir + "/k", c = dir + "/c";
    writeFile(k, data);
    ASSERT_TRUE(cloneFile(k, c));
    ::lsetxattr(c.c_str(), "user.tag", "t", 1, 0);
    const auto before = snapshot({c});
    EXPECT_FALSE(Unfolder::unfold(dir + "/missing", ctx));
    EXPECT_FALSE(Unfolder::unfold(dir, ctx));
    fs::create_symlink(c, dir + "/link");
    EXPECT_FALSE(Unfolder::unfold(dir + "/link", ctx));

    int fd = ::open(c.c_str(), O_WRONLY | O_APPEND);
    EXPECT_FALSE(Unfolder::unfold(c, ctx));
    DedupContext lax = ctx;
    lax.policy.checksOpenFiles = false;
    EXPECT_TRUE(Unfolder::unfold(c, lax));
    ::close(fd);
    EXPECT_EQ(snapshot({c}), before);
    EXPECT_NE(FileSystem::storageKey(c, size), FileSystem::storageKey(k, size));
    // XFS unshares in place; btrfs goes through a temporary and its marker.
    if (fs::exists(ctx.supportDirectory)) {
        for (const auto& e : fs::directory_iterator(ctx.supportDirectory))
            EXPECT_NE(e.path().filename().string().rfind("in-flight", 0), 0u) << e.path();
    }
}

TEST_P(FoldVolume, UndoStopsForSpaceAndKeepsWhatRemains) {
    const std::int64_t size = 200000;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 71);
    const std::string k = dir + "/k";
    writeFile(k, data);
    std::vector<std::string> cluster;
    // A cluster shares its storage already: p2 and p3 are clones of p1.
    writeFile(dir + "/p1", data);
    for (const char* n : {"p1", "p2", "p3"}) {
        if (!cluster.empty()) {
            ASSERT_TRUE(cloneFile(dir + "/p1", dir + "/" + n));
        }
        cluster.push_back(dir + "/" + n);
    }
    writeFile(dir + "/solo", data);
    auto summary = Reclaimer::standard(ctx).reclaim({{size, {{k}, cluster, {dir + "/solo"}}}});
    ASSERT_EQ(summary.folded().size(), 4u);
    fs::remove(dir + "/p3");

    DedupContext tight = ctx;
    tight.policy.undoReserveBytes = std::int64_t{1} << 60;
    auto run = DedupKit::Run::all(tight).at(0);
    auto undo = run.undo(tight);
    // p1 needs space at once: nothing is restored and everything stays listed.
    EXPECT_TRUE(undo.stoppedForSpace);
    EXPECT_EQ(undo.remaining, 4);
    // The bytes an undo takes are the blocks the copies held, not their length.
    EXPECT_EQ(undo.remainingBytes, 2 * FileSystem::stat(k)->blocks * 512);
    EXPECT_EQ(DedupKit::Run::all(tight).at(0).files, 4);

    const auto last = DedupKit::Run::all(ctx).at(0);
    auto rest = last.undo(ctx);
    EXPECT_EQ(rest, (DedupKit::Run::UndoResult{3, 1, 0, false, 0, 0, std::nullopt, {}}));
    // Undone to its last file, the run has no record left: undoing it again says so.
    EXPECT_FALSE(fs::exists(last.journal));
    EXPECT_EQ(last.undo(ctx).error, "record gone");

    // An unreadable journal is reported and stays.
    Journal broken(ctx.journalFolder() / "broken.jsonl");
    broken.append({k, k, 1, Outcome::folded, std::nullopt, std::nullopt, std::nullopt});
    ::chmod(ctx.journalFolder().c_str(), 0300);
    DedupKit::Run gone{broken.url(), {}, 1, 1};
    auto refused = gone.undo(ctx);
    ::chmod(ctx.journalFolder().c_str(), 0700);
    if (::geteuid() == 0) {
        // Root reads any file; make it unreadable by turning it into a folder instead.
        fs::remove(broken.url());
        fs::create_directory(broken.url());
        refused = gone.undo(ctx);
    }
    EXPECT_EQ(refused.error, "journal unreadable");
    EXPECT_TRUE(fs::exists(broken.url()));
}

// A copy written to while the kernel shares it is shared in part: the steps before the
// write stay shared with the keeper and the record keeps them. What that part freed is the
// fold's doing and is credited; never more than the volume shows freed.
TEST_P(FoldVolume, ACopyWrittenWhileItIsSharedIsCreditedWhatNowLiesWithItsKeeper) {
    const std::int64_t size = 160 << 20;  // ten of the kernel's steps
    const std::string data = randomBytes(static_cast<std::size_t>(size), 74);
    const std::string k = dir + "/k";
    // The volume is shared with the other tests of this process: its files go at the end.
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};
    writeFile(k, data);
    for (int round = 0; round < 4; ++round) {
        const std::string c = dir + "/c" + std::to_string(round);
        writeFile(c, data);
        ASSERT_EQ(fs::file_size(c), static_cast<std::uintmax_t>(size)) << "the volume is full";
        std::atomic<bool> over{false};
        // Writes the copy's last block once the kernel has shared its first step.
        std::thread writer([&] {
            const int look = ::open(c.c_str(), O_RDONLY | O_CLOEXEC);
            const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
            while (look >= 0 && !over && std::chrono::steady_clock::now() < deadline) {
                const auto now = FileSystem::extentsOf(look, size, false);
                if (!now || std::none_of(now->begin(), now->end(), [](const FileSystem::Extent& e) {
                        return (e.flags & Platform::FileExtents::sharedFlag) != 0;
                    }))
                    continue;
                const int fd = ::open(c.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_EQ(::pwrite(fd, "written while shared", 20, size - 4096), 20);
                ::close(fd);
                break;
            }
            if (look >= 0) ::close(look);
        });
        const auto summary = Reclaimer::standard(ctx).reclaim({{size, {{k}, {c}}}});
        over = true;
        writer.join();
        ASSERT_EQ(summary.results.size(), 1u);
        const auto& r = summary.results[0];
        if (r.outcome == Outcome::folded) continue;  // the whole file was shared before the write
        ASSERT_TRUE(r.reason && r.reason->starts_with("partly shared: ")) << r.reason.value_or("-");
        EXPECT_GT(r.creditedBytes(), size / 2) << "what the shared steps freed";
        EXPECT_LE(r.creditedBytes(), size);
        EXPECT_LE(summary.creditedBytes(), summary.measuredBytes() + (1 << 20)) << "more than the volume freed";
        return;
    }
    GTEST_SKIP() << "every fold ended before its copy was written";
}

// An undo that fails on one file and then stops for space counts each file once: the
// failed one among its failures, the others as not reached, however the record keeps both.
TEST_P(FoldVolume, AnUndoStoppedForSpaceCountsEachFileOnce) {
    const std::int64_t size = 200000;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 72);
    const std::string k = dir + "/k", a = dir + "/a", b = dir + "/b";
    for (const auto& path : {k, a, b}) writeFile(path, data);
    ASSERT_EQ(Reclaimer::standard(ctx).reclaim({{size, {{k}, {a}, {b}}}}).foldedCount(), 2);
    // The first copy moves out of its folder and its name comes to hold another file; the
    // second then finds no room.
    fs::create_directory(dir + "/away");
    fs::rename(a, dir + "/away/a");
    writeFile(a, randomBytes(static_cast<std::size_t>(size), 73));
    DedupContext tight = ctx;
    tight.policy.undoReserveBytes = std::int64_t{1} << 60;
    const auto undo = Run::all(tight).at(0).undo(tight);
    EXPECT_EQ(undo.failed, 1);
    EXPECT_TRUE(undo.stoppedForSpace);
    EXPECT_EQ(undo.failed + undo.remaining, 2) << "a run of two files, failed " << undo.failed << ", remaining "
                                               << undo.remaining;
    EXPECT_EQ(Run::all(tight).at(0).files, 2);
}

// Two runs act on what one look found (the screen's share after an automatic run, or
// the other way round): the second finds one copy shared with its keeper already and
// another still its own. It shares only the second and tells the first as done by
// nothing; no record claims the first, so no undo "restores" it by sharing it again.
// A record that claims it so all the same (written before) is undone by nothing done.
TEST_P(FoldVolume, ASecondRunOnTheSameLookSharesOnlyWhatTheFirstLeft) {
    const std::int64_t size = 300000;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 181);
    const std::string k = dir + "/k", a = dir + "/a", b = dir + "/b";
    for (const auto& p : {k, a, b}) writeFile(p, data);
    ASSERT_EQ(Reclaimer::standard(ctx).reclaim({{size, {{k}, {a}}}}).foldedCount(), 1);
    {
        auto older = Journal::effective(Journal(Run::all(ctx).at(0).journal).entries()).at(0);
        older.sharedWith = k;
        older.sharedRanges = {{0, static_cast<std::uint64_t>(size)}};
        older.released = 0;
        ASSERT_TRUE(Journal(ctx.journalFolder() / "2100-01-01T00-00-00Z-A0A0.jsonl").append(older));
        const auto undo = Run::all(ctx).at(0).undo(ctx);
        EXPECT_EQ(undo.restored, 0);
        EXPECT_EQ(undo.alreadyPrivate, 1);
        EXPECT_EQ(FileSystem::storageKey(a, size), FileSystem::storageKey(k, size));
        ASSERT_EQ(Run::all(ctx).size(), 1u);
    }
    const auto second = Reclaimer::standard(ctx).reclaim({{size, {{k}, {a}, {b}}}});
    EXPECT_EQ(second.foldedCount(), 1);
    for (const auto& r : second.results)
        if (r.path == a) {
            EXPECT_EQ(r.outcome, FoldResult::Outcome::skipped);
            EXPECT_EQ(r.reason.value_or(""), "already shared");
        }
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto& run : runs) EXPECT_EQ(run.files, 1);
    for (const auto& run : runs) EXPECT_EQ(run.undo(ctx).restored, 1);
    for (const auto& p : {a, b}) EXPECT_NE(FileSystem::storageKey(p, size), FileSystem::storageKey(k, size)) << p;
}

// Between a share and its undo the name of a folded copy comes to hold another file: the
// copy moved away and the user's own clone of something else put in its place. The undo
// acts on nothing but the very file it folded: it refuses the name, says why, and both
// files keep their bytes and their storage. The folded file itself, written to and given
// other rights since (a new change time, the same file), is undone; so is a line written
// before the identity was kept, as before.
TEST_P(FoldVolume, AnUndoRefusesACopyReplacedAtItsNameAndLeavesBothFilesAsTheyAre) {
    const std::int64_t size = 8 << 20;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 118);
    const std::string mine = randomBytes(static_cast<std::size_t>(size), 119);
    struct Case {
        const char* name;
        enum { movedAndCloned, editedInPlace, olderLine, olderLineReplaced } change;
        const char* refusal;  // why the undo leaves it, or null where it restores the file
    };
    for (const Case& c :
         {Case{"moved away, a clone of another file put at its name", Case::movedAndCloned, "replaced since the share"},
          Case{"the folded file itself, written to and given other rights", Case::editedInPlace, nullptr},
          Case{"a line from before identities were kept", Case::olderLine, nullptr},
          // Nothing names the file but its path: what lies at it is told by its storage.
          Case{"a line without identity, a clone of another file put at its name", Case::olderLineReplaced,
               "not the shared file"}}) {
        SCOPED_TRACE(c.name);
        const std::string here = dir + "/" + std::to_string(int(c.change));
        fs::create_directories(here + "/other");
        const std::string k = here + "/a", b = here + "/b", moved = here + "/other/b.old", own = here + "/other/c";
        writeFile(k, data);
        writeFile(b, data);
        writeFile(own, mine);
        const auto summary = Reclaimer::standard(ctx).reclaim({{size, {{k}, {b}}}});
        ASSERT_EQ(summary.foldedCount(), 1);
        ASSERT_TRUE(summary.journal);
        const auto lines = Journal(*summary.journal).entries();
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(lines.back().identity) << "the fold names the file it acted on";
        EXPECT_EQ(lines.back().identity->inode, FileSystem::stat(b)->inode);

        if (c.change == Case::movedAndCloned || c.change == Case::olderLineReplaced) {
            fs::rename(b, moved);
            ASSERT_TRUE(cloneFile(own, b));
        }
        if (c.change == Case::editedInPlace) {
            const int fd = ::open(b.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_EQ(::pwrite(fd, "edited", 6, 4096), 6);
            ::fsync(fd);
            ::close(fd);
            ::chmod(b.c_str(), 0600);
        } else if (c.change == Case::olderLine || c.change == Case::olderLineReplaced) {
            auto older = Journal::effective(lines);
            for (auto& line : older) line.identity.reset();
            ASSERT_TRUE(Journal(*summary.journal).rewrite(older));
        }
        const std::map<std::string, std::optional<std::string>> keysBefore{
            {k, FileSystem::storageKey(k, size)},
            {b, FileSystem::storageKey(b, size)},
            {moved, FileSystem::storageKey(moved, size)},
            {own, FileSystem::storageKey(own, size)}};
        const auto bytesBefore = snapshot({k, b, moved, own});
        const std::int64_t free0 = settledFree(here);

        const auto runs = Run::all(ctx);
        ASSERT_EQ(runs.size(), 1u);
        const auto undo = runs[0].undo(ctx);
        if (!c.refusal) {
            EXPECT_EQ(undo.restored, 1);
            EXPECT_EQ(undo.failed, 0);
            EXPECT_NE(FileSystem::storageKey(b, size), FileSystem::storageKey(k, size));
            EXPECT_TRUE(Run::all(ctx).empty());
            EXPECT_EQ(snapshot({k, b, moved, own}), bytesBefore);
        } else {
            EXPECT_EQ(undo.restored, 0);
            EXPECT_EQ(undo.failed, 1);
            EXPECT_EQ(undo.failures, (std::map<std::string, std::int64_t>{{c.refusal, 1}}));
            // Nothing moved: every file holds the bytes and the storage it held.
            EXPECT_EQ(snapshot({k, b, moved, own}), bytesBefore);
            for (const auto& [path, key] : keysBefore) EXPECT_EQ(FileSystem::storageKey(path, size), key) << path;
            EXPECT_LE(std::llabs(settledFree(here) - free0), 1 << 20) << "the undo took space";
            // The record keeps the line: the share is not forgotten, only not undone.
            const auto left = Run::all(ctx);
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].files, 1);
            fs::remove(left[0].journal);
        }
        EXPECT_TRUE(Run::all(ctx).empty());
        // The volume is shared with the other tests of this process.
        fs::remove_all(here);
    }
}

// The undo acts on the file the share acted on wherever the kernel can still name it: a
// copy renamed while its fold ran is recorded at its new name, one renamed within its
// folder since is found there, and one moved out of reach is named, never restored.
TEST_P(FoldVolume, AnUndoFindsTheFoldedFileAtItsNewNameOrNamesItAsNotFound) {
    const std::int64_t size = 8 << 20;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 218);
    const std::string mine = randomBytes(static_cast<std::size_t>(size), 219);
    struct Case {
        const char* name;
        enum { duringItsFold, withinItsFolderSince, outOfReachSince } move;
        bool restored;
    };
    for (const Case& c : {Case{"renamed into another folder while its fold ran", Case::duringItsFold, true},
                          Case{"renamed within its folder after the share", Case::withinItsFolderSince, true},
                          Case{"moved to another folder after the share", Case::outOfReachSince, false}}) {
        SCOPED_TRACE(c.name);
        const std::string here = dir + "/moved" + std::to_string(int(c.move));
        fs::create_directories(here + "/other");
        const std::string k = here + "/a", b = here + "/b", own = here + "/c";
        const std::string moved = c.move == Case::withinItsFolderSince ? here + "/b (1)" : here + "/other/b.old";
        writeFile(k, data);
        writeFile(b, data);
        writeFile(own, mine);
        // The fold has opened the copy when it says it works on it; the rename comes then,
        // and the user's own clone takes the old name.
        const auto summary =
            Reclaimer::standard(ctx, nullptr, [&](std::int64_t, std::int64_t, const std::string& path) {
                if (c.move != Case::duringItsFold || path != b) return;
                fs::rename(b, moved);
                cloneFile(own, b);
            }).reclaim({{size, {{k}, {b}}}});
        ASSERT_TRUE(summary.journal);
        const auto lines = Journal::effective(Journal(*summary.journal).entries());
        ASSERT_EQ(lines.size(), 1u) << "a fold the kernel made stands in the record";
        if (c.move == Case::duringItsFold) {
            EXPECT_EQ(lines[0].movedTo, moved);
            // Only its name moved: what it released is read as for any copy.
            EXPECT_EQ(lines[0].released, size);
            EXPECT_FALSE(lines[0].creditEstimated());
        } else {
            EXPECT_EQ(lines[0].movedTo, std::nullopt);
            fs::rename(b, moved);
            if (c.move == Case::outOfReachSince) {
                ASSERT_FALSE(fs::exists(b));
            }
        }
        ASSERT_EQ(FileSystem::storageKey(moved, size), FileSystem::storageKey(k, size)) << "the moved file is shared";
        const auto ownKey = FileSystem::storageKey(b, size);
        const auto bytesBefore = snapshot({k, b, moved, own});

        const auto runs = Run::all(ctx);
        ASSERT_EQ(runs.size(), 1u);
        const auto undo = runs[0].undo(ctx);
        EXPECT_EQ(snapshot({k, b, moved, own}), bytesBefore) << "every file keeps its bytes and metadata";
        if (c.restored) {
            EXPECT_EQ(undo.restored, 1);
            EXPECT_EQ(undo.gone, 0);
            EXPECT_EQ(undo.restoredElsewhere,
                      (std::vector<std::pair<std::string, std::string>>{{b, moved}}));
            EXPECT_NE(FileSystem::storageKey(moved, size), FileSystem::storageKey(k, size));
            if (c.move == Case::duringItsFold) {
                EXPECT_EQ(FileSystem::storageKey(b, size), ownKey) << "the user's clone";
            }
        } else {
            // Nothing says where it went: not restored, not counted as restored, and named.
            EXPECT_EQ(undo.restored, 0);
            EXPECT_EQ(undo.gone, 1);
            EXPECT_EQ(undo.goneNames, std::vector<std::string>{b});
            EXPECT_EQ(FileSystem::storageKey(moved, size), FileSystem::storageKey(k, size));
        }
        for (const auto& run : Run::all(ctx)) fs::remove(run.journal);
    }
}

// A copy with holes whose keeper holds written zeros there: the fold shares those zeros
// into the copy, and its undo must leave them holes again, not give them storage.
class SparseUndo : public FoldVolume {
  protected:
    // The volume is shared by every test of the process: these files would crowd it.
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

TEST_P(SparseUndo, AnUndoGivesEachCopyBackWhatItHeldAndNoMore) {
    const std::int64_t mib = 1 << 20, size = 8 * mib;
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // The holes SEEK_HOLE shows in the first `length` bytes.
    const auto holesOf = [](const std::string& path, std::int64_t length) {
        Ranges holes;
        const int fd = ::open(path.c_str(), O_RDONLY);
        for (off_t at = 0; at < length;) {
            const off_t hole = ::lseek(fd, at, SEEK_HOLE);
            if (hole < 0 || hole >= length) break;
            off_t data = ::lseek(fd, hole, SEEK_DATA);
            if (data < 0 || data > length) data = length;
            holes.emplace_back(hole, data - hole);
            at = data;
        }
        ::close(fd);
        return holes;
    };
    // Which file had its whole length set aside (fallocate) before its data was written.
    enum class SetAside { none, copy, keeper, both };
    struct Case {
        const char* name;
        std::int64_t size;
        std::vector<std::pair<std::int64_t, std::int64_t>> data;  // written (offset, length)
        SetAside setAside;
    } cases[] = {
        {"middle", size, {{0, mib}, {6 * mib, mib}}, SetAside::none},
        {"start", size, {{3 * mib, 5 * mib}}, SetAside::none},
        {"end", size, {{0, 2 * mib + 4096}}, SetAside::none},
        {"edges", size, {{2 * mib, 3 * mib}}, SetAside::none},
        {"unaligned-end", size + 123, {{0, mib}}, SetAside::none},
        {"unaligned-tail", size + 123, {{7 * mib, mib + 123}}, SetAside::none},
        {"copy-preallocated", size, {{0, 3 * mib}}, SetAside::copy},
        {"keeper-preallocated", size, {{mib, 2 * mib}}, SetAside::keeper},
        {"both-preallocated", size, {{0, 3 * mib}}, SetAside::both},
        // Nothing written: all the copy holds is its reservation, which the share shares.
        {"only-preallocated", size, {}, SetAside::both},
    };
    std::vector<DuplicateGroup> groups;
    struct Before {
        std::string path;
        std::int64_t size, blocks;
        Ranges holes;
        std::string sha;
    };
    std::vector<Before> before;
    unsigned seed = 500;
    for (const auto& c : cases) {
        std::string bytes(static_cast<std::size_t>(c.size), '\0');
        for (const auto& [offset, length] : c.data)
            bytes.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(length),
                          randomBytes(static_cast<std::size_t>(length), ++seed));
        const std::string keeper = dir + "/" + c.name + "-keeper", copy = dir + "/" + c.name + "-copy";
        const auto make = [&](const std::string& path, bool dense, bool setAside) {
            if (dense) return writeFile(path, bytes);  // every zero written
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            if (setAside) {
                ASSERT_EQ(::fallocate(fd, 0, 0, c.size), 0);
            }
            for (const auto& [offset, length] : c.data)
                ASSERT_EQ(::pwrite(fd, bytes.data() + offset, static_cast<std::size_t>(length), offset),
                          length);
            ASSERT_EQ(::ftruncate(fd, c.size), 0);
            ::fsync(fd);
            ::close(fd);
        };
        make(keeper, c.setAside != SetAside::keeper && c.setAside != SetAside::both, true);
        make(copy, false, c.setAside == SetAside::copy || c.setAside == SetAside::both);
        groups.push_back({c.size, {{keeper}, {copy}}});
        before.push_back(
            {copy, c.size, FileSystem::stat(copy)->blocks, holesOf(copy, c.size), *Scanner::fullHash(copy)});
    }
    const std::int64_t free0 = settledFree(dir);
    const auto summary = Reclaimer::standard(ctx).reclaim(groups);
    std::set<std::string> leftAlone;
    for (const auto& r : summary.results) {
        // XFS keeps space set aside per file: a copy of nothing else has nothing to share.
        if (GetParam() == VolumeKind::Xfs && r.path.find("only-preallocated") != std::string::npos) {
            EXPECT_EQ(r.outcome, Outcome::skipped);
            EXPECT_EQ(r.reason, "holds no data");
            leftAlone.insert(r.path);
            continue;
        }
        ASSERT_EQ(r.outcome, Outcome::folded) << r.path << " " << r.reason.value_or("");
    }
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    std::int64_t held = 0;
    for (const auto& b : before)
        if (!leftAlone.count(b.path)) held += b.blocks * 512;
    // The confirmation's figure: the copies' own data, whatever the fold released.
    EXPECT_EQ(runs[0].undoBytes, held);
    // Space set aside that the fold left each copy's own (XFS keeps it so): the undo
    // takes nothing for it.
    std::int64_t keptOwn = 0;
    for (const auto& b : before)
        if (const auto layout = FileSystem::extents(b.path, b.size))
            for (const auto& e : *layout)
                if ((e.flags & Platform::FileExtents::unwrittenFlag) && !(e.flags & Platform::FileExtents::sharedFlag))
                    keptOwn += static_cast<std::int64_t>(e.length);

    const auto undo = runs[0].undo(ctx);
    EXPECT_EQ(undo.restored, static_cast<std::int64_t>(before.size() - leftAlone.size()));
    for (const auto& b : before) {
        const auto now = FileSystem::stat(b.path);
        ASSERT_TRUE(now);
        EXPECT_EQ(*Scanner::fullHash(b.path), b.sha) << b.path;
        // The same storage as before, as stat shows it: holes stay holes, a reservation
        // stays a reservation (on compressed btrfs the rewritten data may take less).
        if (GetParam() == VolumeKind::BtrfsZstd) {
            EXPECT_LE(now->blocks, b.blocks) << b.path;
        } else {
            EXPECT_EQ(now->blocks, b.blocks) << b.path;
        }
        EXPECT_EQ(std::stoll(toolOutput({"/usr/bin/stat", "-c", "%b", b.path})), now->blocks) << b.path;
        if (b.path.find("copy-preallocated") == std::string::npos) {
            EXPECT_EQ(holesOf(b.path, b.size), b.holes) << b.path;
        }
        // Restored is its own storage again, a reservation too: none of it shared.
        const auto layout = FileSystem::extents(b.path, b.size);
        ASSERT_TRUE(layout) << b.path;
        for (const auto& e : *layout)
            EXPECT_FALSE(e.flags & Platform::FileExtents::sharedFlag) << b.path << " at " << e.logical;
    }
    // What the undo took is what the copies held, and the volume agrees.
    EXPECT_LE(undo.taken, held);
    if (GetParam() != VolumeKind::BtrfsZstd) {
        EXPECT_GE(undo.taken, held - keptOwn - 2 * mib) << undo.taken;
    }
    // The volume is back where it was, give or take a block of the record; on compressed
    // btrfs the copies' rewritten data may take less than they held, and the volume keeps
    // that difference.
    const std::int64_t freeAfter = settledFree(dir);
    const std::int64_t compressedAway = GetParam() == VolumeKind::BtrfsZstd ? held - undo.taken : 0;
    EXPECT_GE(freeAfter, free0 - 3 * mib / 2);
    EXPECT_LE(freeAfter, free0 + compressedAway + 3 * mib / 2) << "the undo took " << undo.taken << " of " << held;
}

// The owner writes into what was a hole after the share: the undo keeps every byte he
// wrote, and what he left alone of the hole is a hole again.
TEST_P(SparseUndo, AWriteIntoAFormerHoleKeepsItsBytesThroughTheUndo) {
    const std::int64_t mib = 1 << 20, size = 4 * mib;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.replace(0, static_cast<std::size_t>(mib), randomBytes(static_cast<std::size_t>(mib), 601));
    const std::string keeper = dir + "/keeper", copy = dir + "/copy";
    writeFile(keeper, bytes);
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), static_cast<std::size_t>(mib), 0), mib);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    const auto summary = Reclaimer::standard(ctx).reclaim({{size, {{keeper}, {copy}}}});
    ASSERT_EQ(summary.foldedCount(), 1);

    // A whole 128 KiB, so that XFS's copy-on-write reservation around a write into shared
    // storage (its default extent size hint) leaves nothing of its own behind.
    const std::string written = randomBytes(128 << 10, 602);
    fd = ::open(copy.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, written.data(), written.size(), 2 * mib), static_cast<ssize_t>(written.size()));
    ::fsync(fd);
    ::close(fd);
    bytes.replace(static_cast<std::size_t>(2 * mib), written.size(), written);
    const auto undo = Run::all(ctx).at(0).undo(ctx);
    EXPECT_EQ(undo.restored, 1);
    std::ifstream in(copy, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(now == bytes);
    fd = ::open(copy.c_str(), O_RDONLY);
    EXPECT_EQ(::lseek(fd, mib, SEEK_HOLE), mib);
    EXPECT_EQ(::lseek(fd, mib, SEEK_DATA), 2 * mib);
    EXPECT_EQ(::lseek(fd, 2 * mib, SEEK_HOLE), 2 * mib + (128 << 10));
    ::close(fd);
    EXPECT_EQ(FileSystem::stat(copy)->blocks * 512, mib + (128 << 10));
}

// A record written before holes were kept: its undo still gives every byte back (its
// holes then take storage, as they did), and the confirmation's figure bounds what it takes.
TEST_P(SparseUndo, AnOlderRecordIsUndoneAsBeforeWithinItsFigure) {
    const std::int64_t mib = 1 << 20, size = 4 * mib + 100;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    bytes.replace(static_cast<std::size_t>(mib), static_cast<std::size_t>(mib),
                  randomBytes(static_cast<std::size_t>(mib), 603));
    const std::string keeper = dir + "/keeper", copy = dir + "/copy";
    writeFile(keeper, bytes);
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data() + mib, static_cast<std::size_t>(mib), mib), mib);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    ASSERT_EQ(Reclaimer::standard(ctx).reclaim({{size, {{keeper}, {copy}}}}).foldedCount(), 1);
    auto run = Run::all(ctx).at(0);
    Journal journal(run.journal);
    auto lines = Journal::effective(journal.entries());
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_TRUE(lines[0].holes);
    lines[0].holes.reset();
    lines[0].ownBytes.reset();
    ASSERT_TRUE(journal.rewrite(lines));
    run = Run::all(ctx).at(0);
    EXPECT_EQ(run.undoBytes, (size + 4095) / 4096 * 4096);
    const auto undo = run.undo(ctx);
    EXPECT_EQ(undo.restored, 1);
    EXPECT_EQ(*Scanner::fullHash(copy), *Scanner::fullHash(keeper));
    EXPECT_LE(undo.taken, run.undoBytes);
    EXPECT_LE(FileSystem::stat(copy)->blocks * 512, run.undoBytes);
}

INSTANTIATE_TEST_SUITE_P(Volumes, SparseUndo,
                         ::testing::Values(VolumeKind::Btrfs, VolumeKind::BtrfsZstd, VolumeKind::Xfs),
                         [](const auto& info) {
                             return info.param == VolumeKind::Btrfs ? "btrfs"
                                    : info.param == VolumeKind::Xfs ? "xfs"
                                                                    : "zstd";
                         });

// The kernel shares a long file a step at a time, and a step that ends inside a compressed
// extent leaves the copy two references to it where its keeper has one: the same storage,
// shared whole, and said so; its undo gives the copy its own.
TEST(CompressedFold, AStepEndingInsideACompressedExtentLeavesTheCopySharedWhole) {
    auto& vol = LoopVolume::get(VolumeKind::BtrfsZstd);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("steps");
    DedupContext ctx{dir + "/support", eagerPolicy()};
    std::string text;
    for (std::uint64_t i = 0; text.size() < (18u << 20); ++i) text += "entry " + std::to_string(i * 7919 % 100003) + " of a log\n";
    text.resize(18u << 20);
    const std::string keeper = dir + "/keeper.log", copy = dir + "/copy.log";
    // Made durable 64 KiB short of 16 MiB, the keeper's next extent reaches over it.
    const std::size_t cut = (16u << 20) - (64u << 10);
    const int fd = ::open(keeper.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), cut, 0), static_cast<ssize_t>(cut));
    ASSERT_EQ(::fsync(fd), 0);
    ASSERT_EQ(::pwrite(fd, text.data() + cut, text.size() - cut, static_cast<off_t>(cut)),
              static_cast<ssize_t>(text.size() - cut));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
    writeFile(copy, text);
    const auto size = static_cast<std::int64_t>(text.size());
    const auto summary = Reclaimer::standard(ctx).reclaim({{size, {{keeper}, {copy}}}});
    ASSERT_EQ(summary.results.size(), 1u);
    EXPECT_EQ(summary.results[0].outcome, Outcome::folded) << summary.results[0].reason.value_or("");
    EXPECT_EQ(FileSystem::storageKey(copy, size), FileSystem::storageKey(keeper, size));
    const auto mine = FileSystem::extents(copy, size), theirs = FileSystem::extents(keeper, size);
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(FileSystem::sameStorageRanges(*mine, *theirs),
              (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, text.size()}}));
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].undo(ctx).restored, 1);
    EXPECT_FALSE(FileSystem::sharesStorage(*FileSystem::extents(copy, size), *FileSystem::extents(keeper, size)));
}

// A disk attached again at another device (another port, another loop device) holds the
// same files: its undo finds the file it shared by the volume's own id, not by the device
// number, and does not call it replaced.
TEST(ReattachedVolume, AnUndoFindsItsFileWhereTheDiskIsAttachedNow) {
    auto& vol = LoopVolume::get(VolumeKind::Xfs);  // the tests' private mount namespace
    DEDUP_REQUIRE_VOLUME(vol);
    char made[] = "/var/tmp/dedup-reattached-XXXXXX";
    ASSERT_TRUE(::mkdtemp(made));
    const std::string base = made, image = base + "/image", mnt = base + "/mnt";
    fs::create_directory(mnt);
    std::ofstream(image).close();
    ASSERT_EQ(::truncate(image.c_str(), 320LL << 20), 0);
    ASSERT_EQ(runTool({"/usr/sbin/mkfs.xfs", "-q", "-f", "-m", "reflink=1", image}), 0);
    // Attached twice: the second device is not the first, which stays attached meanwhile.
    std::vector<std::string> devices;
    const auto attach = [&] {
        const std::string out = toolOutput({"/usr/sbin/losetup", "-f", "--show", image});
        devices.push_back(out.substr(0, out.find('\n')));
        return runTool({"/usr/bin/mount", "-o", "nouuid", devices.back(), mnt}) == 0;
    };
    const auto detach = [&] {
        runTool({"/usr/bin/umount", mnt});
        for (const auto& d : devices)
            if (!d.empty()) runTool({"/usr/sbin/losetup", "-d", d});
        std::error_code ec;
        fs::remove_all(base, ec);
    };
    if (!attach()) {
        detach();
        FAIL() << "first attach";
    }
    const std::string k = mnt + "/k", c = mnt + "/c";
    const std::string data = randomBytes(2 << 20, 71);
    writeFile(k, data);
    writeFile(c, data);
    const DedupContext ctx{mnt + "/support", eagerPolicy()};
    const auto folded = Reclaimer::standard(ctx).reclaim({{2 << 20, {{k}, {c}}}}).foldedCount();
    const auto device = FileSystem::stat(c)->device;
    runTool({"/usr/bin/umount", mnt});
    if (folded != 1 || !attach()) {
        detach();
        FAIL() << "fold or second attach";
    }
    EXPECT_NE(FileSystem::stat(c)->device, device);
    const auto undo = Run::all(ctx).at(0).undo(ctx);
    EXPECT_EQ(undo.restored, 1);
    EXPECT_EQ(undo.replacedNames, std::vector<std::string>{});
    EXPECT_FALSE(FileSystem::sharesStorage(*FileSystem::extents(c, 2 << 20), *FileSystem::extents(k, 2 << 20)));
    detach();
}

// A snapshot holds the copy's storage: its fold releases nothing, and its undo writes the
// copy's whole data again. The space reserve is kept against that, not against the release.
TEST(SnapshotUndo, TheReserveIsKeptAgainstWhatTheUndoWritesNotWhatTheShareReleased) {
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("snapshot"), sub = dir + "/sub", snap = dir + "/snap";
    ASSERT_EQ(runTool({"/usr/bin/btrfs", "subvolume", "create", sub}), 0);
    const std::int64_t size = 4 << 20;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 77);
    const std::string k = sub + "/k", c = sub + "/c";
    writeFile(k, data);
    writeFile(c, data);
    ASSERT_EQ(runTool({"/usr/bin/sync"}), 0);
    ASSERT_EQ(runTool({"/usr/bin/btrfs", "subvolume", "snapshot", "-r", sub, snap}), 0);
    DedupContext ctx{dir + "/support", eagerPolicy()};
    const auto summary = Reclaimer::standard(ctx).reclaim({{size, {{k}, {c}}}});
    ASSERT_EQ(summary.foldedCount(), 1);
    EXPECT_EQ(summary.creditedBytes(), 0);
    const auto run = Run::all(ctx).at(0);
    EXPECT_EQ(run.bytes, 0);
    EXPECT_EQ(run.undoBytes, size);

    DedupContext tight = ctx;
    tight.policy.undoReserveBytes = FileSystem::availableSpace(c) - size / 2;
    const auto stopped = run.undo(tight);
    EXPECT_TRUE(stopped.stoppedForSpace);
    EXPECT_EQ(stopped.restored, 0);
    EXPECT_EQ(stopped.remainingBytes, size);

    const std::int64_t free0 = settledFree(dir);
    const auto undone = Run::all(ctx).at(0).undo(ctx);
    EXPECT_EQ(undone.restored, 1);
    EXPECT_EQ(undone.taken, size);
    EXPECT_NEAR(static_cast<double>(free0 - settledFree(dir)), static_cast<double>(size), 256 << 10);
    EXPECT_EQ(*Scanner::fullHash(c), *Scanner::fullHash(k));
    // Gone before the next test measures the volume: btrfs frees a subvolume's blocks in
    // the background.
    runTool({"/usr/bin/btrfs", "subvolume", "delete", snap, sub});
    runTool({"/usr/bin/btrfs", "subvolume", "sync", vol.mountPoint()});
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// What the screen promises before a share, what the share reports and what df shows
// must agree: sizes on disk, not lengths. Sparse, preallocated, compressed and
// already shared copies are where the two part.
class PromiseVolume : public FoldVolume {};

TEST_P(PromiseVolume, PromisedAndReportedAmountsAreWhatDfShows) {
    std::vector<std::string> all;
    auto place = [&](const std::string& name, const std::function<void(const std::string&)>& make) {
        make(dir + "/" + name);
        all.push_back(dir + "/" + name);
    };
    auto write = [](const std::string& data) { return [data](const std::string& p) { writeFile(p, data); }; };
    for (unsigned g = 0; g < 4; ++g) {
        const std::string data = randomBytes(3 << 20, 300 + g);
        for (unsigned c = 0; c < 3; ++c) place("random" + std::to_string(g) + "-" + std::to_string(c) + ".bin", write(data));
    }
    for (unsigned g = 0; g < 3; ++g) {
        std::string text;
        for (int i = 0; text.size() < (4u << 20); ++i)
            text += "entry " + std::to_string((i * 7919 + g) % 100003) + " of log " + std::to_string(g) + "\n";
        for (unsigned c = 0; c < 2; ++c) place("text" + std::to_string(g) + "-" + std::to_string(c) + ".log", write(text));
    }
    const std::string piece = randomBytes(1 << 20, 350);
    auto sparse = [&](const std::string& p) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), 0), static_cast<ssize_t>(piece.size()));
        ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), 6 << 20), static_cast<ssize_t>(piece.size()));
        ASSERT_EQ(::ftruncate(fd, 9 << 20), 0);
        ::close(fd);
    };
    auto preallocated = [&](const std::string& p) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, 16 << 20), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), off_t(i) << 20), static_cast<ssize_t>(piece.size()));
        ::close(fd);
    };
    place("sparse-a.bin", sparse);
    place("sparse-b.bin", sparse);
    place("falloc-a.bin", preallocated);
    place("falloc-b.bin", preallocated);
    const std::string shared = randomBytes(2 << 20, 360);
    place("pair-a.bin", write(shared));
    place("pair-b.bin", [&](const std::string& p) { ASSERT_TRUE(cloneFile(dir + "/pair-a.bin", p)); });
    place("pair-c.bin", write(shared));
    // The record's folder and files take inodes, which XFS allocates a chunk at a time
    // and keeps; they exist before the measuring starts.
    ASSERT_TRUE(RunLock::acquire(ctx));
    ctx.ensureJournalFolder();
    writeFile((ctx.journalFolder() / "scratch").string(), "x");
    fs::remove(ctx.journalFolder() / "scratch");

    const std::int64_t free0 = settledFree(dir);
    ScanOptions options({dir});
    options.policy = ctx.policy;
    const auto report = Scanner(options).run();
    ASSERT_TRUE(report);
    ASSERT_EQ(report->groups.size(), 10u);
    const std::int64_t promised = report->reclaimableBytes();
    std::int64_t listed = 0;
    for (const auto& copy : Breakdown(*report, dir).copies) listed += copy.freed;
    EXPECT_EQ(listed, promised);

    const auto summary = Reclaimer::standard(ctx).reclaim(report->groups);
    for (const auto& r : summary.results) EXPECT_EQ(r.outcome, Outcome::folded) << r.path << " " << r.reason.value_or("");
    const double freed = static_cast<double>(settledFree(dir) - free0);
    ASSERT_GT(freed, 10 << 20);
    EXPECT_NEAR(static_cast<double>(promised), freed, freed * 0.02);
    EXPECT_NEAR(static_cast<double>(summary.foldedBytes()), freed, freed * 0.02);
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].bytes, summary.foldedBytes());

    const auto before = snapshot(all);
    const auto undone = runs[0].undo(ctx);
    EXPECT_EQ(undone.failed, 0);
    EXPECT_EQ(snapshot(all), before);
    // Every block comes back, preallocated space too: XFS never shared it, and on btrfs
    // the undo gives each copy its own reservation again.
    if (GetParam() == VolumeKind::Xfs) {
        EXPECT_EQ(settledFree(dir), free0);
    } else {
        EXPECT_NEAR(static_cast<double>(settledFree(dir)), static_cast<double>(free0), freed * 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, PromiseVolume,
                         ::testing::Values(VolumeKind::Btrfs, VolumeKind::BtrfsZstd, VolumeKind::Xfs),
                         [](const auto& info) {
                             return info.param == VolumeKind::Btrfs ? "btrfs"
                                    : info.param == VolumeKind::Xfs ? "xfs"
                                                                    : "zstd";
                         });

INSTANTIATE_TEST_SUITE_P(Volumes, FoldVolume, ::testing::Values(VolumeKind::Btrfs, VolumeKind::Xfs),
                         [](const auto& info) { return info.param == VolumeKind::Btrfs ? "btrfs" : "xfs"; });

// A copy in many extents takes many of btrfs's own records with it when it is shared, and
// the volume's free space shows those too; its file data does not. The cross-check of
// the credit holds the data against it, so neither the share nor its undo blames another
// program for a change nobody else made.
TEST(ManyExtents, TheCrossCheckOfACopyInManyExtentsHoldsItsDataNotTheRecordsThatWentWithIt) {
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("many-extents");
    const DedupContext ctx{dir + "/support", eagerPolicy()};
    constexpr std::size_t kBlock = 4096, kBlocks = 1600;
    const std::string data = randomBytes(kBlock * kBlocks, 77);
    const std::string k = dir + "/k", c = dir + "/c";
    writeFile(k, data);
    {
        // Every other block first, then the rest, each made durable on its own: no two
        // blocks next to each other in the file lie next to each other on disk.
        const int fd = ::open(c.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (std::size_t pass : {0u, 1u})
            for (std::size_t b = pass; b < kBlocks; b += 2) {
                ASSERT_EQ(::pwrite(fd, data.data() + b * kBlock, kBlock, static_cast<off_t>(b * kBlock)),
                          static_cast<ssize_t>(kBlock));
                ASSERT_EQ(::fdatasync(fd), 0);
            }
        ::close(fd);
    }
    const auto size = static_cast<std::int64_t>(data.size());
    ASSERT_GE(FileSystem::extents(c, size).value_or(std::vector<FileSystem::Extent>{}).size(), kBlocks / 2);

    const auto summary = Reclaimer::standard(ctx).reclaim({DuplicateGroup{size, {{k}, {c}}}});
    ASSERT_EQ(summary.results.size(), 1u);
    ASSERT_EQ(summary.results[0].outcome, Outcome::folded) << summary.results[0].reason.value_or("");
    EXPECT_EQ(summary.creditedBytes(), size);
    ASSERT_TRUE(summary.dataBefore && summary.dataAfter);
    EXPECT_EQ(*summary.dataBefore - *summary.dataAfter, size);
    EXPECT_FALSE(summary.measuredDiffers())
        << "free space grew by " << summary.measuredBytes() << ", the credit is " << summary.creditedBytes();

    const auto runs = DedupKit::Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    const auto undo = runs[0].undo(ctx);
    EXPECT_EQ(undo.restored, 1);
    EXPECT_EQ(undo.taken, size);
    EXPECT_EQ(undo.comparedTaken(), undo.taken) << "free space fell by " << undo.measuredTaken();
    EXPECT_EQ(Platform::readFile(c), data);
}
