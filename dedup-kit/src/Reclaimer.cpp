// Opens the user's files to verify and clone them: the dedup engine's very job.
#include "DedupKit/Reclaimer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "DedupKit/Scanner.hpp"
#include "PathAt.hpp"
#include "Holes.hpp"
#include "Platform/FileHandles.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/RangeSharing.hpp"
#include "Platform/PageCache.hpp"
#include "Platform/ReadLease.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/Xdg.hpp"

namespace DedupKit {

using detail::UniqueFd;

bool OpenFiles::isOpen(const FileSystem::Stat& stat) {
    if (!m_enabled) return false;
    std::lock_guard guard(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (!m_checked || now - *m_checked > std::chrono::seconds(2)) {
        m_files = FileSystem::filesOpenForWriting();
        m_checked = std::chrono::steady_clock::now();
    }
    return m_files.count(FileSystem::FileID{stat.device, stat.inode}) > 0;
}

bool OpenFiles::isOpen(const FileSystem::Stat& stat, int fd) {
    if (!m_enabled) return false;
    switch (fd < 0 ? Platform::OpenForWriting::cannotTell : Platform::openForWritingNow(fd)) {
        case Platform::OpenForWriting::no:
            return false;
        case Platform::OpenForWriting::yes:
            return true;
        case Platform::OpenForWriting::cannotTell:
            break;
    }
    return isOpen(stat);
}

std::vector<FoldResult> ReclaimSummary::folded() const {
    std::vector<FoldResult> out;
    for (const auto& r : results)
        if (r.outcome == FoldResult::Outcome::folded) out.push_back(r);
    return out;
}

namespace {

bool isPartlyShared(const FoldResult& r) {
    return r.outcome != FoldResult::Outcome::folded && r.reason && r.reason->starts_with("partly shared: ");
}

}  // namespace

std::vector<FoldResult> ReclaimSummary::partlyShared() const {
    std::vector<FoldResult> out;
    for (const auto& r : results)
        if (isPartlyShared(r)) out.push_back(r);
    return out;
}

std::int64_t ReclaimSummary::foldedCount() const {
    return std::count_if(results.begin(), results.end(),
                         [](const FoldResult& r) { return r.outcome == FoldResult::Outcome::folded; });
}

std::int64_t ReclaimSummary::sharedCount() const {
    return std::count_if(results.begin(), results.end(), [](const FoldResult& r) {
        return r.outcome == FoldResult::Outcome::folded || isPartlyShared(r);
    });
}

std::vector<std::string> ReclaimSummary::sharedPaths() const {
    std::vector<std::string> out;
    for (const auto& r : results)
        if (r.outcome == FoldResult::Outcome::folded || isPartlyShared(r)) out.push_back(r.path);
    return out;
}

bool ReclaimSummary::sharedAny() const {
    return std::any_of(results.begin(), results.end(), [](const FoldResult& r) {
        return r.outcome == FoldResult::Outcome::folded || isPartlyShared(r);
    });
}

bool ReclaimSummary::measuredDiffers() const {
    if (freeBefore == 0 && freeAfter == 0) return false;
    const double credited = static_cast<double>(creditedBytes());
    // The records of a copy's many extents go with them, and free space shows that too.
    const double measured = static_cast<double>(dataBefore && dataAfter ? *dataBefore - *dataAfter : measuredBytes());
    const double tolerance = std::max(0.02 * std::abs(credited), 65536.0);
    // An estimate errs low: more freed than credited may be the estimate's own margin,
    // less can only be another program's doing.
    if (creditEstimated()) return measured < credited - tolerance;
    return std::abs(measured - credited) > tolerance;
}

std::int64_t ReclaimSummary::freedShown() const {
    return sharedAny() ? creditedBytes() : 0;
}

std::int64_t ReclaimSummary::creditedBytes() const {
    std::int64_t sum = 0;
    for (const auto& r : results)
        if (r.outcome == FoldResult::Outcome::folded || isPartlyShared(r)) sum += r.creditedBytes();
    return sum;
}

bool ReclaimSummary::creditEstimated() const {
    return std::any_of(results.begin(), results.end(), [](const FoldResult& r) {
        return (r.outcome == FoldResult::Outcome::folded || isPartlyShared(r)) && r.creditEstimated();
    });
}

std::int64_t ReclaimSummary::foldedBytes() const {
    std::int64_t sum = 0;
    for (const auto& r : results)
        if (r.outcome == FoldResult::Outcome::folded) sum += r.freedBytes();
    return sum;
}

std::vector<std::pair<std::string, std::int64_t>> ReclaimSummary::leftAlone() const {
    std::map<std::string, std::int64_t> counts;
    for (const auto& r : results)
        if (r.outcome != FoldResult::Outcome::folded) ++counts[r.reason.value_or("unknown")];
    std::vector<std::pair<std::string, std::int64_t>> out(counts.begin(), counts.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

Reclaimer::Reclaimer(DedupContext context, std::optional<Journal> journal,
                     std::shared_ptr<DedupCancellation> cancellation, Progress progress,
                     std::shared_ptr<OpenFiles> openFiles)
    : m_context(std::move(context)),
      m_journal(std::move(journal)),
      m_cancellation(std::move(cancellation)),
      m_progress(std::move(progress)),
      m_openFiles(openFiles ? std::move(openFiles) : std::make_shared<OpenFiles>(m_context.policy.checksOpenFiles)) {}

Reclaimer Reclaimer::standard(DedupContext context, std::shared_ptr<DedupCancellation> cancellation, Progress progress,
                              std::shared_ptr<OpenFiles> openFiles) {
    Journal journal = Journal::staged(context);
    return Reclaimer(std::move(context), std::move(journal), std::move(cancellation), std::move(progress),
                     std::move(openFiles));
}

namespace {

bool sameTimes(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The undo makes its private copy in the file's folder, else in the support folder
// when that lies on the same volume (see Unfolder); without either it could never run.
bool undoHasRoom(const detail::PathAt& at, std::int64_t device, const DedupContext& context) {
    if (::faccessat(at.parent.get(), ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
    struct stat st {};
    return !context.supportDirectory.empty() && ::stat(context.supportDirectory.c_str(), &st) == 0 &&
           static_cast<std::int64_t>(st.st_dev) == device && ::access(context.supportDirectory.c_str(), W_OK | X_OK) == 0;
}

std::string homeFolder() { return Platform::Xdg::homeDir().string(); }

// A copy that holds no data, only space set aside, has no storage key: btrfs shares such
// space like data, and there the proof is that all of it lies where the keeper's does.
bool sameReservations(const std::vector<FileSystem::Extent>& a, const std::vector<FileSystem::Extent>& b) {
    using Place = std::array<std::uint64_t, 3>;  // file offset, disk address, length
    const auto placed = [](const std::vector<FileSystem::Extent>& list) {
        std::vector<Place> out;
        for (const auto& e : list) {
            if (!(e.flags & Platform::FileExtents::unwrittenFlag)) return std::vector<Place>{};
            if (!out.empty() && out.back()[0] + out.back()[2] == e.logical && out.back()[1] + out.back()[2] == e.physical)
                out.back()[2] += e.length;
            else
                out.push_back({e.logical, e.physical, e.length});
        }
        return out;
    };
    const auto mine = placed(a);
    return !mine.empty() && mine == placed(b);
}

// Pages the scan brought in for the share go when the share is done with the file,
// folded or not.
void letGoOf(const std::string& path) {
    if (auto fd = detail::openRegularFile(path)) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace

void Reclaimer::measureOwn(Share& share, const std::vector<FileSystem::Extent>& extents) {
    // At their stored sizes: a compressed extent takes what it packed to, which is what
    // writing its data again on that volume takes, not its length (st_blocks tells the
    // length on btrfs). Where that size must be estimated, as near as the layout tells,
    // not held low as a credit is: the figure is what the undo takes.
    share.ownBytes = FileSystem::storedBytesNear(extents);
    share.ownEstimated = std::any_of(extents.begin(), extents.end(), [](const FileSystem::Extent& e) {
        return (e.flags & Platform::FileExtents::encodedFlag) && !e.storedMeasured;
    });
    std::vector<FileSystem::Extent> held;
    for (const auto& e : extents)
        if (e.flags & Platform::FileExtents::sharedFlag) held.push_back(e);
    share.heldElsewhere = held.empty() ? 0 : FileSystem::storedBytes(held);
}

struct Reclaimer::Prepared {
    FoldResult result;
    FileSystem::Stat path, keeper;
    FileSystem::Metadata before;
    UniqueFd source, target;
    std::uint64_t volume = 0;  // the copy's volume id, which its descriptor keeps
    bool dropPages = false;  // cached for this share only
    bool withdrawalLost = false;  // a fold not made whose line still stands
};

std::unique_ptr<Reclaimer::Prepared> Reclaimer::prepare(const std::string& path, const std::string& keeper,
                                                        std::int64_t size,
                                                        const std::optional<std::string>& partner,
                                                        bool waitForQuiet, FoldResult& out,
                                                        const std::optional<Share>& share) const {
    FoldResult r{path, keeper, size, FoldResult::Outcome::skipped, std::nullopt, partner, std::nullopt};
    auto leave = [&](FoldResult::Outcome outcome, std::string reason) {
        r.outcome = outcome;
        r.reason = std::move(reason);
        out = r;
        return std::unique_ptr<Prepared>();
    };
    // Each file's folder is looked up once, and every read of the file goes through that
    // folder or the file's own descriptor, opened once here and kept for the fold.
    const auto pathAt = detail::openAt(path);
    const auto keeperAt = pathAt ? detail::openAt(keeper) : std::nullopt;
    const auto ps = pathAt ? FileSystem::statAt(*pathAt) : std::nullopt;
    const auto ks = ps && keeperAt ? FileSystem::statAt(*keeperAt) : std::nullopt;
    if (!ps || !ks) return leave(FoldResult::Outcome::skipped, "file is gone");
    // A mount that appeared below the scanned folder since the scan (a bind mount of the
    // same volume included) shows other files under the old names: never folded.
    if (ps->device != ks->device || !FileSystem::sameMount(*ps, *ks))
        return leave(FoldResult::Outcome::skipped, "different volume");
    // Both descriptors must be the files just checked, not something renamed in since.
    UniqueFd source = detail::openRegularFileAt(*keeperAt);
    UniqueFd target = detail::openRegularFileAt(*pathAt);
    const auto sourceStatus = source ? Platform::fileStatusOf(source.get()) : std::nullopt;
    const auto targetStatus = target ? Platform::fileStatusOf(target.get()) : std::nullopt;
    const bool sourceIsKeeper = sourceStatus && static_cast<std::int64_t>(sourceStatus->device) == ks->device &&
                                sourceStatus->inode == ks->inode;
    const bool targetIsCopy = targetStatus && static_cast<std::int64_t>(targetStatus->device) == ps->device &&
                              targetStatus->inode == ps->inode;
    // The flag word of the copy itself; one the copy cannot be opened to read counts as none
    // here, and the fold stops below where the copy did not open as itself.
    const std::uint32_t inodeFlags = targetIsCopy ? Platform::inodeFlagsOf(target.get()) : 0;
    if (ps->links != 1 || (ps->flags & FileSystem::protectedFlags) || ps->uid != Platform::ownUserId() ||
        (inodeFlags & FileSystem::protectedFlags))
        return leave(FoldResult::Outcome::skipped, "protected file");
    if (ps->size != size || ks->size != size) return leave(FoldResult::Outcome::changed, "size changed");
    if (!undoHasRoom(*pathAt, ps->device, m_context)) return leave(FoldResult::Outcome::skipped, "folder not writable");
    // What the fold frees is the copy's data the keeper does not hold yet, at its size
    // on disk; preallocated space stays the copy's own.
    Share own;
    if (share) {
        r.allocated = share->freed;
        r.sharedWith = share->sharedWith;
        r.sharedRanges = share->sharedRanges;
        own = *share;
    } else if (auto mine = targetIsCopy ? FileSystem::extentsOf(target.get(), size) : std::nullopt) {
        const auto theirs = sourceIsKeeper ? FileSystem::extentsOf(source.get(), size) : std::nullopt;
        FileSystem::markHolders({&*mine}, {path});
        r.allocated = FileSystem::freedBySharing(*mine, theirs.value_or(std::vector<FileSystem::Extent>{}),
                                                 FileSystem::unwrittenStaysPrivate(path));
        measureOwn(own, *mine);
    } else {
        r.allocated = ps->blocks * 512;
    }
    if (waitForQuiet) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        const auto latest = std::max(ps->mtime.tv_sec, ps->ctime.tv_sec);
        if (!(seconds - m_context.policy.quietSeconds > static_cast<double>(latest)))
            return leave(FoldResult::Outcome::skipped, "changed in the last few minutes");
    }
    // Asked through the descriptors the fold goes on with, where they are the files
    // just checked.
    if (m_openFiles->isOpen(*ps, targetIsCopy ? target.get() : -1) ||
        m_openFiles->isOpen(*ks, sourceIsKeeper ? source.get() : -1))
        return leave(FoldResult::Outcome::skipped, "open in another app");
    const auto before = targetIsCopy ? FileSystem::metadataOf(*targetStatus, inodeFlags, *pathAt)
                                     : FileSystem::metadata(path);
    if (!before) return leave(FoldResult::Outcome::failed, "could not read metadata");
    if (!sourceIsKeeper || !targetIsCopy) return leave(FoldResult::Outcome::changed, "file changed during fold");
    // Data kept within the file system's own records has no extent a fold could
    // release, and sharing it is not possible.
    if (FileSystem::holdsInlineData(target.get()))
        return leave(FoldResult::Outcome::skipped, "stored inline");
    // A copy of no data at all holds at most space set aside, which a volume that keeps
    // that per file (XFS) never shares: the kernel answers that it shared the range, yet
    // nothing moved and nothing is freed.
    if (size > 0 && FileSystem::unwrittenStaysPrivate(path))
        if (const auto data = Platform::dataRanges(target.get(), static_cast<std::uint64_t>(size)); data && data->empty())
            return leave(FoldResult::Outcome::skipped, "holds no data");
    // Kept in the announcement, so that even a fold a crash cut short is undone to the
    // file's own layout.
    r.holes = detail::holes(target.get(), static_cast<std::uint64_t>(size));
    // A copy whose every byte of data lies in its keeper's storage already (another run
    // shared it since this one looked) has nothing this run could do: it is no fold of
    // this run, and a line for it would be undone by sharing it with its keeper again.
    if (share && r.sharedWith == keeper && r.holes) {
        std::uint64_t covered = 0;
        for (const auto& [offset, length] : r.sharedRanges) covered += length;
        for (const auto& [offset, length] : *r.holes) covered += length;
        if (covered >= static_cast<std::uint64_t>(size)) return leave(FoldResult::Outcome::skipped, "already shared");
    }
    // Where the extents could not be read, the allocated blocks are all that is known,
    // and on a volume that compresses they tell the data's length: an estimate.
    r.ownBytes = own.ownBytes.value_or(ps->blocks * 512);
    r.ownEstimated = own.ownBytes ? own.ownEstimated : true;
    r.heldElsewhere = own.heldElsewhere;
    // The file this line is about, as the kernel names it: an undo acts on nothing else.
    r.identity = FileSystem::identityOf(target.get(), *targetStatus);

    auto prepared = std::make_unique<Prepared>();
    prepared->result = r;
    prepared->path = *ps;
    prepared->keeper = *ks;
    prepared->volume = r.identity->volume;
    prepared->before = *before;
    prepared->source = std::move(source);
    prepared->target = std::move(target);
    return prepared;
}

std::optional<std::string> Reclaimer::announce(const std::vector<Prepared*>& batch) const {
    if (!m_journal || batch.empty()) return std::nullopt;
    std::vector<FoldResult> lines;
    for (const Prepared* p : batch) {
        lines.push_back(p->result);
        lines.back().outcome = FoldResult::Outcome::folded;
    }
    if (m_journal->append(lines)) return std::nullopt;
    return errno == ENOSPC || errno == EDQUOT ? "disk full" : "could not write the journal";
}

FoldResult Reclaimer::finish(Prepared& p) const {
    // Past this point a fold that is not made withdraws its announced line, unless the
    // kernel already shared part of it: that part lies at the keeper's addresses, so
    // the line stays, the run keeps it and its undo gives it back.
    FoldResult& r = p.result;
    const auto& path = r.path;
    const auto& keeper = r.keeper;
    const auto size = r.size;
    const FileSystem::Stat* ps = &p.path;
    const auto& before = p.before;
    std::uint64_t shared = 0;
    auto withdraw = [&](FoldResult::Outcome outcome, std::string reason) {
        r.outcome = outcome;
        if (shared > 0) {
            r.reason = "partly shared: " + reason;
            return r;
        }
        r.reason = std::move(reason);
        if (m_journal && !m_journal->append(r)) p.withdrawalLost = true;
        return r;
    };

    // Pages the kernel reads only to compare this copy leave the cache again after.
    const bool copyCached = !p.dropPages && Platform::fullyCached(p.target.get(), size);
    // What the copy releases is read from its own extents around the fold: another
    // program's writes or deletes elsewhere on the volume do not move it. Between the
    // kernel's steps the part not folded yet is read again: storage another program
    // cloned from the copy meanwhile stays held by that clone.
    const auto held = FileSystem::extentsOf(p.target.get(), size);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> takenMeanwhile;
    bool unwatched = false;
    // A clone that came between one look and the kernel's next step took that step's
    // storage too, and the copy no longer shows it: where a look first finds the rest
    // shared anew, the part folded since the look before is held as well.
    std::vector<std::uint64_t> sharedSeen;
    if (held)
        for (const auto& e : *held)
            if (e.flags & Platform::FileExtents::sharedFlag) sharedSeen.push_back(e.physical);
    std::uint64_t lookedAt = 0;
    const auto watch = [&](std::uint64_t at) {
        if (!held || at == 0) return;
        const auto now = FileSystem::extentsOf(p.target.get(), size, false);
        if (!now) {
            unwatched = true;
            return;
        }
        bool anew = false;
        std::vector<std::uint64_t> sharedNow;
        for (const auto& e : *now)
            if ((e.flags & Platform::FileExtents::sharedFlag) && e.logical + e.length > at) {
                takenMeanwhile.emplace_back(e.physical, e.physical + std::max<std::uint64_t>(e.length, 1));
                sharedNow.push_back(e.physical);
                anew |= std::find(sharedSeen.begin(), sharedSeen.end(), e.physical) == sharedSeen.end();
            }
        if (anew)
            for (const auto& e : *held)
                if (e.logical < at && e.logical + e.length > lookedAt)
                    takenMeanwhile.emplace_back(e.physical, e.physical + std::max<std::uint64_t>(e.length, 1));
        sharedSeen = std::move(sharedNow);
        lookedAt = at;
    };
    // Asked again at the act, of the file the kernel is to share into: a program that
    // opened it for writing since the look (the batch's other folds and its record came
    // between) keeps it as it is. The kernel compares under its own lock, so a write
    // that starts later cannot slip into what it shares.
    if (m_openFiles->isOpen(*ps, p.target.get())) {
        if (!copyCached) ::posix_fadvise(p.target.get(), 0, 0, POSIX_FADV_DONTNEED);
        return withdraw(FoldResult::Outcome::skipped, "open in another app");
    }
    const auto error = Platform::dedupeRange(p.source.get(), p.target.get(), 0,
                                           static_cast<std::uint64_t>(size), &shared, watch);
    if (!copyCached) ::posix_fadvise(p.target.get(), 0, 0, POSIX_FADV_DONTNEED);
    // The file the kernel shared, read through the descriptor it shared into: a copy
    // renamed or changed meanwhile is recorded as what it became, not as what now has
    // its old name, so its undo refuses the other file rather than act on it.
    const auto openNow = Platform::fileStatusOf(p.target.get());
    if (openNow) r.identity = FileSystem::identityOf(p.target.get(), *openNow, p.volume);
    // The name is looked up afresh: a copy whose folder moved meanwhile is no longer
    // at the name the record would keep.
    const auto afterAt = detail::openAt(path);
    const auto after = afterAt ? FileSystem::statAt(*afterAt) : std::nullopt;
    const bool changed = !after || after->device != ps->device || after->inode != ps->inode ||
                         after->size != size || after->links != 1 || after->flags != ps->flags ||
                         !sameTimes(after->mtime, ps->mtime) || !sameTimes(after->ctime, ps->ctime);
    // Renamed meanwhile, the file the kernel shared lies at another name: the record
    // keeps that name, where its undo finds it. Its data is what it was where only the
    // name moved (the rename changes its change time, nothing else), and what it released
    // is read as for any other copy.
    bool onlyRenamed = false;
    if (!after || after->device != ps->device || after->inode != ps->inode) {
        if (auto name = Platform::currentNameOf(p.target.get()); name && name->native() != path) {
            r.movedTo = name->native();
            onlyRenamed = openNow && openNow->size == size && openNow->links == 1 &&
                          sameTimes(openNow->modified, ps->mtime) &&
                          (Platform::inodeFlagsOf(p.target.get()) & FileSystem::protectedFlags) == 0;
        }
    }
    std::optional<std::vector<FileSystem::Extent>> storageNow;
    if (shared > 0) {
        // A copy written, cut or given other rights during its fold, still at its name or
        // renamed: only what it let go where it now shares is the fold's doing. One no
        // name holds any more, or whose steps were not all seen, is credited nothing that
        // was not seen.
        const bool stillNamed = (after && after->device == ps->device && after->inode == ps->inode) || r.movedTo;
        storageNow = held && stillNamed && !unwatched ? FileSystem::extentsOf(p.target.get(), size, false)
                                                      : std::nullopt;
        const auto& now = storageNow;
        if (now) {
            const bool piecesFreed = Platform::fileSystemKindOf(p.target.get()) != Platform::FileSystemKind::btrfs;
            const auto gave = FileSystem::released(
                !changed || onlyRenamed ? *held : FileSystem::nowShared(*held, *now, piecesFreed), *now,
                takenMeanwhile);
            r.released = gave.bytes;
            r.releasedEstimated = gave.estimated;
        } else {
            r.released = 0;
            r.releasedEstimated = false;
        }
    }
    if (error) {
        const bool differs = *error == "contents differ";
        return withdraw(differs ? FoldResult::Outcome::changed : FoldResult::Outcome::failed, *error);
    }
    if (changed) return withdraw(FoldResult::Outcome::changed, "file changed during fold");
    // Unchanged, the name holds the file the descriptor holds: what is read of it
    // through the descriptor is what the name shows.
    const auto kept = openNow ? FileSystem::metadataOf(*openNow, Platform::inodeFlagsOf(p.target.get()), *afterAt)
                              : FileSystem::metadata(path);
    if (!kept || !(*kept == before))
        return withdraw(FoldResult::Outcome::skipped,
                        "metadata could not be kept exactly (" +
                            (kept ? FileSystem::differences(before, *kept) : std::string("unreadable")) + ")");
    // The proof that the copy now lies where the keeper does: the copy's storage as it
    // is after the fold, and the keeper's, read through the descriptor the kernel shared
    // from while the keeper's name still holds that file.
    if (!storageNow) storageNow = FileSystem::extentsOf(p.target.get(), size, false);
    const auto keyPath = storageNow ? FileSystem::storageKey(*storageNow) : std::nullopt;
    const auto keeperNow = FileSystem::stat(keeper);
    const auto keeperStorage = keeperNow && keeperNow->device == p.keeper.device && keeperNow->inode == p.keeper.inode
                                   ? FileSystem::extentsOf(p.source.get(), size, false)
                                   : std::nullopt;
    const bool proven = storageNow && keeperStorage &&
                        (keyPath ? keyPath == FileSystem::storageKey(*keeperStorage)
                                 : sameReservations(*storageNow, *keeperStorage));
    if (!proven) return withdraw(FoldResult::Outcome::changed, "file changed during fold");
    r.outcome = FoldResult::Outcome::folded;
    r.reason.reset();
    return r;
}

FoldResult Reclaimer::fold(const std::string& path, const std::string& keeper, std::int64_t size,
                           const std::optional<std::string>& partner, bool waitForQuiet) const {
    FoldResult out;
    auto prepared = prepare(path, keeper, size, partner, waitForQuiet, out);
    if (!prepared) return out;
    if (auto refused = announce({prepared.get()})) {
        prepared->result.outcome = FoldResult::Outcome::failed;
        prepared->result.reason = *refused;
        return prepared->result;
    }
    return finish(*prepared);
}

ReclaimSummary Reclaimer::reclaim(const std::vector<DuplicateGroup>& groups) const {
    ReclaimSummary summary;
    if (m_journal) summary.journal = m_journal->url();
    std::string measured = homeFolder();
    if (!groups.empty() && !groups.front().keeper().empty()) measured = groups.front().keeper();
    else if (char* real = ::realpath(measured.c_str(), nullptr)) {
        measured = real;
        std::free(real);
    }
    const bool supportReady = m_context.ensurePrivateSupportFolder();
    auto lock = supportReady ? RunLock::acquire(m_context) : std::nullopt;
    if (!lock) {
        summary.refused = supportReady ? "busy" : "support folder unavailable";
        summary.freeBefore = summary.freeAfter = FileSystem::freeSpace(measured);
        return summary;
    }
    Safety::cleanUpInterrupted(m_context);
    // The cross-check covers every volume the share touches, each once: a share over two
    // volumes read on one would take the other's release for another program's change.
    std::vector<std::string> volumes{measured};
    for (const auto& g : groups)
        if (!g.keeper().empty()) volumes.push_back(g.keeper());
    summary.freeBefore = FileSystem::settledFreeSpace(volumes);
    summary.dataBefore = FileSystem::dataSpaceUsed(volumes);

    struct Task {
        std::string path, keeper;
        std::int64_t size;
        std::optional<std::string> partner;
        bool dropPages, dropKeeperPages;  // the scan brought them into the cache for this share
        Share share;
    };
    // What each cluster frees is asked of the extents as they are now, group by group:
    // storage held outside the group frees nothing, storage two clusters share counts
    // once, and what a copy shares with an earlier one is kept for its undo.
    std::vector<std::vector<Share>> shares(groups.size());
    concurrentPerform(groups.size(), [&](std::size_t gi) {
        const auto& g = groups[gi];
        if (g.clusters.size() < 2 || g.clusters.front().empty()) return;
        std::vector<std::optional<std::vector<FileSystem::Extent>>> found(g.clusters.size());
        std::vector<FileSystem::ClusterStorage> storage;
        std::vector<std::vector<FileSystem::Extent>*> copies;
        std::vector<std::string> foldFiles;
        for (std::size_t c = 0; c < g.clusters.size(); ++c) {
            if (!g.clusters[c].empty()) found[c] = FileSystem::extents(g.clusters[c].front(), g.size);
            if (c == 0) continue;
            if (found[c]) copies.push_back(&*found[c]);
            foldFiles.insert(foldFiles.end(), g.clusters[c].begin(), g.clusters[c].end());
        }
        FileSystem::markHolders(copies, foldFiles);
        for (std::size_t c = 0; c < g.clusters.size(); ++c)
            storage.push_back({found[c] ? &*found[c] : nullptr, g.clusters[c].size()});
        const auto freed = FileSystem::freedByClusters(
            storage, g.size, FileSystem::unwrittenStaysPrivate(g.clusters.front().front()));
        auto& mine = shares[gi];
        mine.resize(g.clusters.size());
        for (std::size_t c = 1; c < g.clusters.size(); ++c) {
            mine[c].freed = freed[c];
            if (found[c]) measureOwn(mine[c], *found[c]);
            if (!found[c] ||
                std::none_of(found[c]->begin(), found[c]->end(), [](const FileSystem::Extent& e) {
                    return (e.flags & Platform::FileExtents::sharedFlag) != 0;
                }))
                continue;
            for (std::size_t earlier = 1; earlier < c; ++earlier) {
                if (!found[earlier]) continue;
                auto ranges = FileSystem::sameStorageRanges(*found[c], *found[earlier]);
                if (ranges.empty()) continue;
                mine[c].sharedWith = g.clusters[earlier].front();
                mine[c].sharedRanges = std::move(ranges);
                break;
            }
            // Storage it shared with its keeper already freed nothing; its undo leaves
            // that shared, or it would take more than the fold gave.
            if (!mine[c].sharedWith && found[0])
                if (auto ranges = FileSystem::sameStorageRanges(*found[c], *found[0]); !ranges.empty()) {
                    mine[c].sharedWith = g.clusters[0].front();
                    mine[c].sharedRanges = std::move(ranges);
                }
        }
    }, Scanner::readerThreads());
    std::vector<Task> tasks;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const auto& g = groups[gi];
        if (g.clusters.size() < 2 || g.clusters.front().empty()) continue;
        const std::string keeper = g.clusters.front().front();
        for (std::size_t c = 1; c < g.clusters.size(); ++c) {
            const auto& cluster = g.clusters[c];
            if (cluster.empty()) continue;
            const auto broughtIn = [&](const std::string& path) { return g.pagesCached && !g.cachedBefore.count(path); };
            tasks.push_back({cluster.front(), keeper, g.size, std::nullopt, broughtIn(cluster.front()), broughtIn(keeper),
                             shares[gi][c]});
            // A cluster's other files free nothing more; an undo that cannot share them
            // with the first again takes what the first freed.
            // They lie where the first does, and take what it takes.
            Share others = shares[gi][c];
            others.sharedWith.reset();
            others.sharedRanges.clear();
            for (std::size_t i = 1; i < cluster.size(); ++i)
                tasks.push_back({cluster[i], keeper, g.size, cluster.front(), broughtIn(cluster[i]), broughtIn(keeper),
                                 others});
        }
    }
    const auto n = static_cast<std::int64_t>(tasks.size());
    // Announcements are made durable a batch at a time: one flush of the journal per
    // batch instead of one per fold, and each line still precedes its fold. A batch is
    // made of whole chunks, a chunk being at most kBatch copies of one keeper, so no
    // keeper's copies are folded by two threads at once. A flush waits on the disk while
    // every fold thread waits on it, and on a busy disk that costs more than the folds
    // of a batch: batches are large. What a crash leaves announced and not folded the
    // next clean-up sets right from the extents, however many lines that is.
    constexpr std::size_t kBatch = 256;
    struct Chunk {
        std::size_t begin, end;
        std::size_t keeper;  // index into keeperCached
        bool firstOfKeeper, lastOfKeeper;
    };
    std::vector<Chunk> chunks;
    std::size_t keepers = 0;
    for (std::size_t i = 0; i < tasks.size();) {
        std::size_t last = i + 1;
        while (last < tasks.size() && tasks[last].keeper == tasks[i].keeper) ++last;
        for (std::size_t at = i; at < last; at += kBatch)
            chunks.push_back({at, std::min(last, at + kBatch), keepers, at == i, at + kBatch >= last});
        ++keepers;
        i = last;
    }
    // A keeper is read once for all its copies and leaves the cache after the last
    // one, unless it was there before.
    std::vector<char> keeperCached(keepers, 1);
    // The kernel compares every page of a copy with its keeper's and then lets the
    // copy's own pages go: work for a CPU per keeper, so several keepers are folded
    // side by side; not many, for the folds take the same volume's tree locks and past a
    // few threads spin on them (see Scanner::walkerThreads).
    const std::size_t width = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    std::vector<std::optional<FoldResult>> results(tasks.size());
    std::atomic<bool> recordLost{false};
    std::mutex progressLock;
    std::int64_t reported = 0;
    bool cancelled = false;
    for (std::size_t c = 0; c < chunks.size() && !cancelled;) {
        std::size_t cEnd = c, count = 0;
        while (cEnd < chunks.size() && count < kBatch) count += chunks[cEnd].end - chunks[cEnd].begin, ++cEnd;
        const std::size_t begin = chunks[c].begin, end = chunks[cEnd - 1].end;
        std::vector<FoldResult> ready(end - begin);
        std::vector<std::unique_ptr<Prepared>> prepared(end - begin);
        concurrentPerform(
            end - begin,
            [&](std::size_t k) {
                const Task& t = tasks[begin + k];
                prepared[k] = prepare(t.path, t.keeper, t.size, t.partner, true, ready[k], t.share);
                if (prepared[k]) prepared[k]->dropPages = t.dropPages;
            },
            width);
        std::vector<Prepared*> batch;
        for (const auto& slot : prepared)
            if (slot) batch.push_back(slot.get());
        const auto refused = announce(batch);
        concurrentPerform(
            cEnd - c,
            [&](std::size_t q) {
                const Chunk& chunk = chunks[c + q];
                UniqueFd keeperFd;
                for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
                    const Task& t = tasks[i];
                    auto& slot = prepared[i - begin];
                    if (m_cancellation && m_cancellation->isCancelled()) {
                        // Announced but never tried: the line is withdrawn, the file untouched.
                        if (slot && !refused && m_journal) {
                            slot->result.outcome = FoldResult::Outcome::skipped;
                            slot->result.reason = "cancelled";
                            if (!m_journal->append(slot->result)) recordLost = true;
                        }
                        if (t.dropPages) letGoOf(t.path);
                        continue;
                    }
                    if (!keeperFd) {
                        keeperFd = detail::openRegularFile(t.keeper);
                        if (chunk.firstOfKeeper)
                            keeperCached[chunk.keeper] =
                                !keeperFd || (!t.dropKeeperPages && Platform::fullyCached(keeperFd.get(), t.size));
                    }
                    if (m_progress) {
                        std::lock_guard guard(progressLock);
                        m_progress(reported++, n, t.path);
                    }
                    if (!slot) {
                        results[i] = ready[i - begin];
                        if (t.dropPages) letGoOf(t.path);
                    } else if (refused) {
                        slot->result.outcome = FoldResult::Outcome::failed;
                        slot->result.reason = *refused;
                        results[i] = slot->result;
                        if (t.dropPages) ::posix_fadvise(slot->target.get(), 0, 0, POSIX_FADV_DONTNEED);
                    } else {
                        results[i] = finish(*slot);
                        if (slot->withdrawalLost) recordLost = true;
                    }
                }
                if (keeperFd && chunk.lastOfKeeper && !keeperCached[chunk.keeper])
                    ::posix_fadvise(keeperFd.get(), 0, 0, POSIX_FADV_DONTNEED);
                else if (!keeperFd && chunk.lastOfKeeper && tasks[chunk.begin].dropKeeperPages)
                    letGoOf(tasks[chunk.begin].keeper);
            },
            width);
        cancelled = m_cancellation && m_cancellation->isCancelled();
        c = cEnd;
        // A cancelled share lets go of what the scan kept for the copies it never reached.
        if (cancelled)
            for (std::size_t rest = c; rest < chunks.size(); ++rest) {
                for (std::size_t i = chunks[rest].begin; i < chunks[rest].end; ++i)
                    if (tasks[i].dropPages) letGoOf(tasks[i].path);
                if (chunks[rest].lastOfKeeper && tasks[chunks[rest].begin].dropKeeperPages)
                    letGoOf(tasks[chunks[rest].begin].keeper);
            }
    }
    for (auto& result : results)
        if (result) summary.results.push_back(std::move(*result));
    // Freed extents return to the free count when the file system commits.
    summary.freeAfter = FileSystem::settledFreeSpace(volumes);
    summary.dataAfter = FileSystem::dataSpaceUsed(volumes);
    // The run's record is listed only now, and only when a fold stands, with what it
    // promised and what df measured. One that still claims a fold not made stays
    // staged: the next clean-up asks the extents which of its lines are true, as after
    // a crash.
    if (m_journal) {
        // Each shared copy's line again, now with what it released: it supersedes the
        // announcement. Lost in a crash, the run falls back to what was expected.
        std::vector<FoldResult> credits;
        for (const auto& r : summary.results)
            if (r.released && (r.outcome == FoldResult::Outcome::folded || isPartlyShared(r))) {
                credits.push_back(r);
                credits.back().outcome = FoldResult::Outcome::folded;
                credits.back().reason.reset();
            }
        if (!credits.empty()) m_journal->append(credits);
        m_journal->append(RunTally{RunTally::Kind::fold, summary.foldedBytes(), summary.measuredBytes(),
                                   summary.creditedBytes()});
        summary.recordNotUpdated = recordLost || !m_journal->seal();
    }
    if (m_progress) m_progress(n, n, "");
    return summary;
}

}  // namespace DedupKit
