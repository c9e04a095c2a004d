#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DedupKit/DedupContext.hpp"
#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Journal.hpp"
#include "DedupKit/ScanReport.hpp"

namespace DedupKit {

/// Which files some process holds open for writing. Shared by every fold and unfold of
/// a run; thread-safe.
class OpenFiles {
public:
    explicit OpenFiles(bool enabled) : m_enabled(enabled) {}
    bool enabled() const { return m_enabled; }
    /// From a walk of every process' descriptors, taken again at most every 2 s: it sees
    /// only the processes this user may inspect, as they were up to 2 s before.
    bool isOpen(const FileSystem::Stat& stat);
    /// The same question for the file open as `fd` (for reading only; its status is
    /// `stat`), asked of the kernel for that very file at this moment, whoever the
    /// writer is; where the kernel cannot tell that way (see Platform::ReadLease), of
    /// the walk. A negative `fd` asks the walk.
    bool isOpen(const FileSystem::Stat& stat, int fd);

private:
    const bool m_enabled;
    std::mutex m_lock;
    FileSystem::FileIDSet m_files;
    std::optional<std::chrono::steady_clock::time_point> m_checked;
};

/// The outcome of one reclaim run.
struct ReclaimSummary {
    std::vector<FoldResult> results;
    std::int64_t freeBefore = 0;
    std::int64_t freeAfter = 0;
    /// The volumes' file data around the run, where they keep it apart from their own
    /// records (`FileSystem::dataSpaceUsed`).
    std::optional<std::int64_t> dataBefore{}, dataAfter{};
    std::optional<std::filesystem::path> journal;
    /// Why the run did not start: "busy" when another run holds the lock, "support
    /// folder unavailable" when the support folder cannot be made or is not private
    /// (see `RunLock::acquire`); absent for a run that went ahead.
    std::optional<std::string> refused;
    /// The run's record could not be finished: a line withdrawing a fold that was not
    /// made, or the move of the record into place, failed (a full disk, a folder that
    /// refuses writes). The record then stays staged and unlisted, so the run cannot be
    /// undone yet, until a later clean-up (`Safety::cleanUpInterrupted`) keeps the lines
    /// whose files the extents show shared.
    bool recordNotUpdated = false;

    /// Folds the kernel shared in part before a change or a full disk stopped them:
    /// recorded with the run and undone with it, though not counted as folded.
    std::vector<FoldResult> partlyShared() const;

    std::vector<FoldResult> folded() const;
    /// The count of `folded()` and whether anything was shared, whole or in part,
    /// without copying the results: a screen asks these on every repaint.
    std::int64_t foldedCount() const;
    bool sharedAny() const;
    /// The files whose storage the run shared, whole or in part: what it changed on disk
    /// and what its record lists.
    std::int64_t sharedCount() const;
    std::vector<std::string> sharedPaths() const;
    /// What the folded copies were expected to free (the promise).
    std::int64_t foldedBytes() const;
    /// The run's credit: what each copy it shared, whole or in part, released by its
    /// own extents (`FoldResult::creditedBytes`).
    std::int64_t creditedBytes() const;
    /// Whether some part of the credit is an estimate (the kernel would not give this
    /// user a stored size, or a copy's extents could not be read).
    bool creditEstimated() const;
    /// What the volume's free space grew by over the run, as df measures it: a
    /// cross-check of the credit, which other programs' writes and deletes move too.
    std::int64_t measuredBytes() const { return freeAfter - freeBefore; }
    /// Whether the volume's change and the credit part by more than 2 % (and 64 KiB):
    /// something else changed the volume meanwhile. The change is that of its file data
    /// where it was read, else of its free space. With an estimated credit, which errs
    /// low, only a change below it counts. False where free space was unread.
    bool measuredDiffers() const;
    /// What the run freed as it is told: the credit; 0 for a run that shared nothing.
    std::int64_t freedShown() const;
    /// Every result not folded, counted per reason ("unknown" without one), largest
    /// count first, then by reason.
    std::vector<std::pair<std::string, std::int64_t>> leftAlone() const;
};

/// Folds copies into shared storage with their keeper. The kernel compares the
/// bytes under its own lock and shares the extents only when they are equal
/// (the kernel's compare-and-share call), in place: the copy keeps its inode, times, permissions, extended
/// attributes, ACL and hard links. Nothing is ever deleted. A copy is folded only
/// where its undo can run: the user owns it and may write to its folder ("folder not
/// writable") or the support folder lies on its volume.
class Reclaimer {
public:
    /// Called before each fold of a run with the count of folds begun so far, and once
    /// at the end with `total` and no path. Folds of different keepers run on several
    /// threads, so it may be called from any of them, never two calls at once.
    using Progress = std::function<void(std::int64_t done, std::int64_t total, const std::string& path)>;

