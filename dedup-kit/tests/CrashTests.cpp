// Writes and holds fixture files open in temporary volumes while the engine runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Run.hpp"
#include "DedupKit/Scanner.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;

namespace {

using State = std::map<std::string, std::pair<std::string, FileSystem::Metadata>>;

// A path whose hash or metadata cannot be read is left out of the map, so callers must compare
// sizes or use changed(), which reports the gap as "unreadable".
State capture(const std::vector<std::string>& paths) {
    State out;
    for (const auto& p : paths) {
        auto sha = Scanner::fullHash(p);
        auto meta = FileSystem::metadata(p);
        if (sha && meta) out.emplace(p, std::make_pair(*sha, *meta));
    }
    return out;
}

// Every complete line of every journal must decode; only an unterminated last
// line may be torn.
void expectJournalsDecode(const DedupContext& ctx) {
    // A run killed before it made the folder has no journal to check.
    if (!fs::exists(ctx.journalFolder())) return;
    for (const auto& e : fs::directory_iterator(ctx.journalFolder())) {
        auto text = Platform::readFile(e.path());
        ASSERT_TRUE(text);
        std::size_t start = 0;
        // The loop ends at the last newline, so a torn tail is never decoded: for "A\n\nB" it
        // checks A, skips the empty line and ignores B.
        for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
            if (end == start) continue;
            const std::string line = text->substr(start, end - start);
            EXPECT_TRUE(FoldResult::fromJsonLine(line) || RunTally::fromJsonLine(line)) << e.path();
        }
    }
}

// Gives at most one entry per path, with contents reported ahead of metadata, and an empty result
// when all is as before. Paths found only in the later state are not looked at.
std::vector<std::string> changed(const State& before, const State& after) {
    std::vector<std::string> out;
    for (const auto& [path, value] : before) {
        auto it = after.find(path);
        if (it == after.end())
            out.push_back(path + " unreadable");
        else if (it->second.first != value.first)
            out.push_back(path + " contents");
        else if (!(it->second.second == value.second))
            out.push_back(path + " " + FileSystem::differences(value.second, it->second.second));
    }
    return out;
}

// Runs the work in a forked child and ends it with SIGKILL, which cannot be caught, so no
// destructor or cleanup runs there. The delay counts from the fork. If the work finishes first,
// the signal reaches a child that has exited but is not yet reaped, which is harmless, and waitpid
// then collects it. The child leaves through _exit so that it never continues into the test
// runner.
template <typename F>
void runAndKill(F&& work, std::chrono::microseconds after) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(after.count()));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

class CrashVolume : public ::testing::TestWithParam<VolumeKind> {};

}  // namespace

