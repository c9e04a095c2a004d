// Shares and undoes layouts where storage is held outside the scanned folder, shared in
// part, compressed, behind a mount or changed mid-fold; df is the judge of every amount.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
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

namespace {

bool cloneRange(const std::string& source, const std::string& target, std::uint64_t offset,
                std::uint64_t length) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    file_clone_range range{in, offset, length, offset};
    const bool ok = in >= 0 && out >= 0 && ::ioctl(out, FICLONERANGE, &range) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// Writes a file and makes it durable before the next one is written: back-to-back
// files lie back to back on disk, as a tool copying a tree leaves them.
void writeDurably(const std::string& path, const std::string& bytes) {
    writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

// Writes a file in two parts, each made durable before the next: two extents of the
// file system, which a map lists as one run where they lie end to end on disk, as
// writeback on a busy machine leaves a file written in one go. Where the second part
// went to a gap elsewhere, that try is kept in `aside` (it fills the gap) and the
// file is written again; the last try stays, and false tells the parts never came to
// lie end to end (the case then holds whatever layout the volume made).
bool writeEndToEnd(const std::string& path, const std::string& bytes, std::size_t cut, const std::string& aside) {
    fs::create_directories(aside);
    constexpr int kTries = 16;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        writeDurably(path, bytes.substr(0, cut));
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const bool written = fd >= 0 &&
                             ::write(fd, bytes.data() + cut, bytes.size() - cut) == ssize_t(bytes.size() - cut) &&
                             ::fsync(fd) == 0;
        const auto runs = written ? FileSystem::extentsOf(fd, std::int64_t(bytes.size()), false) : std::nullopt;
        if (fd >= 0) ::close(fd);
        if (!written) return false;
        if (runs && runs->size() == 1) return true;
        if (attempt + 1 < kTries) fs::rename(path, aside + "/" + std::to_string(attempt));
    }
    return false;
}

// Writes `length` bytes of the file at `offset` again, the same bytes, made durable: on
// a copy-on-write volume that range gets storage of its own, the rest stays shared.
bool rewriteRange(const std::string& path, const std::string& bytes, std::size_t offset, std::size_t length) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data() + offset, length, off_t(offset)) == ssize_t(length) &&
                    ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

std::string text(std::size_t size, unsigned seed) {
    std::string out;
    for (unsigned i = 0; out.size() < size; ++i)
        out += "line " + std::to_string((i * 7919 + seed * 104729) % 1000003) + " of record " +
               std::to_string(seed) + "\n";
    out.resize(size);
    return out;
}

bool anyShared(const std::string& path, std::int64_t size) {
    const auto found = FileSystem::extents(path, size);
    return found && std::any_of(found->begin(), found->end(), [](const FileSystem::Extent& e) {
               return (e.flags & FIEMAP_EXTENT_SHARED) != 0;
           });
}

struct Layout {
    const char* name;
    /// Builds the case below `dir` and returns the folder to scan; empty to skip it on
    /// this volume, with the reason in `skip`.
    std::function<std::string(const std::string& dir, VolumeKind kind, std::string& skip)> build;
    /// Copies that must be offered (nullopt: not checked), and paths no scan may list.
    std::optional<std::size_t> offered;
    std::vector<std::string> neverListed;
    /// Storage a copy shared with a file outside the fold is given back to it privately,
    /// so the undo takes more than the fold freed.
    bool undoCostsMore = false;
};

constexpr std::int64_t kSlack = 128 << 10;

bool within(double a, double b, double scale) {
    return std::abs(a - b) <= std::max(0.02 * scale, double(kSlack));
}

class StorageFacts : public ::testing::TestWithParam<VolumeKind> {};

}  // namespace

