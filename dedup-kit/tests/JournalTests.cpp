// Writes fixture trees (a fake /sys/class/power_supply) in temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "DedupKit/AutoRun.hpp"
#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Journal.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Run.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;
using Outcome = FoldResult::Outcome;

TEST(FoldJournal, LinesRoundTripAndDamagedLinesAreSkipped) {
    FoldResult full{"/h/a", "/h/k", 1000, Outcome::folded, std::nullopt, "/h/p", std::nullopt};
    EXPECT_EQ(full.jsonLine(), R"({"path":"/h/a","keeper":"/h/k","size":1000,"outcome":"folded","partner":"/h/p"})");
    EXPECT_EQ(full.freedBytes(), 0);
    full.partner.reset();
    EXPECT_EQ(full.freedBytes(), 1000);

    TempDir dir;
    Journal journal(dir.path() + "/run.jsonl");
    EXPECT_FALSE(journal.read());
    std::ofstream(journal.url()) << "not json\n"
                                 << R"({"outcome":"folded","size":5,"keeper":"\/h\/k","path":"/h/x"})" << "\n\n"
                                 << R"({"path":"/h/y","keeper":"/h/k","size":5,"outcome":"merged"})" << "\n"
                                 << R"({"path":"/h/z","keeper":"/h/k","size":5,"outcome":"skipped","reason":"r"})"
                                 << "\n"
                                 << R"({"path":"/h/w","keeper":"/h/k","size":5,"outcome":"folded"})";
    auto entries = journal.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (FoldResult{"/h/x", "/h/k", 5, Outcome::folded, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(entries[1].reason, "r");
    EXPECT_EQ(entries[2].path, "/h/w");  // a last line without its LF

    // Appending never truncates what is there, and a torn line costs only itself.
    ASSERT_TRUE(journal.append({"/h/v", "/h/k", 7, Outcome::folded, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(journal.entries().size(), 4u);  // the unterminated "/h/w" line survives
    {
        std::ofstream(journal.url(), std::ios::app) << "{\"path\":\"/h/cut";
    }
    ASSERT_TRUE(Journal(journal.url()).append({"/h/u", "/h/k", 7, Outcome::folded, std::nullopt, std::nullopt, std::nullopt}));
    auto after = journal.entries();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after.back().path, "/h/u");

    ASSERT_TRUE(journal.rewrite({}));
    EXPECT_EQ(Platform::readFile(journal.url()), "");
    ASSERT_TRUE(journal.append({"/h/t", "/h/k", 7, Outcome::folded, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(journal.entries().size(), 1u);
}

// The file a line is about, as the kernel names it: it reads back whole or not at all
// (a line naming a file in part would refuse a sound undo), and an older line without it
// decodes as before. The same file is told by its inode on its volume (the volume by its
// device number or, renumbered at a later mount, by its own id) and by its birth time, or
// its change time where no birth time is known.
TEST(FoldJournal, TheFoldedFilesIdentityRoundTripsWholeOrNotAtAll) {
    FoldResult folded{"/h/a", "/h/k", 1000, Outcome::folded, std::nullopt, std::nullopt, 1000};
    folded.identity = FileIdentity{2049, 0xABCDEF0123ULL, 257, 1'700'000'000, 123'456'789};
    folded.identity->born = std::pair<std::int64_t, std::int64_t>(1'600'000'000, 5);
    folded.ownEstimated = true;
    folded.heldElsewhere = 4096;
    const auto line = folded.jsonLine();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(R"("device":2049,"volume":737894400291,"inode":257,"ctime":[1700000000,123456789],"born":[1600000000,5])"),
              std::string::npos)
        << *line;
    EXPECT_EQ(FoldResult::fromJsonLine(*line), folded);
    // The name a file had when its fold ended keeps its bytes; one that does not read is
    // dropped and the line kept, since it only helps to find the file.
    FoldResult moved = folded;
    moved.movedTo = std::string("/h/other/a\xff.old", 15);
    const auto movedLine = moved.jsonLine();
    ASSERT_TRUE(movedLine);
    EXPECT_EQ(FoldResult::fromJsonLine(*movedLine), moved);
    const auto badName = FoldResult::fromJsonLine(
        R"({"path":"/h/a","keeper":"/h/k","size":1,"outcome":"folded","movedTo":7})");
    ASSERT_TRUE(badName);
    EXPECT_EQ(badName->movedTo, std::nullopt);
    for (const char* partial : {
             R"({"path":"/h/a","keeper":"/h/k","size":1,"outcome":"folded","device":2049,"volume":1,"inode":257})",
             R"({"path":"/h/a","keeper":"/h/k","size":1,"outcome":"folded","device":2049,"volume":1,"inode":"257","ctime":[1,2]})",
             R"({"path":"/h/a","keeper":"/h/k","size":1,"outcome":"folded","device":2049,"volume":1,"inode":257,"ctime":[1]})",
             R"({"path":"/h/a","keeper":"/h/k","size":1,"outcome":"folded","device":2049,"volume":1,"inode":257,"ctime":[1,2],"born":7})",
             R"({"path":"/h/a","keeper":"/h/k","size":1,"outcome":"folded"})"}) {
        const auto r = FoldResult::fromJsonLine(partial);
        ASSERT_TRUE(r) << partial;
        EXPECT_FALSE(r->identity) << partial;
    }
    const FileIdentity was = *folded.identity;
    const auto like = [&](auto change) {
        FileIdentity now = was;
        change(now);
        return now;
    };
    struct Case {
        const char* name;
        FileIdentity now;
        bool same;
    } cases[] = {
        {"the same file", was, true},
        {"written to since (a new change time)", like([](auto& n) { n.ctimeNanos += 1; }), true},
        {"its volume renumbered at a later mount", like([](auto& n) { n.device = 9999; }), true},
        {"another inode", like([](auto& n) { n.inode = 258; }), false},
        {"a new file given the same inode number", like([](auto& n) { n.born->second += 1; }), false},
        {"another volume (a snapshot)", like([](auto& n) { n.device = 9999, n.volume += 1; }), false},
        {"another device, no volume id", like([](auto& n) { n.device = 9999, n.volume = 0; }), false},
        {"no birth time, a new change time", like([](auto& n) { n.born.reset(), n.ctimeNanos += 1; }), false},
        {"no birth time, the same change time", like([](auto& n) { n.born.reset(); }), true},
    };
    for (const auto& c : cases) EXPECT_EQ(was.sameFile(c.now), c.same) << c.name;
}

TEST(FoldJournal, HolesAndOwnBytesAreAdditiveAndTellWhatAnUndoTakes) {
    FoldResult sparse{"/h/a", "/h/k", 10000, Outcome::folded, std::nullopt, std::nullopt, 0};
    sparse.holes = std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 4096}, {8192, 1808}};
    sparse.ownBytes = 4096;
    const auto line = sparse.jsonLine();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(R"("holes":[[0,4096],[8192,1808]],"ownBytes":4096)"), std::string::npos) << *line;
    EXPECT_EQ(FoldResult::fromJsonLine(*line), sparse);
    // Nothing released (a snapshot holds it), yet the undo writes the file's data again.
    EXPECT_EQ(sparse.creditedBytes(), 0);
    EXPECT_EQ(sparse.undoBytes(), 4096);

    // An older line, or one whose holes do not read whole, gives storage to every byte.
    struct Case {
        const char* line;
        bool holes;
        std::int64_t undo;
    } cases[] = {
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","allocated":4096})", false, 12288},
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","holes":[[0,"x"]],"ownBytes":4096})",
         false, 12288},
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","holes":[],"ownBytes":12288})",
         true, 12288},
        {R"({"path":"/h/a","keeper":"/h/k","size":0,"outcome":"folded","holes":[],"ownBytes":0})", true, 0},
        // Holes out of order, overlapping or past the end were not written by a fold.
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","holes":[[4096,18446744073709551615]],"ownBytes":4096})",
         false, 12288},
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","holes":[[8192,1808],[0,4096]],"ownBytes":4096})",
         false, 12288},
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","holes":[[0,4096],[4000,100]],"ownBytes":4096})",
         false, 12288},
        {R"({"path":"/h/a","keeper":"/h/k","size":10000,"outcome":"folded","holes":[[0,4096],[4096,5904]],"ownBytes":0})",
         true, 0},
    };
    for (const auto& c : cases) {
        const auto r = FoldResult::fromJsonLine(c.line);
        ASSERT_TRUE(r) << c.line;
        EXPECT_EQ(r->holes.has_value(), c.holes) << c.line;
        EXPECT_EQ(r->undoBytes(), c.undo) << c.line;
    }

    // A run's undo: a partner's file is shared with it again, and what a copy shared with
    // an earlier one before the run it shares again.
    FoldResult first = sparse, clone = sparse, next = sparse;
    first.path = "/h/1", first.ownBytes = 8192;
    clone.path = "/h/2", clone.partner = "/h/1";
    next.path = "/h/3", next.ownBytes = 8192, next.sharedWith = "/h/1", next.sharedRanges = {{0, 4096}};
    EXPECT_EQ(Run::undoTakes({first, clone, next}), 8192 + 4096);
    EXPECT_EQ(Run::undoTakes({clone, next}), 4096 + 8192);  // their partners are not in it

    // Where df could not be read, an undo's record tells what the files took, not what
    // the share released.
    Run::UndoResult unread;
    unread.promised = 0;
    unread.taken = 8192;
    EXPECT_EQ(unread.measuredTaken(), 8192);
}