    /// `journal` absent: folds are not recorded (the undo's re-folds).
    Reclaimer(DedupContext context, std::optional<Journal> journal,
              std::shared_ptr<DedupCancellation> cancellation = nullptr, Progress progress = {},
              std::shared_ptr<OpenFiles> openFiles = nullptr);
    /// A reclaimer with a new journal of its own in the context's journal folder.
    static Reclaimer standard(DedupContext context, std::shared_ptr<DedupCancellation> cancellation = nullptr,
                              Progress progress = {}, std::shared_ptr<OpenFiles> openFiles = nullptr);

    /// One fold, after re-checking both files; never throws. With a journal, the
    /// fold's line is made durable before the fold, and a fold whose line cannot be
    /// written is not made.
    FoldResult fold(const std::string& path, const std::string& keeper, std::int64_t size,
                    const std::optional<std::string>& partner, bool waitForQuiet) const;

    /// Takes the run lock, cleans up what an interrupted run left and folds every
    /// cluster after the first of each group into the group's keeper, the copies of one
    /// keeper one after another, up to eight keepers at once (half the CPUs). Blocks.
    ReclaimSummary reclaim(const std::vector<DuplicateGroup>& groups) const;

    const std::optional<Journal>& journal() const { return m_journal; }

private:
    struct Prepared;
    /// What a fold of one cluster frees and what it shared with an earlier cluster.
    struct Share {
        std::int64_t freed = 0;
        std::optional<std::string> sharedWith;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> sharedRanges;
        /// What the copy's storage takes before the fold and how much of it another file
        /// held too (`FoldResult::ownBytes`, `heldElsewhere`); absent when unreadable.
        std::optional<std::int64_t> ownBytes;
        bool ownEstimated = false;
        std::optional<std::int64_t> heldElsewhere;
    };
    /// `Share`'s storage figures read from a copy's extents.
    static void measureOwn(Share& share, const std::vector<FileSystem::Extent>& extents);
    /// The checks before a fold; null with `out` set when the file is left alone.
    /// Without `share`, the copy is measured against its keeper alone.
    std::unique_ptr<Prepared> prepare(const std::string& path, const std::string& keeper, std::int64_t size,
                                      const std::optional<std::string>& partner, bool waitForQuiet,
                                      FoldResult& out,
                                      const std::optional<Share>& share = std::nullopt) const;
    /// Writes the batch's fold lines with one flush; the reason when they are not durable.
    std::optional<std::string> announce(const std::vector<Prepared*>& batch) const;
    /// The fold itself and the checks after it; a fold not made withdraws its line.
    FoldResult finish(Prepared& prepared) const;

    DedupContext m_context;
    std::optional<Journal> m_journal;
    std::shared_ptr<DedupCancellation> m_cancellation;
    Progress m_progress;
    std::shared_ptr<OpenFiles> m_openFiles;
};

/// The outcome of giving one file its own storage back.
struct UnfoldResult {
    enum class Outcome { restored, changed, skipped, failed };
    Outcome outcome = Outcome::failed;
    /// Empty when restored; else "file is gone", "open in another app", "file changed
    /// during undo", "disk full", "no writable folder on its volume" or an error text.
    std::string reason;

    explicit operator bool() const { return outcome == Outcome::restored; }
    bool operator==(const UnfoldResult&) const = default;
};

/// Gives a shared file private storage again in place, keeping its inode, name,
/// metadata and every byte: its data ranges (holes stay holes) are copied into an
/// unnamed file (O_TMPFILE) in its folder, or in the support folder when that lies on
/// the same volume, and the kernel then shares that fresh copy back into the file only
/// where the bytes are still equal (the kernel's compare-and-share call). The file itself is never written,
/// so a write another process makes at the same moment is never lost: its range is
/// reported changed and tried again, up to three passes. A crash at any point leaves
/// the file as it was, or restored, with the same bytes either way, and nothing behind;
/// the caller commits the volume (syncfs) before it records the restore. `holes` are
/// where the file had no storage before its fold (`FoldResult::holes`): zeros there are
/// not given storage, so a sparse file takes no more space than it did. With `identity`,
/// the file opened must be that one ("replaced since the share" otherwise). With
/// `sharedBefore`, the ranges the file shared with another copy before its fold are
/// shared with that copy again wherever their bytes are still equal (the kernel
/// compares), before anything is written: only the rest is written anew, so the file
/// takes no storage for them at all (written and then shared over, they would stay
/// allocated on a file system that frees an extent only whole). Blocks.
namespace Unfolder {
/// Another file and the byte ranges (offset, length) the unfolded file shared with it.
struct SharedBefore {
    std::string with;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
};
UnfoldResult unfold(
    const std::string& path, const DedupContext& context, std::shared_ptr<OpenFiles> openFiles = nullptr,
    const std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& holes = std::nullopt,
    const std::optional<FileIdentity>& identity = std::nullopt,
    const std::optional<SharedBefore>& sharedBefore = std::nullopt);
}

}  // namespace DedupKit
