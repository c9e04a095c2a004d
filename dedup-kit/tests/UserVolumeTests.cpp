// Folds and undoes as an ordinary user on loop volumes, with writers racing the undo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "DedupKit/Breakdown.hpp"
#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Run.hpp"
#include "DedupKit/Scanner.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;
using Outcome = FoldResult::Outcome;

namespace {

// Used both for the ownership the root parent sets up and for the identity the child drops to; the
// two must agree or the child could not write in its folder.
const TestUser kUser;

DedupContext eagerContext(const std::string& support) {
    DedupPolicy p = DedupPolicy::unsandboxed;
    p.quietSeconds = -1;
    p.checksOpenFiles = false;  // the writers below are meant to race the engine
    // 1 MiB, small beside the 1 GiB volumes the tests run on.
    p.undoReserveBytes = 1 << 20;
    return DedupContext{support, p};
}

// Space actually allocated, not the file's length: st_blocks counts units of 512 bytes whatever
// the file system's block size, and holes add nothing. 2 MiB of data shows as 4096 units. Gives -1
// when stat fails.
std::int64_t allocatedBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// Folds one copy into its keeper with a journal of its own; the problem, or "".
std::string foldOne(const DedupContext& ctx, const std::string& keeper, const std::string& copy, std::int64_t size,
                    std::optional<DedupKit::Run>* run = nullptr) {
    // One group of the given size with two single-path entries, the keeper first and the copy
    // second.
    auto summary = Reclaimer::standard(ctx).reclaim({{size, {{keeper}, {copy}}}});
    if (summary.refused) return "fold refused: " + *summary.refused;
    if (summary.folded().size() != 1)
        return "not folded: " + (summary.results.empty() ? std::string("no result")
                                                         : summary.results[0].reason.value_or("?"));
    if (run) {
        // Tests fold several times with the same context, so the run is picked by the journal this
        // very fold reported and not by its position in the list.
        for (const auto& r : Run::all(ctx))
            if (r.journal == *summary.journal) *run = r;
        if (!*run) return "fold not recorded";
    }
    return {};
}

std::string record(int i) {
    // Padding to 100 characters plus the newline makes each record 101 bytes. The number at the
    // front lets a missing, repeated or reordered record show up in a comparison.
    std::string r = "record " + std::to_string(i) + " ";
    r.resize(100, '.');
    return r + "\n";
}

std::string saved(int i) { return "saved by the editor, version " + std::to_string(i) + "\n"; }

// A zero timeout makes this a check without waiting, so the writer keeps going between looks at
// the pipe.
bool stopRequested(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// A writer process racing the undo: it appends records (kind 0) or saves the file
// the way editors do, a new file renamed over it (kind 1), until told to stop, and
// then reports how many appends were acknowledged or which version was saved last.
struct Writer {
    pid_t pid = -1;
    int stop[2]{-1, -1};
    int result[2]{-1, -1};

    // Forks the writer and returns only after it reports ready, so an undo started next meets a
    // process that is already at work.
    Writer(int kind, const std::string& path) {
        if (::pipe(stop) != 0 || ::pipe(result) != 0) return;
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            int done = 0;
            // Opened once, before the ready signal, and kept for the whole run. The appends follow
            // this inode and not the path, so an undo that put a new file in its place would leave
            // them in the old one and the test would see them missing.
            int fd = kind == 0 ? ::open(path.c_str(), O_WRONLY | O_APPEND) : -1;
            (void)!::write(ready[1], "r", 1);
            const std::string temp = path + ".saving";
            while (!stopRequested(stop[0])) {
                if (kind == 0) {
                    const std::string r = record(done);
                    // A failed or short append ends the loop uncounted, so done covers complete
                    // records only.
                    if (::write(fd, r.data(), r.size()) != static_cast<ssize_t>(r.size())) break;
                    ++done;
                } else {
                    // The version is done + 1 and done grows only after the rename succeeds, so
                    // the reported number names the version last put in place, and 0 means that no
                    // save happened.
                    writeFile(temp, saved(done + 1));
                    if (::rename(temp.c_str(), path.c_str()) != 0) break;
                    ++done;
                }
                ::usleep(100);
            }
            (void)!::write(result[1], &done, sizeof done);
            ::_exit(0);
        }
        // Blocks until the child's ready byte arrives.
        char ch;
        (void)!::read(ready[0], &ch, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }

    // Asks the writer to stop, collects its count, then reaps it. Call it once per writer, as it
    // closes the pipes. The count is final when it returns, so the file can be compared afterwards
    // without further changes.
    int finish() {
        int done = -1;
        (void)!::write(stop[1], "s", 1);
        (void)!::read(result[0], &done, sizeof done);
        ::waitpid(pid, nullptr, 0);
        for (int fd : {stop[0], stop[1], result[0], result[1]}) ::close(fd);
        return done;
    }
};

// Runs each test once per volume kind. The folder is new for every test although the volume is
// shared, and the support folder lies inside it, hence on the same volume as the files being
// folded.
class UserVolume : public ::testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override {
        // Checked before the volume is requested, so a run without root does not try to build one.
        // A skip in SetUp also keeps the test body from running.
        if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
        auto& vol = LoopVolume::get(GetParam());
        DEDUP_REQUIRE_VOLUME(vol);
        dir = userDir(vol, "user", kUser);
        ASSERT_FALSE(dir.empty());
        ctx = eagerContext(dir + "/support");
    }
    std::string dir;
    DedupContext ctx;
};

// Text that btrfs stores compressed: at least `size` bytes of numbered log lines.
std::string logLines(std::size_t size) {
    std::string text;
    // The multiplication scatters the numbers: 0, 7919, 15838, and at i = 13 it wraps to 2944. At
    // about 20 bytes a line, 4 MiB needs some 210,000 lines; the product fits an int up to i =
    // 271181, which limits how large a size may be asked for.
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7919 % 100003) + " of a log\n";
    return text;
}

}  // namespace

