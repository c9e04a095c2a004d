// What a share is credited with, as an ordinary user owning the files: each copy's own
// release read from its extents, never the volume's change, which another program's
// writes and deletes move as well; and figures the kernel will not give this user are
// estimates that never promise more than df then shows freed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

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

std::int64_t settledFree(const std::string& path) {
    return FileSystem::settledFreeSpace(path);
}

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