TEST(FoldJournal, AFoldNotMadeWithdrawsItsAnnouncedLine) {
    std::vector<FoldResult> lines{
        {"/a", "/k", 1, Outcome::folded, std::nullopt, std::nullopt, std::nullopt},
        {"/b", "/k", 1, Outcome::folded, std::nullopt, std::nullopt, std::nullopt},
        {"/a", "/k", 1, Outcome::changed, "contents differ", std::nullopt, std::nullopt},
        {"/c", "/k", 1, Outcome::skipped, "protected file", std::nullopt, std::nullopt},
    };
    auto kept = Journal::effective(lines);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].path, "/b");
}

TEST(FoldJournal, StandardNamesAndRunListing) {
    TempDir dir;
    DedupContext ctx{dir.path() + "/Dedup", DedupPolicy::unsandboxed};
    EXPECT_TRUE(Run::all(ctx).empty());
    Journal j = Journal::standard(ctx);
    const std::string name = j.url().filename().string();
    EXPECT_EQ(name.size(), std::string("2025-03-01T09-30-05Z-ABCD.jsonl").size()) << name;
    EXPECT_EQ(name.find(':'), std::string::npos);
    EXPECT_TRUE(fs::is_directory(ctx.journalFolder()));
    EXPECT_FALSE(fs::exists(j.url()));

    j.append({"/a", "/k", 1000, Outcome::folded, std::nullopt, std::nullopt, std::nullopt});
    j.append({"/b", "/k", 1000, Outcome::folded, std::nullopt, std::nullopt, std::nullopt});
    j.append({"/c", "/k", 1000, Outcome::folded, std::nullopt, "/b", std::nullopt});
    Journal older(ctx.journalFolder() / "older.jsonl");
    older.append({"/x", "/k", 5, Outcome::folded, std::nullopt, std::nullopt, std::nullopt});
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(older.url(), past);
    std::ofstream(ctx.journalFolder() / "caps.JSONL") << R"({"path":"/a","keeper":"/k","size":1,"outcome":"folded"})";
    std::ofstream(ctx.journalFolder() / "x.jsonl.bak") << R"({"path":"/a","keeper":"/k","size":1,"outcome":"folded"})";
    std::ofstream(ctx.journalFolder() / "junk.jsonl") << "junk\n";
    auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].journal, j.url());
    EXPECT_EQ(runs[0].files, 3);
    EXPECT_EQ(runs[0].bytes, 2000);
    EXPECT_EQ(runs[1].files, 1);
}