// Each round folds a new copy into the same keeper, starts a writer on the copy and undoes the
// fold meanwhile. The file must then hold exactly what the writer's own count predicts. Assertions
// stay in the parent; the child can only return text, so it gathers its problems in a string.
TEST_P(UserVolume, UndoRacingAnAppenderAndAnEditorsSaveLosesNoWrite) {
    constexpr int kRounds = 16;
    const auto report = runAsUser(kUser, [&] {
        const std::int64_t size = 8 << 20;
        const std::string data = randomBytes(static_cast<std::size_t>(size), 91);
        const std::string k = dir + "/k";
        writeFile(k, data);
        std::string problems;
        int restored[2] = {0, 0};
        for (int round = 0; round < kRounds; ++round) {
            // Even rounds append and odd rounds save, which gives 8 of each in 16 rounds.
            const int kind = round % 2;
            const std::string c = dir + "/c" + std::to_string(round);
            writeFile(c, data);
            std::optional<DedupKit::Run> run;
            // A failed fold leaves nothing to undo, so the round is skipped. Its message goes to
            // the front of the report, where the prefix check at the end fails on it.
            if (auto problem = foldOne(ctx, k, c, size, &run); !problem.empty()) {
                problems += "round " + std::to_string(round) + ": " + problem + "\n";
                continue;
            }
            Writer writer(kind, c);
            const auto undo = run->undo(ctx);
            const int done = writer.finish();
            restored[kind] += static_cast<int>(undo.restored);
            std::string expected;
            if (kind == 0) {
                expected = data;
                // Records are numbered from 0, so a count of 3 means the original data followed by
                // records 0, 1 and 2.
                for (int i = 0; i < done; ++i) expected += record(i);
            } else {
                // A save replaces the whole contents, so only the last version counts; without a
                // completed save the original data must be back.
                expected = done > 0 ? saved(done) : data;
            }
            if (Platform::readFile(c) != expected)
                problems += "round " + std::to_string(round) + ": " + (kind ? "a save" : "an append") +
                            " was lost (" + std::to_string(done) + " acknowledged)\n";
        }
        return problems + "restored " + std::to_string(restored[0]) + " while appending, " +
               std::to_string(restored[1]) + " while saving";
    });
    ASSERT_TRUE(report) << "the unprivileged child failed";
    // No acknowledged write is missing afterwards. An appender never touches the ranges
    // the undo shares back, so every undo beside one completes; an editor's save may
    // replace the file while the undo runs, and then that undo rightly leaves it alone.
    EXPECT_EQ(report->rfind("restored 8 while appending, ", 0), 0u) << *report;
}