// Kills folds and undos at varied moments over the same files, comparing them with the first
// snapshot after each kill, then lets one run finish and undoes everything. Rounds build on each
// other: each starts from whatever the previous kill left on disk.
TEST_P(CrashVolume, KilledRunsAndUndosLoseNothingAndAreCleanedUpAfter) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("crash");
    DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
    ctx.policy.quietSeconds = -1;
    std::vector<DuplicateGroup> groups;
    std::vector<std::string> all;
    for (unsigned g = 0; g < 40; ++g) {
        // Sizes run from 65,536 to 416,536 bytes; past the first group none is a multiple of 4096,
        // so files also end partway through a 4 KiB block. The seed differs per group, which keeps
        // groups from matching each other.
        const std::int64_t size = 65536 + g * 9000;
        const std::string data = randomBytes(static_cast<std::size_t>(size), 500 + g);
        DuplicateGroup group{size, {}};
        for (unsigned c = 0; c < 6; ++c) {
            const std::string p = dir + "/g" + std::to_string(g) + "-" + std::to_string(c);
            writeFile(p, data);
            // Copies 1, 3 and 5 get an attribute that the first copy lacks, so files with equal
            // contents are not alike in everything.
            if (c % 2) ::lsetxattr(p.c_str(), "user.n", &c, 1, 0);
            group.clusters.push_back({p});
            all.push_back(p);
        }
        groups.push_back(group);
    }
    const State before = capture(all);
    // capture() skips what it cannot read, so without this check a missing file would silently
    // drop out of every later comparison.
    ASSERT_EQ(before.size(), all.size());

    // The fixed seed repeats the same delays on each execution, though where in the work a kill
    // lands still depends on the machine.
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        const auto delay = std::chrono::microseconds(rng() % 400000);
        // Rounds 2 and 5 kill an undo, the other six kill a fold. If no run is listed yet, the
        // undo child has nothing to do and simply exits.
        if (round % 3 == 2) {
            runAndKill(
                [&] {
                    auto runs = Run::all(ctx);
                    if (!runs.empty()) runs.front().undo(ctx);
                },
                delay);
        } else {
            runAndKill([&] { Reclaimer::standard(ctx).reclaim(groups); }, delay);
        }
        // Neither sharing storage nor giving it back may alter contents or metadata, so the same
        // snapshot serves after both kinds of kill.
        EXPECT_EQ(changed(before, capture(all)), std::vector<std::string>{}) << "round " << round;
        expectJournalsDecode(ctx);
    }

    // The next run clears what the killed ones left, then everything can be undone. What
    // a killed run shared stays in its own record; this one only tells it is shared.
    auto summary = Reclaimer::standard(ctx).reclaim(groups);
    std::size_t alreadyShared = 0;
    for (const auto& r : summary.results) alreadyShared += r.reason.value_or("") == "already shared";
    // 40 groups with five copies beside the keeper make 200; each is either folded by this run or
    // was already shared by a killed one.
    EXPECT_EQ(summary.folded().size() + alreadyShared, 200u);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_FALSE(FileSystem::isFoldTemporary(e.path().filename().string())) << e.path();
    for (const auto& e : fs::directory_iterator(ctx.journalFolder()))
        EXPECT_EQ(e.path().extension(), ".jsonl") << e.path();
    for (const auto& run : Run::all(ctx)) EXPECT_EQ(run.undo(ctx).failed, 0);
    EXPECT_TRUE(Run::all(ctx).empty());
    EXPECT_EQ(changed(before, capture(all)), std::vector<std::string>{});
}

// Stops a fold partway, then compares two independent accounts of it: the paths in the recovered
// journal and the copies whose extents on disk really match the keeper's.
TEST_P(CrashVolume, AFoldKilledMidRunLeavesARecordOfExactlyTheSharedFiles) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("killed-fold");
    DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
    ctx.policy.quietSeconds = -1;
    std::vector<DuplicateGroup> groups;
    for (unsigned g = 0; g < 150; ++g) {
        const std::string data = randomBytes(200000, 900 + g);
        DuplicateGroup group{200000, {}, {}};
        for (unsigned c = 0; c < 3; ++c) {
            const std::string p = dir + "/g" + std::to_string(g) + "-" + std::to_string(c);
            writeFile(p, data);
            group.clusters.push_back({p});
        }
        groups.push_back(group);
    }
    // The run is killed once a third of its folds are made, while the next batch's
    // lines are already written ahead of their folds.
    int pipeFds[2];
    // The pipe is made before the fork so both processes hold it; one byte tells the parent that
    // the child has got far enough.
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        bool told = false;
        Reclaimer::standard(ctx, nullptr, [&](std::int64_t done, std::int64_t, const std::string&) {
            // The flag lets a single byte be sent. The pause then keeps this callback from
            // returning, so reclaim() cannot finish before the kill.
            if (!told && done >= 100) {
                told = true;
                (void)!::write(pipeFds[1], "x", 1);
                ::pause();
            }
        }).reclaim(groups);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char byte;
    // The parent has closed its own write end, so if the child dies early this read returns 0 and
    // the test fails instead of hanging.
    ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Run::all(ctx).empty()) << "an unfinished record is not listed";

    // Recovery has to come after the check above and before the listing below, since it is what
    // turns the interrupted record into a listed run.
    Run::recoverInterrupted(ctx);
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    std::set<std::string> listed, shared;
    // Lines are written ahead of their folds, so the raw entries may name copies that were never
    // shared; the comparison uses what effective() keeps.
    for (const auto& e : Journal::effective(Journal(runs[0].journal).entries())) listed.insert(e.path);
    for (const auto& g : groups) {
        const auto keeper = FileSystem::extents(g.keeper(), g.size);
        ASSERT_TRUE(keeper);
        // Cluster 0 holds the keeper, so the copies start at 1.
        for (std::size_t c = 1; c < g.clusters.size(); ++c) {
            const auto mine = FileSystem::extents(g.clusters[c].front(), g.size);
            ASSERT_TRUE(mine);
            if (FileSystem::sharesStorage(*mine, *keeper)) shared.insert(g.clusters[c].front());
        }
    }
    // Progress names each copy as its fold starts, and up to seven other fold threads can
    // be midway through theirs when the run is killed.
    EXPECT_GE(shared.size(), 100u - 7u);
    // 150 groups with two copies each make 300 folds; reaching that number would mean the kill
    // came too late to test anything.
    EXPECT_LT(shared.size(), 300u);
    // Equality matters both ways: a shared copy absent from the record could not be undone, and a
    // listed one that is not shared would be a false claim.
    EXPECT_EQ(listed, shared);
    EXPECT_EQ(runs[0].files, static_cast<std::int64_t>(shared.size()));

    const auto undone = runs[0].undo(ctx);
    EXPECT_EQ(undone.restored, static_cast<std::int64_t>(shared.size()));
    EXPECT_EQ(undone.failed, 0);
    EXPECT_FALSE(undone.recordNotUpdated);
    for (const auto& g : groups)
        for (std::size_t c = 1; c < g.clusters.size(); ++c) {
            // Extents are read again after the undo, and for every copy, so those the killed run
            // never reached are checked as well.
            const auto mine = FileSystem::extents(g.clusters[c].front(), g.size);
            const auto keeper = FileSystem::extents(g.keeper(), g.size);
            ASSERT_TRUE(mine && keeper);
            EXPECT_FALSE(FileSystem::sharesStorage(*mine, *keeper)) << g.clusters[c].front();
        }
}