TEST(FoldJournal, AStagedRecordIsListedOnlyOnceSealedAndOnlyWithAStandingFold) {
    TempDir dir;
    DedupContext ctx{dir.path() + "/Dedup", DedupPolicy::unsandboxed};
    Journal nothing = Journal::staged(ctx);
    ASSERT_TRUE(nothing.append({"/a", "/k", 1, Outcome::folded, std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_TRUE(nothing.append({"/a", "/k", 1, Outcome::changed, "contents differ", std::nullopt, std::nullopt}));
    EXPECT_TRUE(nothing.seal());
    EXPECT_FALSE(fs::exists(nothing.url()));
    EXPECT_FALSE(fs::exists(nothing.writtenUrl()));

    Journal one = Journal::staged(ctx);
    ASSERT_TRUE(one.append({"/b", "/k", 7, Outcome::folded, std::nullopt, std::nullopt, 4096}));
    EXPECT_TRUE(Run::all(ctx).empty());
    EXPECT_TRUE(one.seal());
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].journal, one.url());
    EXPECT_EQ(runs[0].bytes, 4096);
    EXPECT_FALSE(fs::exists(one.writtenUrl()));
}

TEST(FoldJournal, TemporariesAnEarlierVersionLeftAreRemovedUnderEitherNameAndNothingElse) {
    TempDir dir;
    DedupContext ctx{dir.path() + "/support", DedupPolicy::unsandboxed};
    ASSERT_TRUE(ctx.ensurePrivateSupportFolder());
    // Markers as versions before the in-place fold wrote them: the temporary's path.
    const std::vector<std::pair<std::string, bool>> cases{
        {dir.path() + "/.vexlan-fold-0A1B2C3D", true},
        {dir.path() + "/.zelkor-fold-DEADBEEF", true},
        {dir.path() + "/report.pdf", false},  // a marker naming anything else deletes nothing
    };
    int n = 0;
    for (const auto& [path, temporary] : cases) {
        writeFile(path, "x");
        writeFile(ctx.supportDirectory / ("in-flight-4242-" + std::to_string(n++) + "ABCDEFG"), path);
    }
    Safety::cleanUpInterrupted(ctx);
    for (const auto& [path, temporary] : cases) EXPECT_EQ(fs::exists(path), !temporary) << path;
    for (const auto& e : fs::directory_iterator(ctx.supportDirectory))
        EXPECT_NE(e.path().filename().string().rfind("in-flight-", 0), 0u) << e.path();
}

TEST(FoldJournal, AnUndoWhoseRecordCannotBeReplacedWithdrawsItsLinesOrSaysSo) {
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    auto setFlags = [](const fs::path& path, unsigned int flags) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        ::close(fd);
    };
    // An immutable folder refuses a new record and the removal of the old one, as a
    // full or failing disk would; the record itself still takes lines. An immutable
    // record takes nothing.
    for (const bool recordLocked : {false, true}) {
        SCOPED_TRACE(recordLocked ? "record immutable" : "folder immutable");
        const std::string dir = vol.freshDir("stale-record");
        DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        ctx.policy.undoReserveBytes = 0;
        const std::string data = randomBytes(300000, 77);
        writeFile(dir + "/k", data);
        writeFile(dir + "/c", data);
        DuplicateGroup group{300000, {{dir + "/k"}, {dir + "/c"}}, {}};
        ASSERT_EQ(Reclaimer::standard(ctx).reclaim({group}).folded().size(), 1u);
        const auto runs = Run::all(ctx);
        ASSERT_EQ(runs.size(), 1u);
        const fs::path locked = recordLocked ? runs[0].journal : ctx.journalFolder();
        setFlags(locked, FS_IMMUTABLE_FL);
        const auto undone = runs[0].undo(ctx);
        EXPECT_EQ(undone.restored, 1);
        EXPECT_EQ(undone.recordNotUpdated, recordLocked);
        EXPECT_EQ(Run::all(ctx).size(), recordLocked ? 1u : 0u);
        if (recordLocked) {
            // Undone again, the file holding its own storage is left as it is: nothing
            // restored twice, nothing taken twice.
            const auto again = Run::all(ctx).front().undo(ctx);
            EXPECT_EQ(again.restored, 0);
            EXPECT_EQ(again.alreadyPrivate, 1);
            EXPECT_LT(std::abs(again.measuredTaken()), 65536);
        }
        setFlags(locked, 0);
    }
}