// Guards against an undo that writes out the holes: the contents would still match, but the copy
// would take up its full 64 MiB.
TEST_P(UserVolume, UndoOfASparseCopyAllocatesWhatItHeldBeforeTheFold) {
    std::int64_t heldBefore = -1;
    const std::string c = dir + "/sparse-copy";
    const auto report = runAsUser(kUser, [&] {
        // 64 MiB long, 2 MiB of data in four pieces, the rest holes.
        const std::int64_t size = 64 << 20;
        const std::string piece = randomBytes(512 << 10, 5);
        for (const std::string& path : {dir + "/sparse-keeper", c}) {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The last piece starts at 63.5 MiB and ends exactly at 64 MiB, which gives the file
            // its length without a truncate.
            for (std::int64_t at : {std::int64_t{0}, std::int64_t{16} << 20, std::int64_t{40} << 20,
                                    size - static_cast<std::int64_t>(piece.size())})
                (void)!::pwrite(fd, piece.data(), piece.size(), at);
            ::close(fd);
        }
        const auto sha = Scanner::fullHash(c);
        const std::int64_t held = allocatedBytes(c);
        // Taken after pending writes are flushed and before the fold, so it can be compared with
        // the same measure after the undo.
        const std::int64_t free0 = settledFree(dir);
        std::string problems;
        auto summary = Reclaimer::standard(ctx).reclaim({{size, {{dir + "/sparse-keeper"}, {c}}}});
        if (summary.folded().size() != 1) return std::string("not folded");
        // The gain reported must be the 2 MiB the copy occupied and not its length of 64 MiB.
        if (summary.foldedBytes() != held)
            problems += "freed " + std::to_string(summary.foldedBytes()) + " for " + std::to_string(held) + " held\n";
        // The support folder is new for this test, so the one fold above is the first run listed.
        const auto undo = Run::all(ctx).at(0).undo(ctx);
        if (undo.restored != 1) problems += "not restored\n";
        if (allocatedBytes(c) != held)
            problems += "holds " + std::to_string(allocatedBytes(c)) + " after the undo, " + std::to_string(held) +
                        " before the fold\n";
        // Metadata of the file system itself may move a little; filled holes would be 62 MiB.
        if (settledFree(dir) < free0 - (4 << 20))
            problems += "free space fell by " + std::to_string(free0 - settledFree(dir)) + "\n";
        if (Scanner::fullHash(c) != sha) problems += "contents changed\n";
        return problems + "held " + std::to_string(held);
    });
    ASSERT_TRUE(report) << "the unprivileged child failed";
    heldBefore = allocatedBytes(c);
    // The parent measures the copy again after the child has gone. The exact match also shows that
    // no problem text came before the figure, and the next check fixes it at four pieces of 512
    // KiB.
    EXPECT_EQ(*report, "held " + std::to_string(heldBefore));
    EXPECT_EQ(heldBefore, 2 << 20);
}

