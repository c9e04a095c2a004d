#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DedupKit/DedupContext.hpp"
#include "DedupKit/FileSystem.hpp"

namespace DedupKit {

/// The outcome of one attempt to share a file's storage with its keeper.
struct FoldResult {
    enum class Outcome { folded, changed, failed, skipped };

    std::string path;
    std::string keeper;
    std::int64_t size = 0;
    Outcome outcome = Outcome::skipped;
    std::optional<std::string> reason;
    std::optional<std::string> partner;
    /// What the fold was expected to free: the copy's storage its keeper did not hold
    /// already (0 where a snapshot or another clone holds it too). Absent in lines
    /// written before it was kept.
    std::optional<std::int64_t> allocated;
    /// Another copy of the group, folded earlier in the run, or else the keeper, with
    /// which this file shared the byte ranges `sharedRanges` (offset, length) before the
    /// fold: the undo shares them with it again, so the two take no more space than
    /// before the fold.
    std::optional<std::string> sharedWith{};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sharedRanges{};

    /// What the fold released, read from the file's own extents just before and just
    /// after it (`FileSystem::released`); absent in lines written before the fold, or
    /// before it was kept. `releasedEstimated` when part of it is an estimate.
    std::optional<std::int64_t> released{};
    bool releasedEstimated = false;
    /// The byte ranges (offset, length) where the file had no storage at all before the
    /// fold: the keeper may hold written zeros there, which the fold shares into it, and
    /// the undo leaves them holes again. Absent in lines written before it was kept: their
    /// undo gives the file storage for every byte.
    std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> holes{};
    /// The bytes the file's storage took on disk before the fold, whoever else held them
    /// too, each extent at its stored size (a compressed one at what it packed to): what
    /// its undo writes again at most. Absent in older lines, whose figure is the file's
    /// allocated blocks (st_blocks * 512). `ownEstimated` when a stored size in it had
    /// to be estimated.
    std::optional<std::int64_t> ownBytes{};
    bool ownEstimated = false;
    /// Bytes of the file's storage that another file (a snapshot, a clone, the keeper)
    /// held too before the fold, as its extent map flagged them: the share freed none of
    /// them, and the undo writes them again. Absent in older lines.
    std::optional<std::int64_t> heldElsewhere{};
    /// The file the fold acted on; absent in lines written before it was kept, whose undo
    /// trusts the path as before.
    std::optional<FileIdentity> identity{};
    /// The name the file had when its fold ended, where it was renamed while the fold ran
    /// (as the kernel names the descriptor the fold worked through): the undo looks for
    /// the file there. Absent where the file kept `path`.
    std::optional<std::string> movedTo{};

    /// What giving this file its own storage back takes at most: its own bytes before the
    /// fold where its holes were kept too, else its whole length in 4 KiB blocks (an
    /// older line's undo gives storage to every byte).
    std::int64_t undoBytes() const;

    /// The allocated bytes (`size` when unknown) unless the file already shared
    /// storage with a partner: a sparse file frees only the blocks it holds.
    std::int64_t freedBytes() const { return partner ? 0 : allocated.value_or(size); }
    /// What the fold is credited with: what it released where that was read, else
    /// what it was expected to free.
    std::int64_t creditedBytes() const { return released.value_or(freedBytes()); }
    /// Whether the credit is an estimate: measured with an estimated stored size, or
    /// never measured at all.
    bool creditEstimated() const { return released ? releasedEstimated : true; }

    /// One compact JSON object, keys in the order path, keeper, size, outcome, reason,
    /// partner, allocated, sharedWith, sharedRanges, released, releasedEstimated, holes, ownBytes,
    /// ownEstimated, heldElsewhere, identity (device, volume, inode, ctime, born), movedTo. Paths are
    /// bytes: one that is not UTF-8 is written as text with its invalid bytes replaced, for people, and
    /// exactly under
    /// "<key>Bytes" (base64), which reading prefers. Absent only when the JSON cannot be made.
    std::optional<std::string> jsonLine() const;
    static std::optional<FoldResult> fromJsonLine(const std::string& line);