namespace {
void setInodeFlags(const fs::path& path, unsigned int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << path;
    ::close(fd);
}
}  // namespace

// A fold the kernel refused whose withdrawal cannot be written, and a record that cannot
// be moved into place: the run says so, lists nothing it cannot stand by, and the next
// clean-up keeps exactly the files the extents show shared.
TEST(FoldJournal, ARunWhoseRecordCannotBeFinishedSaysSoAndIsReconciledLater) {
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    for (const bool lostWithdrawal : {true, false}) {
        SCOPED_TRACE(lostWithdrawal ? "withdrawal lost" : "record not moved into place");
        const std::string dir = vol.freshDir(lostWithdrawal ? "lost-withdrawal" : "unsealed");
        DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        const std::string data = randomBytes(300000, 78);
        for (const char* name : {"/k", "/c1", "/c2"}) writeFile(dir + name, data);
        DuplicateGroup group{300000, {{dir + "/k"}, {dir + "/c1"}, {dir + "/c2"}}, {}};
        Journal journal = Journal::staged(ctx);
        fs::path frozen;
        // Before the last fold: the copy changes under it (the kernel refuses) and the
        // record's file refuses writes, or the record's folder refuses the move.
        const Reclaimer reclaimer(ctx, journal, nullptr, [&](std::int64_t done, std::int64_t, const std::string& path) {
            if (done != 1 || path.empty()) return;
            if (lostWithdrawal) {
                std::string changed = data;
                changed[1000] ^= 1;
                const int fd = ::open(path.c_str(), O_WRONLY);
                ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 0), ssize_t(changed.size()));
                ::close(fd);
                frozen = journal.writtenUrl();
            } else {
                frozen = ctx.journalFolder();
            }
            setInodeFlags(frozen, FS_IMMUTABLE_FL);
        });
        const auto summary = reclaimer.reclaim({group});
        setInodeFlags(frozen, 0);
        EXPECT_TRUE(summary.recordNotUpdated);
        EXPECT_EQ(summary.folded().size(), lostWithdrawal ? 1u : 2u);
        EXPECT_TRUE(Run::all(ctx).empty()) << "a record that is not finished is not listed";
        EXPECT_TRUE(fs::exists(journal.writtenUrl()));

        Run::recoverInterrupted(ctx);
        const auto runs = Run::all(ctx);
        ASSERT_EQ(runs.size(), 1u);
        std::set<std::string> listed;
        for (const auto& e : Journal::effective(Journal(runs[0].journal).entries())) listed.insert(e.path);
        const std::set<std::string> shared =
            lostWithdrawal ? std::set<std::string>{dir + "/c1"} : std::set<std::string>{dir + "/c1", dir + "/c2"};
        EXPECT_EQ(listed, shared);
        EXPECT_FALSE(fs::exists(journal.writtenUrl()));
    }
}