TEST_P(UserVolume, CopiesWhoseUndoCouldNotRunAreRefusedAndAForeignGroupIsRestoredInPlace) {
    // Not a multiple of 4096: 73 blocks make 299008 bytes and 992 remain, so the fold and the undo
    // also have to deal with a partly filled last block.
    const std::int64_t size = 300000;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 17);
    const std::string k = dir + "/k", ro = dir + "/ro", g = dir + "/foreign-group";
    writeFile(k, data);
    fs::create_directory(ro);
    writeFile(ro + "/c", data);
    writeFile(g, data);
    ::chmod(g.c_str(), 0640);
    for (const auto& p : {k, ro, ro + "/c"}) ASSERT_EQ(::chown(p.c_str(), kUser.uid, kUser.gid), 0);
    // An owner without privileges can give a file only to groups he belongs to. The undo therefore
    // could not recreate this group on a new file and has to keep the existing one.
    ASSERT_EQ(::chown(g.c_str(), kUser.uid, 0), 0);  // a group the user is not in
    ::chmod(ro.c_str(), 0555);
    TempDir elsewhere;  // a support folder on another volume cannot hold the undo's copy
    ASSERT_EQ(::chown(elsewhere.path().c_str(), kUser.uid, kUser.gid), 0);
    // Recorded before the fold and compared after the undo, to show that the metadata came back
    // unchanged.
    const auto groupMeta = FileSystem::metadata(g);
    ASSERT_TRUE(groupMeta);

    const auto report = runAsUser(kUser, [&] {
        std::string out;
        const auto away = eagerContext(elsewhere.path() + "/support");
        auto refused = Reclaimer::standard(away).reclaim({{size, {{k}, {ro + "/c"}}}});
        out += "read-only folder, support elsewhere: " +
               (refused.results.empty() ? std::string("-") : refused.results[0].reason.value_or("folded")) + "\n";
        // With the support folder on the same volume the undo has its room there.
        std::optional<DedupKit::Run> run;
        // The same copy as in the refused attempt, so this also needs that refusal to have left
        // the file fit for folding.
        std::string problem = foldOne(ctx, k, ro + "/c", size, &run);
        out += "read-only folder, support beside: " + (problem.empty() ? "folded" : problem);
        if (run) out += ", undo restored " + std::to_string(run->undo(ctx).restored);
        out += "\n";
        // Cleared so that the next fold cannot pass off the earlier run as its own: foldOne only
        // checks that some run is present, and the undo below would act on the old one.
        run.reset();
        problem = foldOne(ctx, k, g, size, &run);
        out += "foreign group: " + (problem.empty() ? "folded" : problem);
        if (run) out += ", undo restored " + std::to_string(run->undo(ctx).restored);
        return out;
    });
    ::chmod(ro.c_str(), 0755);
    ASSERT_TRUE(report) << "the unprivileged child failed";
    EXPECT_EQ(*report,
              "read-only folder, support elsewhere: folder not writable\n"
              "read-only folder, support beside: folded, undo restored 1\n"
              "foreign group: folded, undo restored 1");
    EXPECT_EQ(FileSystem::metadata(g), groupMeta);
    EXPECT_EQ(Platform::readFile(g), data);
    EXPECT_EQ(Platform::readFile(ro + "/c"), data);
    // Different keys show that the undone copies no longer share storage with the keeper; equal
    // contents alone would also be true of files still folded.
    EXPECT_NE(FileSystem::storageKey(g, size), FileSystem::storageKey(k, size));
    EXPECT_NE(FileSystem::storageKey(ro + "/c", size), FileSystem::storageKey(k, size));
}

// Follows one path with raw bytes through the scan, the saved report, the fold, the journal and
// the undo. Each stage returns its own message, so a failure names the step that altered the path.
TEST_P(UserVolume, AFolderWhoseNameIsNotUtf8IsScannedFoldedAndUndone) {
    // The byte e9 opens a three-byte sequence in UTF-8 but is followed by a hyphen, and ff and fe
    // occur nowhere in valid UTF-8. The hyphen also ends the hex escape.
    const std::string odd = dir + std::string("/caf\xe9-\xff\xfe");  // Latin-1 and stray bytes
    const std::string c = odd + "/copy";
    const auto report = runAsUser(kUser, [&] {
        const std::string data = randomBytes(200000, 23);
        fs::create_directory(odd);
        writeFile(dir + "/k", data);
        writeFile(c, data);
        ScanOptions options({dir});
        options.policy = ctx.policy;
        options.excludes = {dir + "/support"};
        auto scan = Scanner(options).run();
        if (!scan || scan->groups.size() != 1) return std::string("group not found");
        auto found = scan->groups[0].files();
        // Sorted so that the comparison does not depend on the scan's order; the odd folder comes
        // first because c sorts before k.
        std::sort(found.begin(), found.end());
        if (found != std::vector<std::string>{c, dir + "/k"}) return std::string("paths changed");
        // Written after the scan has finished, so the report is not among the files scanned.
        const std::string saved = dir + "/report.json";
        scan->save(saved);
        if (ScanReport::load(saved) != scan) return std::string("report did not survive saving");
        auto summary = Reclaimer::standard(ctx).reclaim(scan->actionable());
        if (summary.folded().size() != 1) return std::string("not folded");
        const auto runs = Run::all(ctx);
        if (runs.size() != 1) return std::string("not recorded");
        // Compared as a set below, because the test does not prescribe which of the two files
        // becomes the keeper.
        const auto line = Journal(runs[0].journal).entries().at(0);
        if (std::set<std::string>{line.path, line.keeper} != std::set<std::string>{c, dir + "/k"})
            return std::string("journal changed the path");
        return "restored " + std::to_string(runs[0].undo(ctx).restored);
    });
    ASSERT_TRUE(report) << "the unprivileged child failed";
    EXPECT_EQ(*report, "restored 1");
    // The peers see the same group.
    EXPECT_NE(toolOutput({"/usr/bin/jdupes", "-r", "-q", dir}).find(c), std::string::npos);
}