TEST_P(StorageFacts, PromisedReportedAndDfAgreeAndAnUndoGivesEveryByteBack) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string mib4 = randomBytes(4 << 20, 901);
    const std::string mib8 = randomBytes(8 << 20, 902);
    const std::vector<Layout> layouts{
        {"a snapshot of the scanned folder holds every copy's storage",
         [&](const std::string& dir, VolumeKind kind, std::string&) {
             const std::string scan = dir + "/scan";
             if (kind == VolumeKind::Xfs) {
                 fs::create_directory(scan);
             } else if (runTool({"/usr/bin/btrfs", "subvolume", "create", scan}) != 0) {
                 return std::string();
             }
             for (int i = 0; i < 20; ++i) {
                 const std::string data = randomBytes(1 << 20, 910 + i);
                 writeFile(scan + "/a" + std::to_string(i) + ".bin", data);
                 writeFile(scan + "/b" + std::to_string(i) + ".bin", data);
             }
             // A read-only snapshot as snapper and timeshift make them; XFS has none, a
             // reflinked copy of the whole folder stands in.
             const int rc =
                 kind == VolumeKind::Xfs
                     ? runTool({"/usr/bin/cp", "-a", "--reflink=always", scan, dir + "/snapshot"})
                     : runTool({"/usr/bin/btrfs", "subvolume", "snapshot", "-r", scan, dir + "/snapshot"});
             return rc == 0 ? scan : std::string();
         },
         0,
         {}},
        {"a copy reflinked from outside frees nothing, an independent one does",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             fs::create_directories(dir + "/outside");
             writeFile(scan + "/a.bin", mib4);
             writeFile(scan + "/b.bin", mib4);
             writeFile(scan + "/c.bin", mib4);
             return cloneFile(scan + "/b.bin", dir + "/outside/b-kept.bin") ? scan : std::string();
         },
         1,
         {}},
        {"copies sharing their first halves free that half once",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             writeFile(scan + "/a-keeper.bin", mib8);
             writeFile(scan + "/b-half.bin", mib8);
             writeFile(scan + "/c-half.bin", mib8);
             return cloneRange(scan + "/b-half.bin", scan + "/c-half.bin", 0, 4 << 20) ? scan : std::string();
         },
         2,
         {}},
        {"a shared range another file of the folder still holds frees nothing",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             writeFile(scan + "/a.bin", mib8);
             writeFile(scan + "/b.bin", mib8);
             writeFile(scan + "/c.bin", mib8);
             // z has other content and is no copy, yet it keeps part of b's storage; on
             // btrfs that part keeps b's whole extent.
             writeFile(scan + "/z.bin", randomBytes(8 << 20, 903));
             return cloneRange(scan + "/b.bin", scan + "/c.bin", 0, 4 << 20) &&
                            cloneRange(scan + "/b.bin", scan + "/z.bin", 4 << 20, 2 << 20)
                        ? scan
                        : std::string();
         },
         std::nullopt,
         {},
         true},
        // b lies in two 4 MiB extents end to end; c shares b's first 6 MiB, which reach
        // into the second, and has its own last 2 MiB. The fold frees both of b's
        // extents whole, the second with c's fold; the undo shares c's first 6 MiB with
        // b again instead of writing them and sharing over them (which would leave what
        // it wrote held whole by its extent).
        {"copies sharing data that lies in extents end to end free each whole, and the undo shares it again",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             writeDurably(scan + "/a-keeper.bin", mib8);
             writeEndToEnd(scan + "/b-split.bin", mib8, 4 << 20, dir + "/aside");
             return cloneFile(scan + "/b-split.bin", scan + "/c-most.bin") &&
                            rewriteRange(scan + "/c-most.bin", mib8, 6 << 20, 2 << 20)
                        ? scan
                        : std::string();
         },
         2,
         {}},
        // b as above; c shares only b's first extent, and z (no copy) holds part of
        // the second: only the first frees anything, whatever holds the extent the
        // map's run begins in.
        {"a file outside the copies holds one of the extents a copy's run lies in",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             writeDurably(scan + "/a.bin", mib8);
             writeEndToEnd(scan + "/b.bin", mib8, 4 << 20, dir + "/aside");
             writeDurably(scan + "/z.bin", randomBytes(8 << 20, 904));
             return cloneFile(scan + "/b.bin", scan + "/c.bin") &&
                            rewriteRange(scan + "/c.bin", mib8, 4 << 20, 4 << 20) &&
                            cloneRange(scan + "/b.bin", scan + "/z.bin", 4 << 20, 2 << 20)
                        ? scan
                        : std::string();
         },
         std::nullopt,
         {},
         true},
        // c is a clone of the keeper whose second half was written again: its fold
        // frees that half only, and its undo leaves the first shared with the keeper.
        {"a copy sharing half its data with its keeper frees and takes back the other half",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             writeDurably(scan + "/a-keeper.bin", mib8);
             return cloneFile(scan + "/a-keeper.bin", scan + "/c-half.bin") &&
                            rewriteRange(scan + "/c-half.bin", mib8, 4 << 20, 4 << 20)
                        ? scan
                        : std::string();
         },
         1,
         {}},
        {"forty compressible twins written back to back are all offered",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan);
             for (int i = 0; i < 40; ++i) {
                 const std::string data = text(200000 + i * 4099, 920 + i);
                 writeDurably(scan + "/t" + std::to_string(i) + "-a.log", data);
                 writeDurably(scan + "/t" + std::to_string(i) + "-b.log", data);
             }
             return scan;
         },
         40,
         {}},
        {"a bind mount of the same volume inside the folder is never entered",
         [&](const std::string& dir, VolumeKind, std::string&) {
             const std::string scan = dir + "/scan";
             fs::create_directories(scan + "/inner");
             fs::create_directories(dir + "/elsewhere");
             writeFile(scan + "/a.bin", mib4);
             writeFile(dir + "/elsewhere/b.bin", mib4);
             writeFile(dir + "/elsewhere/c.bin", mib4);
             writeFile(scan + "/lone.bin", mib8);
             writeFile(dir + "/lone-twin.bin", mib8);
             // A single file bind-mounted over a name is a mount as well.
             writeFile(scan + "/over.bin", "x");
             if (::mount((dir + "/elsewhere").c_str(), (scan + "/inner").c_str(), nullptr, MS_BIND,
                         nullptr) != 0 ||
                 ::mount((dir + "/lone-twin.bin").c_str(), (scan + "/over.bin").c_str(), nullptr, MS_BIND,
                         nullptr) != 0)
                 return std::string();
             return scan;
         },
         0,
         {"inner/b.bin", "inner/c.bin", "over.bin"}},
    };

    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const std::string dir = vol.freshDir("facts");
        DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        ctx.policy.undoReserveBytes = 1 << 20;
        std::string skip;
        const std::string scan = layout.build(dir, GetParam(), skip);
        ASSERT_FALSE(scan.empty()) << "the kernel refused to build the case";
        // The record's folder takes blocks of its own before anything is measured.
        ctx.ensureJournalFolder();
        writeFile((ctx.journalFolder() / "scratch").string(), "x");
        fs::remove(ctx.journalFolder() / "scratch");

        const std::int64_t free0 = settledFree(scan);
        ScanOptions options({scan});
        options.policy = ctx.policy;
        const auto report = Scanner(options).run();
        ASSERT_TRUE(report);
        const Breakdown breakdown(*report, scan);
        if (layout.offered) {
            EXPECT_EQ(breakdown.copies.size(), *layout.offered);
        }
        for (const auto& group : report->groups)
            for (const auto& path : group.files())
                for (const auto& hidden : layout.neverListed) EXPECT_NE(path, scan + "/" + hidden);
        const double promised = static_cast<double>(report->reclaimableBytes());

        const auto summary = Reclaimer::standard(ctx).reclaim(report->groups);
        for (const auto& r : summary.results)
            EXPECT_EQ(r.outcome, FoldResult::Outcome::folded) << r.path << " " << r.reason.value_or("");
        const double freed = static_cast<double>(settledFree(scan) - free0);
        const double scale = std::max({promised, std::abs(freed), 1.0});
        EXPECT_TRUE(within(promised, freed, scale)) << "promised " << promised << ", df " << freed;
        EXPECT_TRUE(within(double(summary.foldedBytes()), freed, scale))
            << "reported " << summary.foldedBytes() << ", df " << freed;
        // What each copy released by its own extents adds up to what df shows.
        EXPECT_TRUE(within(double(summary.creditedBytes()), freed, scale))
            << "credited " << summary.creditedBytes() << ", df " << freed;
        // With nothing to fold the run measures nothing of this volume.
        if (!summary.folded().empty()) {
            EXPECT_TRUE(within(double(summary.measuredBytes()), freed, scale))
                << "measured " << summary.measuredBytes() << ", df " << freed;
        }
        const auto runs = Run::all(ctx);
        ASSERT_EQ(runs.size(), summary.folded().empty() ? 0u : 1u);
        for (const auto& run : runs) {
            ASSERT_TRUE(run.measured);
            EXPECT_TRUE(within(double(*run.measured), freed, scale));
            const auto undone = run.undo(ctx);
            EXPECT_EQ(undone.failed, 0);
            if (layout.undoCostsMore) continue;
            // Never more than the fold freed; on btrfs it may be less (see below), so only
            // XFS must take back exactly what it freed.
            EXPECT_LE(double(undone.measuredTaken()), freed + std::max(0.02 * scale, double(kSlack)))
                << "undo took " << undone.measuredTaken() << ", the fold freed " << freed;
            if (GetParam() == VolumeKind::Xfs) {
                EXPECT_TRUE(within(double(undone.measuredTaken()), freed, scale))
                    << "undo took " << undone.measuredTaken() << ", the fold freed " << freed;
            }
        }
        // The undo takes back no more than the fold freed. It may take less: btrfs keeps
        // a partly overwritten extent whole until its last user lets go, and a copy
        // given its own storage again needs only what it uses.
        const double back = static_cast<double>(settledFree(scan) - free0);
        if (!layout.undoCostsMore) {
            EXPECT_GE(back, -std::max(0.02 * scale, double(kSlack)))
                << "after fold and undo, df is off by " << back;
        }

        // A bind mount that appears after the scan shows other files under the old names:
        // the fold's own checks refuse them.
        if (!layout.neverListed.empty()) {
            const auto refused =
                Reclaimer::standard(ctx).reclaim({{4 << 20, {{scan + "/a.bin"}, {scan + "/inner/b.bin"}}},
                                                  {8 << 20, {{scan + "/lone.bin"}, {scan + "/over.bin"}}}});
            for (const auto& r : refused.results) EXPECT_EQ(r.reason, "different volume") << r.path;
            ::umount2((scan + "/over.bin").c_str(), MNT_DETACH);
            ::umount2((scan + "/inner").c_str(), MNT_DETACH);
        }
        if (fs::exists(dir + "/snapshot") && GetParam() != VolumeKind::Xfs) {
            runTool({"/usr/bin/btrfs", "subvolume", "delete", dir + "/snapshot"});
            runTool({"/usr/bin/btrfs", "subvolume", "delete", scan});
            // btrfs frees a deleted subvolume's blocks in the background; the next case
            // measures df only once that is done.
            runTool({"/usr/bin/btrfs", "subvolume", "sync", vol.mountPoint()});
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

TEST_P(StorageFacts, AFoldCutShortByTheOwnersWriteIsRecordedAndUndoneToTheByte) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    const std::string dir = vol.freshDir("cut-short");
    DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
    ctx.policy.quietSeconds = -1;
    ctx.policy.checksOpenFiles = false;  // the owner keeps writing to it
    ctx.policy.undoReserveBytes = 1 << 20;
    constexpr std::int64_t kSize = 200 << 20;
    const std::string data = randomBytes(kSize, 950);
    const std::string tail = randomBytes(1 << 20, 951);
    writeFile(dir + "/keeper.bin", data);
    writeFile(dir + "/copy.bin", data);
    ASSERT_EQ(fs::file_size(dir + "/copy.bin"), static_cast<std::uintmax_t>(kSize)) << "the volume is full";
    ctx.ensureJournalFolder();
    const std::int64_t free0 = settledFree(dir);

    // The owner rewrites the copy's last MiB as soon as the kernel has begun to share it;
    // a fold that shares nothing leaves the writer nothing to wait for.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (!anyShared(dir + "/copy.bin", kSize)) {
            if (std::chrono::steady_clock::now() > deadline) ::_exit(2);
            ::usleep(500);
        }
        const int fd = ::open((dir + "/copy.bin").c_str(), O_WRONLY | O_CLOEXEC);
        const bool ok = fd >= 0 &&
                        ::pwrite(fd, tail.data(), tail.size(), kSize - (1 << 20)) == ssize_t(tail.size()) &&
                        ::fsync(fd) == 0;
        ::_exit(ok ? 0 : 1);
    }
    const auto summary =
        Reclaimer::standard(ctx).reclaim({{kSize, {{dir + "/keeper.bin"}, {dir + "/copy.bin"}}}});
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(summary.results.size(), 1u);
    const auto& result = summary.results.front();
    EXPECT_TRUE(result.outcome == FoldResult::Outcome::folded ||
                result.reason->starts_with("partly shared: "))
        << result.reason.value_or("");

    // Whatever the kernel shared stays in the record, so the undo can give it back.
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    const auto undone = runs[0].undo(ctx);
    EXPECT_EQ(undone.restored, 1);
    EXPECT_TRUE(Run::all(ctx).empty());
    std::string expected = data;
    expected.replace(expected.size() - tail.size(), tail.size(), tail);
    EXPECT_TRUE(Platform::readFile(dir + "/copy.bin") == expected);
    EXPECT_TRUE(Platform::readFile(dir + "/keeper.bin") == data);
    EXPECT_FALSE(anyShared(dir + "/copy.bin", kSize));
    const double back = double(settledFree(dir) - free0);
    EXPECT_TRUE(within(back, 0, double(kSize))) << "after fold and undo, df is off by " << back;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST_P(StorageFacts, AnUndoLeavesAFileANewMountCoversToTheRecordUntilItIsUnmounted) {
    auto& vol = LoopVolume::get(GetParam());
    DEDUP_REQUIRE_VOLUME(vol);
    struct Case {
        const char* name;
        const char* keeper;     // where the copy's keeper lies, below the scanned folder
        bool nameShowsAFile;    // the folder mounted over the copy's has a file of its name
    };
    for (const Case& c : {Case{"another file shows under the name", "a.bin", true},
                          Case{"nothing shows under the name", "a.bin", false},
                          Case{"the keeper is hidden as well", "inner/a.bin", false}}) {
        SCOPED_TRACE(c.name);
        const std::string dir = vol.freshDir("covered");
        DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
        ctx.policy.quietSeconds = -1;
        ctx.policy.undoReserveBytes = 1 << 20;
        const std::string data = randomBytes(2 << 20, 960);
        fs::create_directories(dir + "/scan/inner");
        fs::create_directories(dir + "/elsewhere");
        writeFile(dir + "/scan/" + c.keeper, data);
        writeFile(dir + "/scan/inner/b.bin", data);
        if (c.nameShowsAFile) writeFile(dir + "/elsewhere/b.bin", data);
        const auto summary = Reclaimer::standard(ctx).reclaim(
            {{2 << 20, {{dir + "/scan/" + c.keeper}, {dir + "/scan/inner/b.bin"}}}});
        ASSERT_EQ(summary.folded().size(), 1u);
        const auto runs = Run::all(ctx);
        ASSERT_EQ(runs.size(), 1u);

        // Another folder now shows under the folded file's folder: whatever the name finds
        // there is not the file the run shared, and finding nothing does not mean it is
        // gone. It is left alone, and the run keeps its line for later.
        ASSERT_EQ(::mount((dir + "/elsewhere").c_str(), (dir + "/scan/inner").c_str(), nullptr, MS_BIND, nullptr), 0);
        const auto covered = runs[0].undo(ctx);
        EXPECT_EQ(covered.restored, 0);
        EXPECT_EQ(covered.gone, 0);
        EXPECT_EQ(covered.failures, (std::map<std::string, std::int64_t>{{"different volume", 1}}));
        if (c.nameShowsAFile) {
            EXPECT_FALSE(anyShared(dir + "/elsewhere/b.bin", 2 << 20));
        }
        ASSERT_EQ(Run::all(ctx).size(), 1u);
        ASSERT_EQ(::umount2((dir + "/scan/inner").c_str(), 0), 0);
        const auto undone = Run::all(ctx).front().undo(ctx);
        EXPECT_EQ(undone.restored, 1);
        // XFS clears the shared mark of an extent once its reference count is written back,
        // which may come a moment after the copy has its own data.
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (anyShared(dir + "/scan/inner/b.bin", 2 << 20) && std::chrono::steady_clock::now() < deadline) {
            ::sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(anyShared(dir + "/scan/inner/b.bin", 2 << 20));
        EXPECT_TRUE(Run::all(ctx).empty());
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Deleted, with nothing mounted anywhere near it, a copy is gone: its line goes.
    const std::string dir = vol.freshDir("deleted");
    DedupContext ctx{dir + "/support", DedupPolicy::unsandboxed};
    ctx.policy.quietSeconds = -1;
    const std::string data = randomBytes(1 << 20, 961);
    fs::create_directories(dir + "/scan/inner");
    writeFile(dir + "/scan/inner/a.bin", data);
    writeFile(dir + "/scan/inner/b.bin", data);
    ASSERT_EQ(Reclaimer::standard(ctx).reclaim({{1 << 20, {{dir + "/scan/inner/a.bin"}, {dir + "/scan/inner/b.bin"}}}})
                  .folded()
                  .size(),
              1u);
    fs::remove_all(dir + "/scan/inner");
    const auto runs = Run::all(ctx);
    ASSERT_EQ(runs.size(), 1u);
    const auto gone = runs[0].undo(ctx);
    EXPECT_EQ(gone.gone, 1);
    EXPECT_TRUE(gone.failures.empty());
    EXPECT_TRUE(Run::all(ctx).empty());
    std::error_code ec;
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Volumes, StorageFacts,
                         ::testing::Values(VolumeKind::Btrfs, VolumeKind::BtrfsZstd, VolumeKind::Xfs),
                         [](const auto& info) {
                             return info.param == VolumeKind::Btrfs ? "btrfs"
                                    : info.param == VolumeKind::Xfs ? "xfs"
                                                                    : "zstd";
                         });