// An unfinished record is reconciled by the very files its lines name, found as the kernel
// names them: one renamed since keeps its line and its undo finds it; another file put at
// the name of one deleted since keeps no line, even where it shares the keeper's storage.
TEST(FoldJournal, AnUnfinishedRecordIsReconciledByTheFilesItFolded) {
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::int64_t size = 300000;
    for (const bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "renamed" : "replaced");
        const std::string dir = vol.freshDir(renamed ? "renamed-unsealed" : "replaced-unsealed");
        const std::string k = dir + "/k", c = dir + "/c", moved = dir + "/c-renamed";
        DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        const std::string data = randomBytes(size, 79);
        writeFile(k, data);
        writeFile(c, data);
        Journal journal = Journal::staged(ctx);
        // The record's folder refuses the move into place.
        const Reclaimer reclaimer(ctx, journal, nullptr, [&](std::int64_t, std::int64_t, const std::string& path) {
            if (!path.empty()) setInodeFlags(ctx.journalFolder(), FS_IMMUTABLE_FL);
        });
        const auto summary = reclaimer.reclaim({{size, {{k}, {c}}, {}}});
        setInodeFlags(ctx.journalFolder(), 0);
        ASSERT_TRUE(summary.recordNotUpdated);
        ASSERT_EQ(summary.foldedCount(), 1);
        if (renamed) {
            fs::rename(c, moved);
        } else {
            fs::remove(c);
            ASSERT_TRUE(cloneFile(k, c));  // the user's own clone of the keeper
        }
        Run::recoverInterrupted(ctx);
        const auto runs = Run::all(ctx);
        if (!renamed) {
            EXPECT_TRUE(runs.empty()) << "the folded file is gone: nothing is left to undo";
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << "the renamed file is still shared, and its line is its only way back";
        const auto undo = runs[0].undo(ctx);
        EXPECT_EQ(undo.restored, 1);
        EXPECT_EQ(undo.restoredElsewhere, (std::vector<std::pair<std::string, std::string>>{{c, moved}}));
        EXPECT_NE(FileSystem::storageKey(moved, size), FileSystem::storageKey(k, size));
    }
}