// The label function knows two names, so a further kind would also be called xfs, and gtest
// requires the names in a suite to be unique. The compressed kind has tests of its own below.
INSTANTIATE_TEST_SUITE_P(Volumes, UserVolume, ::testing::Values(VolumeKind::Btrfs, VolumeKind::Xfs),
                         [](const auto& info) { return info.param == VolumeKind::Btrfs ? "btrfs" : "xfs"; });

TEST(CompressedVolume, AFoldOfEncodedExtentsIsRecordedAndUndone) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::BtrfsZstd);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = userDir(vol, "zstd", kUser);
    ASSERT_FALSE(dir.empty());
    const auto report = runAsUser(kUser, [&] {
        const std::string text = logLines(4u << 20);
        const std::string k = dir + "/k.log", c = dir + "/c.log";
        writeFile(k, text);
        writeFile(c, text);
        const auto size = static_cast<std::int64_t>(text.size());
        std::string out;
        // Private compressed extents name nothing a clone could share.
        out += FileSystem::storageKey(k, size) ? "keeper has a key; " : "keeper compressed; ";
        const auto ctx = eagerContext(dir + "/support");
        std::optional<DedupKit::Run> run;
        const std::string problem = foldOne(ctx, k, c, size, &run);
        if (!problem.empty()) return out + problem;
        const auto key = FileSystem::storageKey(c, size);
        // The key must be present as well as equal, since two missing keys compare equal and would
        // pass for shared storage.
        out += key && key == FileSystem::storageKey(k, size) ? "shared; " : "not shared; ";
        const auto undo = run->undo(ctx);
        out += "restored " + std::to_string(undo.restored) + "; ";
        out += Platform::readFile(c) == text ? "same bytes" : "bytes changed";
        return out;
    });
    ASSERT_TRUE(report) << "the unprivileged child failed";
    EXPECT_EQ(*report, "keeper compressed; shared; restored 1; same bytes");
}

// Only the copy stored compressed needs its stored size guessed, without the privilege to
// read it: a plain copy of the same group is counted exactly and said so.
TEST(CompressedVolume, OnlyTheCompressedCopysFigureIsAnEstimate) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::BtrfsZstd);
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = userDir(vol, "zstd-mixed", kUser);
    ASSERT_FALSE(dir.empty());
    const auto report = runAsUser(kUser, [&] {
        const std::string text = logLines(1u << 20);
        writeFile(dir + "/1-keeper.log", text);
        writeFile(dir + "/2-compressed.log", text);
        // Marked before its data is written, the file is stored as it is.
        const std::string plain = dir + "/3-plain.log";
        // Creates the file empty so that it can be marked. The second write truncates and refills
        // the same inode, so the mark still applies when the data arrives; a newly created file
        // would not carry it.
        writeFile(plain, "");
        if (runTool({"/usr/bin/chattr", "+m", plain}) != 0) return std::string("no-compression mark refused");
        writeFile(plain, text);
        ScanOptions options({dir});
        options.policy = eagerContext(dir + "/support").policy;
        const auto found = Scanner(options).run();
        if (!found) return std::string("no scan");
        std::string out;
        // The loop may use copies directly because it is a data member, which keeps the temporary
        // Breakdown alive. Before C++23, a getter returning a reference would leave it dangling.
        for (const auto& copy : Breakdown(*found, dir).copies)
            out += std::filesystem::path(copy.path).filename().string() + (copy.estimated ? " estimated; " : " exact; ");
        return out;
    });
    ASSERT_TRUE(report) << "the unprivileged child failed";
    // The keeper is absent because only copies are listed, and the order is part of what is
    // checked.
    EXPECT_EQ(*report, "2-compressed.log estimated; 3-plain.log exact; ");
}
