// What a share is credited with, as an ordinary user owning the files: each copy's own
// release read from its extents, never the volume's change, which another program's
// writes and deletes move as well; and figures the kernel will not give this user are
// estimates that never promise more than df then shows freed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "DedupKit/Run.hpp"
#include "DedupKit/Scanner.hpp"
#include "TestVolumes.hpp"

using namespace DedupKit;
using namespace DedupKitTest;
namespace fs = std::filesystem;

namespace {

const TestUser kUser;
constexpr std::int64_t kSlack = 128 << 10;

void writeDurably(const std::string& path, const std::string& bytes) {
    writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

std::string text(std::size_t size, unsigned seed) {
    std::string out;
    for (unsigned i = 0; out.size() < size; ++i)
        out += "line " + std::to_string((i * 7919 + seed * 104729) % 1000003) + " of record " +
               std::to_string(seed) + "\n";
    out.resize(size);
    return out;
}

DedupContext userContext(const std::string& support) {
    DedupPolicy p = DedupPolicy::unsandboxed;
    p.quietSeconds = -1;
    p.undoReserveBytes = 1 << 20;
    return DedupContext{support, p};
}

// A support folder off the volume, so the journal's own blocks do not move its df;
// the user's own unless root runs the share.
std::string supportFor(const TempDir& temp, bool forUser = true) {
    const std::string support = temp.path() + "/support";
    fs::create_directories(support);
    if (forUser && (::chown(temp.path().c_str(), kUser.uid, kUser.gid) != 0 ||
                    ::chown(support.c_str(), kUser.uid, kUser.gid) != 0))
        return {};
    return support;
}

bool near(std::int64_t a, std::int64_t b) {
    return std::llabs(a - b) <= std::max<std::int64_t>(kSlack * 2, b / 50);
}

class ShareCredit : public ::testing::TestWithParam<VolumeKind> {
  protected:
    void SetUp() override {
        if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
        auto& vol = LoopVolume::get(GetParam());
        DEDUP_REQUIRE_VOLUME(vol);
    }
};

}  // namespace

TEST_P(ShareCredit, EachCopyIsCreditedWithWhatItReleasedWhileAnotherProgramChangesTheVolume) {
    auto& vol = LoopVolume::get(GetParam());
    constexpr std::int64_t kSize = 4 << 20, kCopies = 6, kOther = 48 << 20;
    struct Case {
        const char* name;
        bool deletes;  // else writes
    };
    for (const Case& c : {Case{"an unrelated file deleted during the share", true},
                          Case{"an unrelated file written during the share", false}}) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "credit", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            std::ostringstream out;
            const DedupContext ctx = userContext(support);
            const std::string data = randomBytes(kSize, 71);
            DuplicateGroup group{kSize, {{dir + "/keeper"}}};
            writeDurably(dir + "/keeper", data);
            for (int i = 0; i < kCopies; ++i) {
                writeDurably(dir + "/copy" + std::to_string(i), data);
                group.clusters.push_back({dir + "/copy" + std::to_string(i)});
            }
            const std::string other = dir + "/other-program";
            if (c.deletes) writeDurably(other, randomBytes(kOther, 72));
            const std::int64_t free0 = settledFree(dir);
            bool changed = false;
            // Once the first copy is on its way, another program changes the volume.
            const auto summary =
                Reclaimer::standard(ctx, nullptr, [&](std::int64_t, std::int64_t, const std::string& path) {
                    if (changed || path.empty()) return;
                    changed = true;
                    if (c.deletes)
                        ::unlink(other.c_str());
                    else
                        writeDurably(other, randomBytes(kOther, 73));
                }).reclaim({group});
            const std::int64_t volumeChange = settledFree(dir) - free0;
            out << "folded " << summary.foldedCount() << "\n";
            out << "credit " << summary.creditedBytes() << " shown " << summary.freedShown() << "\n";
            out << "estimated " << summary.creditEstimated() << "\n";
            out << "differs " << summary.measuredDiffers() << "\n";
            // With the other program's change taken out, df agrees with the credit.
            const std::int64_t otherChange = c.deletes ? kOther : -kOther;
            out << "df less the other program " << (volumeChange - otherChange) << "\n";
            out << "measured is the volume " << (std::llabs(summary.measuredBytes() - volumeChange) <= kSlack)
                << "\n";
            const auto runs = Run::all(ctx);
            if (runs.size() != 1) return out.str() + "runs " + std::to_string(runs.size()) + "\n";
            out << "run " << runs[0].bytes << " estimated " << runs[0].estimated << "\n";
            const auto undo = runs[0].undo(ctx);
            out << "undo restored " << undo.restored << " took " << undo.taken << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        const auto value = [&](const std::string& key) -> std::int64_t {
            const auto at = report->find(key + " ");
            return at == std::string::npos ? -1 : std::stoll(report->substr(at + key.size() + 1));
        };
        const std::int64_t expected = kSize * kCopies;
        EXPECT_EQ(value("folded"), kCopies) << *report;
        EXPECT_EQ(value("credit"), expected) << *report;
        EXPECT_EQ(value("shown"), expected) << *report;
        EXPECT_EQ(value("estimated"), 0) << *report;
        EXPECT_EQ(value("differs"), 1) << "the screen must say the volume changed meanwhile\n" << *report;
        EXPECT_TRUE(near(value("df less the other program"), expected)) << *report;
        EXPECT_EQ(value("measured is the volume"), 1) << *report;
        EXPECT_EQ(value("run"), expected) << *report;
        EXPECT_EQ(value("undo restored"), kCopies) << *report;
        EXPECT_EQ(value("took"), expected) << *report;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, ShareCredit, ::testing::Values(VolumeKind::Btrfs, VolumeKind::Xfs),
                         [](const auto& info) { return info.param == VolumeKind::Xfs ? "Xfs" : "Btrfs"; });

// Compressed extents: an ordinary user cannot read their stored size, so the promise and
// the credit are estimates, and neither is above what df then shows freed; root reads it.
TEST(CompressedCredit, AnOrdinaryUsersFiguresAreEstimatesNeverAboveWhatDfShowsFreed) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::BtrfsZstd);
    DEDUP_REQUIRE_VOLUME(vol);
    for (const bool asUser : {true, false}) {
        SCOPED_TRACE(asUser ? "as an ordinary user" : "as root");
        TempDir temp;
        const std::string support = supportFor(temp, asUser);
        const std::string dir = userDir(vol, "zstd", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto body = [&] {
            std::ostringstream out;
            for (int i = 0; i < 40; ++i) {
                const std::string data = text(200000 + i * 4099, 920 + i);
                writeDurably(dir + "/t" + std::to_string(i) + "-a.log", data);
                writeDurably(dir + "/t" + std::to_string(i) + "-b.log", data);
            }
            // Files of different kinds interleaved on disk: the gap to the next extent
            // says little of a compressed one's size.
            for (int i = 0; i < 8; ++i)
                writeDurably(dir + "/noise" + std::to_string(i), randomBytes(300000, 80 + i));
            const DedupContext ctx = userContext(support);
            ScanOptions options({dir});
            options.policy = ctx.policy;
            const std::int64_t free0 = settledFree(dir);
            const auto report = Scanner(options).run();
            if (!report) return std::string("no report");
            const bool estimated = std::any_of(report->groups.begin(), report->groups.end(),
                                               [](const DuplicateGroup& g) { return g.estimated; });
            const auto summary = Reclaimer::standard(ctx).reclaim(report->groups);
            const std::int64_t freed = settledFree(dir) - free0;
            out << "groups " << report->groups.size() << " folded " << summary.foldedCount() << "\n";
            out << "promise " << report->reclaimableBytes() << " estimated " << estimated << "\n";
            out << "credit " << summary.creditedBytes() << " estimated " << summary.creditEstimated() << "\n";
            out << "df " << freed << "\n";
            out << "differs " << summary.measuredDiffers() << "\n";
            // The undo's figure, read from the restored files' extents: compressed ones
            // lie on disk at their stored size, not their data's length.
            const auto runs = Run::all(ctx);
            if (runs.size() != 1) return out.str();
            const std::int64_t free1 = settledFree(dir);
            const auto undo = runs[0].undo(ctx);
            out << "undo restored " << undo.restored << " took " << undo.taken << " estimated "
                << undo.takenEstimated << " df " << (free1 - settledFree(dir)) << "\n";
            return out.str();
        };
        const auto report = asUser ? runAsUser(kUser, body) : std::optional(body());
        ASSERT_TRUE(report) << "the unprivileged child failed";
        std::int64_t groups = -1, folded = -1, promise = -1, promiseEstimated = -1, credit = -1,
                     creditEstimated = -1, df = 0, differs = -1;
        std::sscanf(
            report->c_str(),
            "groups %ld folded %ld\npromise %ld estimated %ld\ncredit %ld estimated %ld\ndf %ld\ndiffers %ld",
            &groups, &folded, &promise, &promiseEstimated, &credit, &creditEstimated, &df, &differs);
        EXPECT_EQ(groups, 40) << *report;
        EXPECT_EQ(folded, 40) << *report;
        ASSERT_GT(df, 0) << *report;
        EXPECT_EQ(promiseEstimated, asUser ? 1 : 0) << *report;
        EXPECT_EQ(creditEstimated, asUser ? 1 : 0) << *report;
        EXPECT_EQ(differs, 0)
            << "nothing else changed the volume: an estimate's margin is not taken for that\n"
            << *report;
        std::int64_t restored = -1, took = -1, tookEstimated = -1, undoDf = -1;
        if (const auto at = report->find("undo restored "); at != std::string::npos)
            std::sscanf(report->c_str() + at, "undo restored %ld took %ld estimated %ld df %ld", &restored,
                        &took, &tookEstimated, &undoDf);
        EXPECT_EQ(restored, 40) << *report;
        ASSERT_GT(undoDf, 0) << *report;
        EXPECT_EQ(tookEstimated, asUser ? 1 : 0) << *report;
        if (asUser)
            EXPECT_LE(took, undoDf + kSlack) << *report;
        else
            EXPECT_TRUE(near(took, undoDf)) << *report;
        if (asUser) {
            // Erring low, never high; and still near enough to be of use.
            EXPECT_LE(promise, df + kSlack) << *report;
            EXPECT_LE(credit, df + kSlack) << *report;
            EXPECT_GE(promise, df / 2) << *report;
        } else {
            EXPECT_TRUE(near(promise, df)) << *report;
            EXPECT_TRUE(near(credit, df)) << *report;
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Copies larger than btrfs's largest extent lie in several: read by an ordinary user, as
// they were written in one go, every extent is whole and the figures are exact, not
// labelled estimates; so another program's delete during the share shows as such. On a
// compressed volume the undo's figure is the stored size the copies had, near what the
// undo then takes, and no snapshot is blamed where none held anything.
TEST(LargeCopies, FiguresOfCopiesOverSeveralExtentsAreExactAndTheUndoFigureIsWhatItTakes) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    struct Case {
        VolumeKind kind;
        const char* name;
        std::int64_t size;
    };
    // Both over btrfs's largest plain extent (128 MiB); the compressed copy only just, as
    // estimating its stored size packs all of its data once.
    for (const Case& c : {Case{VolumeKind::Btrfs, "btrfs", 200 << 20},
                          Case{VolumeKind::BtrfsZstd, "btrfs, compress=zstd", 136 << 20}}) {
        SCOPED_TRACE(c.name);
        auto& vol = LoopVolume::get(c.kind);
        DEDUP_REQUIRE_VOLUME(vol);
        const bool compressed = c.kind == VolumeKind::BtrfsZstd;
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "large", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            std::ostringstream out;
            const std::string data = compressed ? text(c.size, 128) : randomBytes(c.size, 128);
            writeDurably(dir + "/keeper", data);
            writeDurably(dir + "/copy", data);
            // Another program's file, deleted while the share runs (not on the compressed
            // volume, whose figures below are about the undo).
            if (!compressed) writeDurably(dir + "/unrelated", randomBytes(24 << 20, 3));
            const DedupContext ctx = userContext(support);
            ScanOptions options({dir});
            options.policy = ctx.policy;
            const auto scanned = Scanner(options).run();
            if (!scanned || scanned->groups.size() != 1) return std::string("no group");
            const std::int64_t free0 = settledFree(dir);
            const auto summary = Reclaimer::standard(ctx, nullptr, [&](auto, auto, const std::string& path) {
                                     if (!path.empty()) fs::remove(dir + "/unrelated");
                                 }).reclaim(scanned->groups);
            out << "promised " << scanned->groups[0].estimated << " credit " << summary.creditedBytes()
                << " estimated " << summary.creditEstimated() << " differs " << summary.measuredDiffers()
                << " df " << (settledFree(dir) - free0) << "\n";
            const auto runs = Run::all(ctx);
            if (runs.size() != 1) return out.str();
            const std::int64_t free1 = settledFree(dir);
            const auto undo = runs[0].undo(ctx);
            out << "run " << runs[0].estimated << " undo figure " << runs[0].undoBytes << " estimated "
                << runs[0].undoEstimated << " held " << runs[0].heldSeen << " restored " << undo.restored
                << " took " << undo.taken << " df " << (free1 - settledFree(dir)) << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        std::int64_t promised = -1, credit = -1, estimated = -1, differs = -1, df = -1;
        std::sscanf(report->c_str(), "promised %ld credit %ld estimated %ld differs %ld df %ld", &promised,
                    &credit, &estimated, &differs, &df);
        std::int64_t runEstimated = -1, figure = -1, figureEstimated = -1, held = -1, restored = -1, took = -1,
                     undoDf = -1;
        if (const auto at = report->find("run "); at != std::string::npos)
            std::sscanf(report->c_str() + at, "run %ld undo figure %ld estimated %ld held %ld restored %ld took %ld df %ld",
                        &runEstimated, &figure, &figureEstimated, &held, &restored, &took, &undoDf);
        EXPECT_EQ(restored, 1) << *report;
        EXPECT_EQ(held, 0) << "no snapshot or other holder was there\n" << *report;
        if (!compressed) {
            EXPECT_EQ(promised, 0) << *report;
            EXPECT_EQ(estimated, 0) << *report;
            EXPECT_EQ(runEstimated, 0) << *report;
            EXPECT_EQ(credit, c.size) << *report;
            // df also saw the unrelated file go: the exact credit tells it apart.
            EXPECT_EQ(differs, 1) << *report;
            EXPECT_TRUE(near(df, c.size + (24 << 20))) << *report;
            EXPECT_EQ(figure, c.size) << *report;
            EXPECT_EQ(figureEstimated, 0) << *report;
        } else {
            ASSERT_GT(undoDf, 0) << *report;
            EXPECT_LE(std::llabs(figure - undoDf), undoDf / 20 + kSlack)
                << "the undo figure is within 5 % of what the undo took\n" << *report;
            EXPECT_LT(figure, c.size / 2) << "the stored size, not the data's length\n" << *report;
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// A copy that another program clones or cuts while it is being folded: the storage the
// clone took stays held, and what a cut let go is the cut's doing, so neither is the
// fold's credit; the credit stays at or below what df shows freed.
TEST(ChangedDuringFold, ACopyClonedOrCutMeanwhileIsCreditedNothingItCannotProve) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    constexpr std::int64_t kSize = 160 << 20;
    struct Case {
        const char* name;
        bool clones;             // else cuts the copy to nothing
        std::int64_t dfAtLeast;  // what the other program's change frees by itself
    };
    for (const Case& c : {Case{"another program clones the copy", true, 0},
                          Case{"another program truncates the copy", false, kSize}}) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "meanwhile", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            std::ostringstream out;
            const std::string data = randomBytes(kSize, 91);
            writeDurably(dir + "/keeper", data);
            writeDurably(dir + "/copy", data);
            const auto keeperAt = FileSystem::extents(dir + "/keeper", kSize);
            if (!keeperAt || keeperAt->empty()) return std::string("keeper unreadable");
            const std::int64_t free0 = settledFree(dir);
            std::atomic<bool> done{false}, acted{false};
            // Once the copy's first bytes lie at the keeper's, its fold is under way.
            std::thread other([&] {
                while (!done) {
                    const auto now = FileSystem::extents(dir + "/copy", kSize);
                    if (now && !now->empty() && now->front().physical == keeperAt->front().physical) {
                        if (c.clones) {
                            const int from = ::open((dir + "/copy").c_str(), O_RDONLY | O_CLOEXEC);
                            const int to =
                                ::open((dir + "/clone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                            acted = ::ioctl(to, FICLONE, from) == 0;
                            ::close(from);
                            ::close(to);
                        } else {
                            acted = ::truncate((dir + "/copy").c_str(), 0) == 0;
                        }
                        return;
                    }
                }
            });
            const auto summary = Reclaimer::standard(userContext(support))
                                     .reclaim({DuplicateGroup{kSize, {{dir + "/keeper"}, {dir + "/copy"}}}});
            done = true;
            other.join();
            out << "acted " << acted << "\n";
            out << "credit " << summary.creditedBytes() << "\n";
            out << "df " << (settledFree(dir) - free0) << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        const auto value = [&](const std::string& key) -> std::int64_t {
            const auto at = report->find(key + " ");
            return at == std::string::npos ? -1 : std::stoll(report->substr(at + key.size() + 1));
        };
        if (value("acted") != 1) GTEST_SKIP() << "the fold ended before the other program acted\n" << *report;
        EXPECT_GE(value("credit"), 0) << *report;
        EXPECT_GE(value("df"), c.dfAtLeast - kSlack) << *report;
        // Never more than the volume freed less what the other program's change freed.
        EXPECT_LE(value("credit"), value("df") - c.dfAtLeast + kSlack) << *report;
        EXPECT_LT(value("credit"), kSize / 2) << *report;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Small files btrfs keeps inline, within its own records: no extent of theirs could be
// released, so they are neither promised nor credited anything, and the reason says so.
TEST(InlineData, SmallFilesKeptInlineAreNeitherPromisedNorCredited) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    for (const std::size_t size : {std::size_t{100}, std::size_t{2000}}) {
        SCOPED_TRACE(size);
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "inline", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            std::ostringstream out;
            const std::string data = randomBytes(size, 93);
            for (const char* name : {"/a", "/b", "/c"}) writeDurably(dir + name, data);
            const DedupContext ctx = userContext(support);
            ScanOptions options({dir});
            options.policy = ctx.policy;
            options.minSize = 1;
            const auto scan = Scanner(options).run();
            out << "promise " << (scan ? scan->reclaimableBytes() : -1) << "\n";
            const auto summary = Reclaimer::standard(ctx).reclaim({DuplicateGroup{
                static_cast<std::int64_t>(size), {{dir + "/a"}, {dir + "/b"}, {dir + "/c"}}}});
            out << "credit " << summary.creditedBytes() << " estimated " << summary.creditEstimated() << "\n";
            for (const auto& r : summary.results) out << "reason " << r.reason.value_or("none") << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        EXPECT_NE(report->find("promise 0\n"), std::string::npos) << *report;
        EXPECT_NE(report->find("credit 0 estimated 0\n"), std::string::npos) << *report;
        EXPECT_EQ(report->find("partly shared"), std::string::npos) << *report;
        EXPECT_NE(report->find("reason stored inline\nreason stored inline\n"), std::string::npos) << *report;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// One share over two volumes: the cross-check reads each volume it touched, so with
// nothing else changing either, it agrees with the credit, for the share and its undo.
TEST(TwoVolumes, TheCrossCheckCoversEveryVolumeTheShareTouched) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& btrfs = LoopVolume::get(VolumeKind::Btrfs);
    auto& xfs = LoopVolume::get(VolumeKind::Xfs);
    DEDUP_REQUIRE_VOLUME(btrfs);
    DEDUP_REQUIRE_VOLUME(xfs);
    constexpr std::int64_t kSize = 8 << 20;
    TempDir temp;
    const std::string support = supportFor(temp);
    const std::string one = userDir(btrfs, "two-volumes", kUser), two = userDir(xfs, "two-volumes", kUser);
    ASSERT_FALSE(one.empty() || two.empty() || support.empty());
    const auto report = runAsUser(kUser, [&] {
        std::ostringstream out;
        std::vector<DuplicateGroup> groups;
        for (const auto& dir : {one, two}) {
            const std::string data = randomBytes(kSize, dir == one ? 95 : 96);
            writeDurably(dir + "/keeper", data);
            writeDurably(dir + "/copy", data);
            groups.push_back(DuplicateGroup{kSize, {{dir + "/keeper"}, {dir + "/copy"}}});
        }
        const DedupContext ctx = userContext(support);
        const auto summary = Reclaimer::standard(ctx).reclaim(groups);
        out << "folded " << summary.foldedCount() << " credit " << summary.creditedBytes() << " measured "
            << summary.measuredBytes() << " differs " << summary.measuredDiffers() << "\n";
        const auto runs = Run::all(ctx);
        if (runs.size() != 1) return out.str();
        const auto undo = runs[0].undo(ctx);
        out << "undo took " << undo.taken << " measured " << undo.measuredTaken() << "\n";
        return out.str();
    });
    ASSERT_TRUE(report) << "the unprivileged child failed";
    std::int64_t folded = -1, credit = -1, measured = -1, differs = -1, took = -1, undoMeasured = -1;
    std::sscanf(report->c_str(), "folded %ld credit %ld measured %ld differs %ld\nundo took %ld measured %ld",
                &folded, &credit, &measured, &differs, &took, &undoMeasured);
    EXPECT_EQ(folded, 2) << *report;
    EXPECT_EQ(credit, 2 * kSize) << *report;
    EXPECT_TRUE(near(measured, 2 * kSize)) << *report;
    EXPECT_EQ(differs, 0) << *report;
    EXPECT_EQ(took, 2 * kSize) << *report;
    EXPECT_TRUE(near(undoMeasured, 2 * kSize)) << *report;
    std::error_code ec;
    fs::remove_all(one, ec);
    fs::remove_all(two, ec);
}

// Copies whose data no longer lies in one run (part of an extent overwritten, or its head
// cloned over from another file): btrfs frees an extent only whole, and without the
// privilege to read its records the user sees only the pieces still in use. The credit
// is an estimate, errs low, and the volume freeing more is not another program's doing.
TEST(HiddenExtentParts, AnOrdinaryUsersCreditOfAPartlyReplacedExtentIsAnEstimateThatErrsLow) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    constexpr std::int64_t kSize = 32 << 20, kMiB = 1 << 20;
    struct Case {
        const char* name;
        bool overwritesMiddle;  // else clones the head from another file
    };
    for (const Case& c : {Case{"the middle of its extent written again", true},
                          Case{"its first 8 MiB cloned from another file", false}}) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "hidden", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            std::ostringstream out;
            const std::string data = randomBytes(kSize, 97);
            writeDurably(dir + "/keeper", data);
            // The case is a copy whose data lay in one extent before part of it was
            // replaced. Written in one go on a busy machine, writeback may leave it in pieces
            // apart, and then what is replaced leaves no trace an ordinary user can read (as
            // in a file written in pieces); so the volume sets the extent aside first and
            // the data is written into it.
            bool oneRun = false;
            for (int attempt = 0; attempt < 4 && !oneRun; ++attempt) {
                if (attempt > 0) fs::rename(dir + "/copy", dir + "/aside" + std::to_string(attempt));
                const int made = ::open((dir + "/copy").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (made < 0 || ::fallocate(made, 0, 0, kSize) != 0 ||
                    ::pwrite(made, data.data(), kSize, 0) != kSize || ::fsync(made) != 0)
                    return std::string("the copy could not be written");
                const auto runs = FileSystem::extentsOf(made, kSize, false);
                ::close(made);
                oneRun = runs && runs->size() == 1;
            }
            if (!oneRun) return std::string("the volume never laid the copy out in one run");
            const int fd = ::open((dir + "/copy").c_str(), O_WRONLY | O_CLOEXEC);
            if (c.overwritesMiddle) {
                const auto n = ::pwrite(fd, data.data() + 2 * kMiB, kSize - 4 * kMiB, 2 * kMiB);
                if (n != kSize - 4 * kMiB) return std::string("write failed");
            } else {
                writeDurably(dir + "/other", data);
                const int from = ::open((dir + "/other").c_str(), O_RDONLY | O_CLOEXEC);
                file_clone_range range{from, 0, 8 * kMiB, 0};
                if (::ioctl(fd, FICLONERANGE, &range) != 0) return std::string("clone failed");
                ::close(from);
            }
            ::fsync(fd);
            ::close(fd);
            const DedupContext ctx = userContext(support);
            const std::int64_t free0 = settledFree(dir);
            const auto summary = Reclaimer::standard(ctx).reclaim(
                {DuplicateGroup{kSize, {{dir + "/keeper"}, {dir + "/copy"}}}});
            out << "folded " << summary.foldedCount() << " credit " << summary.creditedBytes()
                << " estimated " << summary.creditEstimated() << " differs " << summary.measuredDiffers()
                << " df " << (settledFree(dir) - free0) << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        std::int64_t folded = -1, credit = -1, estimated = -1, differs = -1, df = -1;
        std::sscanf(report->c_str(), "folded %ld credit %ld estimated %ld differs %ld df %ld", &folded,
                    &credit, &estimated, &differs, &df);
        EXPECT_EQ(folded, 1) << *report;
        EXPECT_EQ(estimated, 1) << *report;
        EXPECT_GT(credit, 0) << *report;
        EXPECT_LE(credit, df + kSlack) << *report;
        EXPECT_EQ(differs, 0) << *report;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Copies each of whose extents is whole but whose later parts lie on disk before their
// earlier ones, as a file written in one go on a busy or used volume often lies: where
// a piece lies tells nothing of a partly used extent, so the credit is exact and not
// labelled an estimate.
// Where a part lands is read, not hoped for: each part is first written as a file of its
// own, and on a volume other tests share a part written later may fill a hole anywhere.
// The copy is then cloned together from those files, the part that lies highest first,
// and the part files go, so its later parts lie before its earlier ones whatever the
// allocator did.
TEST(WholeExtentsInAnyOrder, ACopyWhoseLaterPartsLieBeforeItsEarlierOnesIsCreditedExactly) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    constexpr std::int64_t kPart = 12 << 20;
    struct Case {
        const char* name;
        int parts;
    };
    for (const Case& c : {Case{"two parts, the later lying first", 2}, Case{"three parts, the first lying last", 3}}) {
        SCOPED_TRACE(c.name);
        const std::int64_t size = kPart * c.parts;
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "order", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            std::ostringstream out;
            struct Part {
                std::string path;
                std::string data;
                std::uint64_t physical = 0;
            };
            std::vector<Part> parts;
            for (int i = 0; i < c.parts; ++i) {
                Part part{dir + "/part" + std::to_string(i), randomBytes(kPart, 98 + i)};
                writeDurably(part.path, part.data);
                const auto layout = FileSystem::extents(part.path, kPart);
                if (!layout || layout->empty()) return std::string("a part's extents could not be read");
                part.physical = layout->front().physical;
                parts.push_back(std::move(part));
            }
            std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.physical < b.physical; });
            std::rotate(parts.begin(), parts.end() - 1, parts.end());
            std::string data;
            for (const Part& part : parts) data += part.data;
            writeDurably(dir + "/keeper", data);
            const int fd = ::open((dir + "/copy").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const int from = ::open(parts[i].path.c_str(), O_RDONLY | O_CLOEXEC);
                file_clone_range range{};
                range.src_fd = from;
                range.src_length = static_cast<std::uint64_t>(kPart);
                range.dest_offset = static_cast<std::uint64_t>(kPart) * i;
                const bool cloned = ::ioctl(fd, FICLONERANGE, &range) == 0;
                ::close(from);
                if (!cloned) return std::string("a part could not be cloned into the copy");
            }
            ::fsync(fd);
            ::close(fd);
            for (const Part& part : parts) ::unlink(part.path.c_str());
            // The parts' removal committed, so that the copy alone holds its extents.
            const int volume = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::syncfs(volume);
            ::close(volume);
            const auto layout = FileSystem::extents(dir + "/copy", size);
            const bool backwards = layout && std::adjacent_find(layout->begin(), layout->end(),
                                                                [](const auto& a, const auto& b) {
                                                                    return b.physical < a.physical;
                                                                }) != layout->end();
            out << "backwards " << backwards << "\n";
            const DedupContext ctx = userContext(support);
            const std::int64_t free0 = settledFree(dir);
            const auto summary = Reclaimer::standard(ctx).reclaim(
                {DuplicateGroup{size, {{dir + "/keeper"}, {dir + "/copy"}}}});
            out << "folded " << summary.foldedCount() << " credit " << summary.creditedBytes()
                << " estimated " << summary.creditEstimated() << " differs " << summary.measuredDiffers()
                << " df " << (settledFree(dir) - free0) << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        std::int64_t backwards = -1, folded = -1, credit = -1, estimated = -1, differs = -1, df = -1;
        std::sscanf(report->c_str(), "backwards %ld\nfolded %ld credit %ld estimated %ld differs %ld df %ld",
                    &backwards, &folded, &credit, &estimated, &differs, &df);
        ASSERT_EQ(backwards, 1) << "the copy's later part does not lie before its earlier one\n" << *report;
        EXPECT_EQ(folded, 1) << *report;
        EXPECT_EQ(estimated, 0) << *report;
        EXPECT_EQ(credit, size) << *report;
        EXPECT_EQ(differs, 0) << *report;
        EXPECT_TRUE(near(df, size)) << *report;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Clusters of clones (a with its clone, b with two): whether folding b's cluster frees
// anything depends on who else holds its storage, which the kernel tells root alone. As
// an ordinary user nothing is guessed: it is not offered, and the report says why.
TEST(ClonedClusters, WhatOnlyAnAdministratorCanTellIsNotGuessedButSaid) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    constexpr std::int64_t kSize = 1 << 20;
    for (const bool asUser : {true, false}) {
        SCOPED_TRACE(asUser ? "as an ordinary user" : "as root");
        const std::string dir = userDir(vol, "clusters", kUser);
        ASSERT_FALSE(dir.empty());
        const auto body = [&] {
            const std::string data = randomBytes(kSize, 99);
            writeDurably(dir + "/a", data);
            writeDurably(dir + "/b", data);
            for (const auto& [from, to] : {std::pair{"/a", "/a2"}, {"/b", "/b2"}, {"/b", "/b3"}}) {
                const int in = ::open((dir + from).c_str(), O_RDONLY | O_CLOEXEC);
                const int out = ::open((dir + to).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                const bool cloned = ::ioctl(out, FICLONE, in) == 0;
                ::close(in);
                ::close(out);
                if (!cloned) return std::string("clone failed");
            }
            settledFree(dir);  // the kernel names an extent's holders once they are committed
            ScanOptions options({dir});
            options.policy = userContext(dir).policy;
            const auto report = Scanner(options).run();
            if (!report) return std::string("no report");
            return "offered " + std::to_string(report->reclaimableBytes()) + " withheld " +
                   std::to_string(report->withheld);
        };
        const auto report = asUser ? runAsUser(kUser, body) : std::optional(body());
        ASSERT_TRUE(report) << "the unprivileged child failed";
        EXPECT_EQ(*report,
                  asUser ? "offered 0 withheld 1" : "offered " + std::to_string(kSize) + " withheld 0");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Files with copy-on-write turned off cannot share storage: they are never promised
// anything, whichever of a group they are, and the others still are.
TEST(NoCopyOnWrite, FilesThatCannotShareAreNotOffered) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    auto& vol = LoopVolume::get(VolumeKind::Btrfs);
    DEDUP_REQUIRE_VOLUME(vol);
    constexpr std::int64_t kSize = 1 << 20;
    struct Case {
        std::vector<bool> noCow;  // per file a, b, c
        std::int64_t promised;
    };
    for (const Case& c : {Case{{true, true, false}, 0}, Case{{false, true, false}, kSize},
                          Case{{true, false, false}, kSize}}) {
        SCOPED_TRACE(std::to_string(c.noCow[0]) + std::to_string(c.noCow[1]));
        const std::string dir = userDir(vol, "nocow", kUser);
        ASSERT_FALSE(dir.empty());
        const auto report = runAsUser(kUser, [&] {
            const std::string data = randomBytes(kSize, 101);
            for (std::size_t i = 0; i < c.noCow.size(); ++i) {
                const std::string path = dir + "/" + std::string(1, char('a' + i));
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                unsigned flags = 0;
                ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
                if (c.noCow[i]) flags |= FS_NOCOW_FL;
                if (c.noCow[i] && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
                    return std::string("no-CoW refused");
                if (::write(fd, data.data(), data.size()) != kSize) return std::string("write failed");
                ::fsync(fd);
                ::close(fd);
            }
            ScanOptions options({dir});
            options.policy = userContext(dir).policy;
            const auto scan = Scanner(options).run();
            return scan ? "promised " + std::to_string(scan->reclaimableBytes()) : std::string("no report");
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        EXPECT_EQ(*report, "promised " + std::to_string(c.promised));
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// As the ordinary user, on every volume kind: a sparse copy folded with a keeper that
// holds written zeros takes no more space after the undo than before the share.
TEST(SparseUndoAsUser, TheCopysHolesAreHolesAgain) {
    if (!canSwitchUser()) GTEST_SKIP() << "acting as another user needs root";
    for (const auto kind : {VolumeKind::Btrfs, VolumeKind::BtrfsZstd, VolumeKind::Xfs}) {
        auto& vol = LoopVolume::get(kind);
        if (!vol.available()) continue;
        SCOPED_TRACE(vol.mountPoint());
        TempDir temp;
        const std::string support = supportFor(temp);
        const std::string dir = userDir(vol, "sparse-user", kUser);
        ASSERT_FALSE(dir.empty() || support.empty());
        const auto report = runAsUser(kUser, [&] {
            const std::int64_t mib = 1 << 20, size = 6 * mib;
            std::string bytes(static_cast<std::size_t>(size), '\0');
            bytes.replace(static_cast<std::size_t>(2 * mib), static_cast<std::size_t>(mib),
                          randomBytes(static_cast<std::size_t>(mib), 97));
            writeDurably(dir + "/keeper", bytes);
            const int fd = ::open((dir + "/copy").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 ||
                ::pwrite(fd, bytes.data() + 2 * mib, static_cast<std::size_t>(mib), 2 * mib) != mib ||
                ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0)
                return std::string("could not write the copy");
            ::close(fd);
            const auto blocks = [&] { return FileSystem::stat(dir + "/copy")->blocks * 512; };
            std::ostringstream out;
            out << "before " << blocks() << "\n";
            const DedupContext ctx = userContext(support);
            const auto summary =
                Reclaimer::standard(ctx).reclaim({{size, {{dir + "/keeper"}, {dir + "/copy"}}}});
            out << "folded " << summary.foldedCount() << "\n";
            const auto runs = Run::all(ctx);
            if (runs.size() != 1) return out.str() + "no run\n";
            out << "undo takes " << runs[0].undoBytes << "\n";
            const auto undo = runs[0].undo(ctx);
            out << "restored " << undo.restored << " taken " << undo.taken << "\n";
            out << "after " << blocks() << "\n";
            out << "same " << (Scanner::fullHash(dir + "/copy") == Scanner::fullHash(dir + "/keeper"))
                << "\n";
            return out.str();
        });
        ASSERT_TRUE(report) << "the unprivileged child failed";
        const std::string mib = std::to_string(1 << 20);
        const bool compressed = kind == VolumeKind::BtrfsZstd;
        EXPECT_NE(report->find("folded 1\n"), std::string::npos) << *report;
        EXPECT_NE(report->find("undo takes " + mib + "\n"), std::string::npos) << *report;
        EXPECT_NE(report->find("restored 1 taken " + (compressed ? std::string() : mib)), std::string::npos)
            << *report;
        if (!compressed) {
            EXPECT_NE(report->find("after " + mib + "\n"), std::string::npos) << *report;
        }
        EXPECT_NE(report->find("same 1\n"), std::string::npos) << *report;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}