TEST(RunLock, SerialisesThreadsAndProcessesAndRefusesAForeignFolder) {
    TempDir dir;
    DedupContext ctx{dir.path() + "/Dedup", DedupPolicy::unsandboxed};
    std::atomic<bool> held{false}, firstDone{false};
    std::thread first([&] {
        RunLock::withLock(ctx, [&] {
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            firstDone = true;
            return 0;
        });
    });
    while (!held) std::this_thread::yield();
    auto seen = RunLock::withLock(ctx, [&] { return firstDone.load(); });
    first.join();
    EXPECT_EQ(seen, true);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const std::string flag = dir.path() + "/child-done";
    pid_t child = ::fork();
    if (child == 0) {
        auto lock = RunLock::acquire(ctx);
        (void)!::write(ready[1], lock ? "1" : "0", 1);
        ::usleep(200000);
        writeFile(flag, "x");
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    EXPECT_EQ(RunLock::withLock(ctx, [&] { return fs::exists(flag); }), true);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    const std::string open = dir.path() + "/open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    EXPECT_FALSE(RunLock::withLock(DedupContext{open, {}}, [] { return 1; }));
}

TEST(AutoRun, DueBoundaryTable) {
    using namespace std::chrono;
    using AutoRun::Frequency;
    const auto now = system_clock::time_point(seconds(1'800'000'000));
    const AutoRun::Conditions idleOnPower{600, true, std::nullopt};
    struct Case {
        Frequency f;
        std::optional<system_clock::time_point> last;
        AutoRun::Conditions c;
        bool due;
    } cases[] = {
        {Frequency::daily, std::nullopt, idleOnPower, true},
        {Frequency::daily, std::nullopt, {599.9, true, std::nullopt}, false},
        {Frequency::daily, now - seconds(72000), idleOnPower, true},
        {Frequency::daily, now - seconds(71999), idleOnPower, false},
        {Frequency::weekly, now - seconds(561600), idleOnPower, true},
        {Frequency::weekly, now - seconds(561599), idleOnPower, false},
        {Frequency::daily, std::nullopt, {700, false, 50}, true},
        {Frequency::daily, std::nullopt, {700, false, 49}, false},
        {Frequency::daily, std::nullopt, {700, false, std::nullopt}, true},
        {Frequency::daily, now + seconds(10), idleOnPower, false},
        {Frequency::daily, std::nullopt, {std::nan(""), true, std::nullopt}, false},
        {Frequency::off, std::nullopt, {1e9, true, 100}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AutoRun::isDue(c.f, c.last, now, c.c), c.due);
    EXPECT_EQ(AutoRun::frequencyFromRaw("weekly"), Frequency::weekly);
    EXPECT_FALSE(AutoRun::frequencyFromRaw("Weekly"));
}

TEST(AutoRun, ConditionsFromAFixturePowerSupplyTree) {
    TempDir dir;
    const std::string ps = dir.path() + "/sys/class/power_supply";
    auto put = [&](const std::string& f, const std::string& v) {
        fs::create_directories(fs::path(ps + "/" + f).parent_path());
        std::ofstream(ps + "/" + f) << v << "\n";
    };
    put("AC/type", "Mains");
    put("AC/online", "0");
    put("BAT0/type", "Battery");
    put("BAT0/present", "1");
    put("BAT0/capacity", "42");
    put("BAT0/status", "Discharging");
    Platform::SystemRoots roots;
    roots.sys = dir.path() + "/sys";
    auto c = AutoRun::Conditions::now(roots);
    EXPECT_FALSE(c.onPower);
    EXPECT_EQ(c.battery, 42);
    // Without a reachable session manager the idle time is unknown: never idle.
    if (std::isnan(c.idleSeconds)) {
        EXPECT_FALSE(AutoRun::isDue(AutoRun::Frequency::daily, std::nullopt, std::chrono::system_clock::now(), c));
    }
}
