#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DedupKit/DedupContext.hpp"

namespace DedupKit {

struct FoldResult;

/// One reclaim run as its journal tells it, and its undo.
struct Run {
    std::filesystem::path journal;
    std::chrono::system_clock::time_point date;  ///< the journal's modification time
    std::int64_t files = 0;
    /// What the folds still recorded released, each read from its file's extents (what
    /// it was expected to free where that was not read).
    std::int64_t bytes = 0;
    /// What its undo takes at most: each file's own data again, freed by the run or not
    /// (a snapshot or another clone may hold what the share did not release), less what
    /// it shares again with its keeper or a file of the run (see `undoTakes`).
    std::int64_t undoBytes = 0;
    static std::int64_t undoTakes(const std::vector<FoldResult>& entries);
    /// Whether some of `undoBytes` is an estimate (a stored size the kernel would not
    /// tell, or a line written before stored sizes were kept).
    bool undoEstimated = false;
    /// Whether some file the undo writes again had storage another file held too before
    /// the share (a snapshot, a clone): the one reason the undo may take more than the
    /// share freed. False where no line tells.
    bool heldSeen = false;
    /// Whether some of `bytes` is an estimate (see `FoldResult::creditEstimated`).
    bool estimated = false;
    /// What the volume's free space grew by over the run, as df measured it: a
    /// cross-check, moved as well by whatever else changed the volume meanwhile; absent
    /// for records written before it was kept, or once an undo has changed the run.
    std::optional<std::int64_t> measured{};

    struct UndoResult {
        std::int64_t restored = 0;
        std::int64_t gone = 0;
        std::int64_t failed = 0;
        bool stoppedForSpace = false;
        /// Of an undo stopped for space, the files it did not reach; those that failed
        /// before it stopped are `failed`, and each file is counted in one of the two.
        std::int64_t remaining = 0;
        /// What undoing every file the record still lists (the failed ones included)
        /// takes at most (`Run::undoTakes`).
        std::int64_t remainingBytes = 0;
        /// Why nothing was undone: "busy" (another run holds the lock), "support folder
        /// unavailable" (it cannot be made or is not private), "record gone" (the run's
        /// record is no longer there: undone to its last file, which removes it) or
        /// "journal unreadable" (the journal stays on disk); absent otherwise.
        std::optional<std::string> error;
        /// The files not restored (`failed`) counted by their reason (see UnfoldResult;
        /// "replaced since the share" where another file now has the recorded name).
        std::map<std::string, std::int64_t> failures;
        /// The journal could not be rewritten or removed after the undo: it still lists
        /// files that were restored, and undoing them again copies them again.
        bool recordNotUpdated = false;
        /// What the restored files had released when they were shared (their credit), and
        /// the volume's free space around the undo (df) as a cross-check.
        std::int64_t promised = 0;
        std::int64_t freeBefore = 0;
        std::int64_t freeAfter = 0;
        /// What the restored files hold alone now, read from each one's extents after
        /// its restore: what the undo took. `takenEstimated` when a stored size in it had
        /// to be estimated.
        std::int64_t taken = 0;
        bool takenEstimated = false;
        /// What the volume's free space fell by over the undo (df), a cross-check that
        /// other programs move too; where it could not be read, what the restored files
        /// took by their extents (never what they had released: a snapshot may have kept
        /// that, and the undo writes their data again all the same).
        std::int64_t measuredTaken() const {
            return freeBefore == 0 && freeAfter == 0 ? taken : freeBefore - freeAfter;
        }
        /// The volumes' file data around the undo, where they keep it apart from their
        /// own records (`FileSystem::dataSpaceUsed`).
        std::optional<std::int64_t> dataBefore{}, dataAfter{};
        /// What to hold `taken` against: the change of the volumes' file data where it was
        /// read (the restored files' records take free space too), else `measuredTaken`.
        std::int64_t comparedTaken() const {
            return dataBefore && dataAfter ? *dataAfter - *dataBefore : measuredTaken();
        }
        /// Files already as they were before the run: holding their own storage (an
        /// earlier undo whose record could not be updated restored them), or sharing it
        /// with their keeper as they did then: left as they are and taken off the record.
        std::int64_t alreadyPrivate = 0;
        /// The recorded names of the files found nowhere (`gone`): moved out of reach or
        /// deleted, they were not restored; a moved one still shares its storage.
        std::vector<std::string> goneNames{};
        /// The recorded names of the files refused because another file has the name now.
        std::vector<std::string> replacedNames{};
        /// Files restored at another name than the recorded one (renamed during their fold
        /// or since, within their folder): the recorded name and where the file was found.
        std::vector<std::pair<std::string, std::string>> restoredElsewhere{};
        /// Outcomes compared; the measurements of the volume are not.
        bool operator==(const UndoResult& o) const {
            return restored == o.restored && gone == o.gone && failed == o.failed &&
                   stoppedForSpace == o.stoppedForSpace && remaining == o.remaining &&
                   remainingBytes == o.remainingBytes && error == o.error && failures == o.failures &&
                   recordNotUpdated == o.recordNotUpdated && alreadyPrivate == o.alreadyPrivate;
        }
    };

    /// The runs in the context's journal folder, newest first; takes no lock.
    static std::vector<Run> all(const DedupContext& context);
    /// Finishes the records of runs that were cut short (Safety::cleanUpInterrupted)
    /// unless a run is going on; reads every such run's extents, so not for the GUI thread.
    static void recoverInterrupted(const DedupContext& context);

    /// Gives every folded file of the run its own data back (re-cloned from its
    /// former partner where that one is already restored, else unfolded in place)
    /// while free space stays above the policy's reserve by the file's allocated bytes. Holds the run lock; blocks; the
    /// progress callback runs on the calling thread.
    UndoResult undo(const DedupContext& context,
                    const std::function<void(std::int64_t done, std::int64_t total)>& progress = {}) const;
};

}  // namespace DedupKit