// Races an appending process against a fold of the same file, starting the writer 0, 3, 6, 9, 12
// and 15 ms after the signal so that the appends meet different stages.
TEST_P(CrashVolume, AWriterAppendingDuringAFoldLosesNothing) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("append");
    DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
    ctx.policy.quietSeconds = -1;
    ctx.policy.checksOpenFiles = false;  // the writer is meant to race the fold
    const std::int64_t size = 24 << 20;
    const std::string data = randomBytes(static_cast<std::size_t>(size), 77);
    const std::string k = dir + "/k";
    writeFile(k, data);
    const Reclaimer reclaimer(ctx, std::nullopt);
    for (int round = 0; round < 6; ++round) {
        const std::string c = dir + "/c" + std::to_string(round);
        writeFile(c, data);
        // The writer is forked first and waits on this pipe, so the time the fork takes does not
        // eat into the delay.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t writer = ::fork();
        if (writer == 0) {
            char ch;
            (void)!::read(go[0], &ch, 1);
            ::usleep(static_cast<useconds_t>(round * 3000));
            // The file is opened by path after the delay, and O_APPEND puts each write at the end
            // the file has at that moment. 64 writes of 8 bytes add 512 bytes.
            int fd = ::open(c.c_str(), O_WRONLY | O_APPEND);
            for (int i = 0; i < 64; ++i) (void)!::write(fd, "appended", 8);
            ::close(fd);
            ::_exit(0);
        }
        (void)!::write(go[1], "g", 1);
        // The outcome is not examined: the fold may go through or give up, as long as the bytes
        // checked below are right.
        reclaimer.fold(c, k, size, std::nullopt, false);
        ::waitpid(writer, nullptr, 0);
        ::close(go[0]);
        ::close(go[1]);
        std::string expected = data;
        for (int i = 0; i < 64; ++i) expected += "appended";
        // The writer has been waited for, so all its bytes must be here; appends lost to a
        // replaced file or overwritten by the fold would show as a mismatch.
        EXPECT_EQ(Platform::readFile(c), expected) << "round " << round;
        // Appending to a copy must not reach the keeper, even if the two share storage by then.
        EXPECT_EQ(Platform::readFile(k)->size(), data.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, CrashVolume, ::testing::Values(VolumeKind::Btrfs, VolumeKind::Xfs),
                         [](const auto& info) { return info.param == VolumeKind::Btrfs ? "btrfs" : "xfs"; });