    bool operator==(const FoldResult&) const = default;
};

std::string toString(FoldResult::Outcome outcome);

/// The line that ends a run's record, or follows an undo of it: what the run promised,
/// what the free space of the volume changed by, as df measures it (positive: freed),
/// and what its files released by their own extents (the credit; absent in records
/// written before it was kept). Readers of fold lines pass over it.
struct RunTally {
    enum class Kind { fold, undo };
    Kind kind = Kind::fold;
    std::int64_t promised = 0;
    std::int64_t measured = 0;
    std::optional<std::int64_t> credited{};
    std::optional<std::string> jsonLine() const;
    static std::optional<RunTally> fromJsonLine(const std::string& line);
    bool operator==(const RunTally&) const = default;
};

class Journal;
namespace Safety {
void cleanUpInterrupted(const DedupContext& context);
}

/// One JSON Lines file listing the folds of a run. A fold's line is written before
/// the fold is made; a fold then not made gets a second line for its path that
/// withdraws it, and one made may get a later folded line that supersedes it with what
/// the fold released (`effective`). Lines are appended to one descriptor opened with
/// O_APPEND (never truncated) and flushed with fdatasync before `append` returns.
/// A run's journal is staged: it is written as "<name>.jsonl.part", which the run
/// history does not list, and `seal` puts it in place when the run ends, or removes
/// it when no fold stands. Copies share the descriptor.
class Journal {
public:
    explicit Journal(std::filesystem::path url);
    /// A new journal in the context's "journal" folder, named by the UTC time and
    /// four random characters; creates the folder, not the file.
    static Journal standard(const DedupContext& context);
    /// `standard`, staged: written as "<url>.part" until `seal`.
    static Journal staged(const DedupContext& context);

    /// Where the journal is listed once sealed.
    const std::filesystem::path& url() const { return m_url; }
    /// Where lines are written: `url`, or "<url>.part" while staged.
    const std::filesystem::path& writtenUrl() const { return m_written; }

    /// Every line that decodes, in file order; absent when the file cannot be read.
    std::optional<std::vector<FoldResult>> read() const;
    /// The tallies among the lines, in file order; empty when unreadable.
    std::vector<RunTally> tallies() const;
    /// Appends a tally and flushes it; false when it could not be made durable.
    bool append(const RunTally& tally) const;
    /// `read()`, empty when unreadable.
    std::vector<FoldResult> entries() const { return read().value_or(std::vector<FoldResult>{}); }
    /// The folds a run stands by: folded lines not withdrawn by a later line for the
    /// same path (a fold that was announced but then not made).
    static std::vector<FoldResult> effective(const std::vector<FoldResult>& lines);

    /// Appends one line and flushes it; false when it could not be made durable.
    bool append(const FoldResult& result) const;
    /// Appends the lines with one write and one flush; false when they could not be
    /// made durable. A file this call created and could not write to is removed.
    bool append(const std::vector<FoldResult>& results) const;
    /// Replaces the content atomically with these lines; false on failure.
    bool rewrite(const std::vector<FoldResult>& results) const;
    /// Ends a staged journal: its folds that stand go to `url`, or the staged file is
    /// removed when none does. False when the file could not be put in place.
    bool seal() const;

private:
    friend void Safety::cleanUpInterrupted(const DedupContext& context);
    struct Writer;
    std::filesystem::path m_url;
    std::filesystem::path m_written;
    std::shared_ptr<Writer> m_writer;
};

namespace Safety {
/// Finishes the journals of runs that ended without sealing them (a crash, a kill):
/// a fold line stands only where the file's data still lies where its keeper's does,
/// the rest are withdrawn, and the journal is sealed. Call it holding the run lock.
void cleanUpInterrupted(const DedupContext& context);
}  // namespace Safety

/// The exclusive lock on "run.lock" that serialises fold and undo runs on one support
/// folder, across threads and processes. Blocks until the lock is free.
class RunLock {
public:
    /// Absent ("busy") when the support folder is not private or the lock cannot be taken.
    static std::optional<RunLock> acquire(const DedupContext& context);
    /// `acquire` without waiting: absent at once while another run holds the lock.
    static std::optional<RunLock> tryAcquire(const DedupContext& context);
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&&) = delete;
    RunLock(const RunLock&) = delete;
    ~RunLock();

    /// Runs `body` under the lock; absent when the lock could not be taken.
    template <typename F>
    static auto withLock(const DedupContext& context, F&& body) -> std::optional<decltype(body())> {
        auto lock = acquire(context);
        if (!lock) return std::nullopt;
        return body();
    }

private:
    explicit RunLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace DedupKit
