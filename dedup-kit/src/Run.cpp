#include "DedupKit/Run.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "DedupKit/FileSystem.hpp"
#include "DedupKit/Journal.hpp"
#include "DedupKit/Reclaimer.hpp"
#include "FoldedFile.hpp"
#include "PathAt.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Mounts.hpp"

namespace DedupKit {
namespace {

// Whether the undo shares the ranges a line shared before its fold again: with its
// keeper, or with another copy of the run, restored before it.
bool sharesAgain(const FoldResult& e, const std::unordered_set<std::string>& listed) {
    return e.sharedWith && (*e.sharedWith == e.keeper || listed.count(*e.sharedWith));
}

// Whether a mount made since the share hides the folder of a line's file: the name then
// finds nothing, though the file the run folded may lie beneath, still shared, with this
// line as the only way back. A name with nothing mounted over it that finds nothing is a
// file moved away or deleted.
bool hiddenByMount(const FoldResult& line) {
    std::string folder = detail::parentPath(line.path);
    std::optional<Platform::FileStatus> at;
    for (;;) {
        at = Platform::fileStatus(folder);
        if (at && S_ISDIR(at->mode)) break;
        if (folder.empty() || folder == "/") return false;
        folder = detail::parentPath(folder);
    }
    // The share folded a copy only on its keeper's mount: a keeper reached now through
    // another mount than the copy's folder has a mount between them.
    if (const auto keeper = Platform::fileStatus(line.keeper);
        keeper && S_ISREG(keeper->mode) && keeper->mount && at->mount)
        return *keeper->mount != *at->mount;
    // Neither in reach: hidden where the folder now lies on a mount placed below a mount of
    // the line's own volume (another disk, or a folder of the same volume bound over it).
    if (!line.identity) return false;
    std::error_code ec;
    const std::string resolved = std::filesystem::canonical(folder, ec).string();
    const auto mounts = Platform::readMounts();
    if (ec || !mounts) return false;
    const Platform::MountEntry* holding = Platform::mountHolding(resolved, *mounts);
    if (!holding) return false;
    for (const auto& m : *mounts) {
        if (&m == holding || m.mountPoint.size() >= holding->mountPoint.size()) continue;
        const bool above = m.mountPoint == "/" || holding->mountPoint.rfind(m.mountPoint + "/", 0) == 0;
        if (!above) continue;
        const auto root = Platform::fileStatus(m.mountPoint);
        if (root && static_cast<std::int64_t>(root->device) == line.identity->device) return true;
    }
    return false;
}

}  // namespace

std::vector<Run> Run::all(const DedupContext& context) {
    std::vector<Run> runs;
    const auto folder = context.journalFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return runs;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        const auto dot = name.find_last_of('.');
        if (dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "jsonl") names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const auto url = folder / name;
        const Journal journal(url);
        const auto entries = Journal::effective(journal.entries());
        if (entries.empty()) continue;
        Run run;
        run.journal = url;
        struct stat st {};
        run.date = ::stat(url.c_str(), &st) == 0
                       ? std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)))
                       : std::chrono::system_clock::time_point::min();
        run.files = static_cast<std::int64_t>(entries.size());
        for (const auto& e : entries) {
            run.bytes += e.creditedBytes();
            run.estimated |= e.creditEstimated();
        }
        run.undoBytes = undoTakes(entries);
        std::unordered_set<std::string> listed;
        for (const auto& e : entries) listed.insert(e.path);
        for (const auto& e : entries) {
            if (e.partner && listed.count(*e.partner)) continue;  // shared with it again: nothing taken
            run.undoEstimated |= !e.ownBytes || e.ownEstimated;
            std::int64_t held = e.heldElsewhere.value_or(0);
            if (sharesAgain(e, listed))
                for (const auto& [offset, length] : e.sharedRanges) held -= static_cast<std::int64_t>(length);
            run.heldSeen |= held > 0;
        }
        // The fold's own tally tells what df measured, while no undo has touched the run.
        const auto tallies = journal.tallies();
        if (tallies.size() == 1 && tallies.front().kind == RunTally::Kind::fold)
            run.measured = tallies.front().measured;
        runs.push_back(std::move(run));
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.date > b.date; });
    return runs;
}

std::int64_t Run::undoTakes(const std::vector<FoldResult>& entries) {
    std::unordered_set<std::string> listed;
    for (const auto& e : entries) listed.insert(e.path);
    std::int64_t sum = 0;
    for (const auto& e : entries) {
        // Shared with its partner again once that one is restored: nothing more.
        if (e.partner && listed.count(*e.partner)) continue;
        std::int64_t own = e.undoBytes();
        if (sharesAgain(e, listed))
            for (const auto& [offset, length] : e.sharedRanges) own -= static_cast<std::int64_t>(length);
        sum += std::max<std::int64_t>(own, 0);
    }
    return sum;
}

void Run::recoverInterrupted(const DedupContext& context) {
    if (auto lock = RunLock::tryAcquire(context)) Safety::cleanUpInterrupted(context);
}

namespace {

// A file whose extents the kernel flags as shared with nothing holds its own storage
// already (an earlier undo restored it, or the user rewrote it): nothing to give back.
bool holdsOwnStorage(const FoldResult& e) {
    const auto found = FileSystem::extents(e.path, e.size);
    if (!found) return false;
    return std::none_of(found->begin(), found->end(),
                        [](const FileSystem::Extent& x) { return (x.flags & Platform::FileExtents::sharedFlag) != 0; });
}

// A line for a copy whose data all lay in its keeper's storage before its run (a record
// from a version that took another run's share as its own): the undo's aim, that state,
// is what the file is in while it still lies there, and nothing is to be done.
bool sharedWithKeeperBefore(const FoldResult& e) {
    if (e.sharedWith != e.keeper || !e.holes) return false;
    const auto whole = [&](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
        std::uint64_t covered = 0;
        for (const auto& [offset, length] : ranges) covered += length;
        for (const auto& [offset, length] : *e.holes) covered += length;
        return covered >= static_cast<std::uint64_t>(std::max<std::int64_t>(e.size, 0));
    };
    if (!whole(e.sharedRanges)) return false;
    const auto mine = FileSystem::extents(e.path, e.size);
    const auto theirs = mine ? FileSystem::extents(e.keeper, e.size) : std::nullopt;
    return theirs && whole(FileSystem::sameStorageRanges(*mine, *theirs));
}

// For a line that names its file only by path: the identity of the file at that name
// where the kernel tells it is the one the share acted on, by the storage it holds: it
// still lies where its keeper does (what the fold made of it), or it holds its own and
// nothing is to be given back. Read first, so that the restore then opens this very file.
std::optional<FileIdentity> sharedFileAt(const FoldResult& e) {
    const auto identity = FileSystem::identity(e.path);
    if (!identity) return std::nullopt;
    const auto mine = FileSystem::extents(e.path, e.size);
    if (!mine) return std::nullopt;
    const bool own = std::none_of(mine->begin(), mine->end(), [](const FileSystem::Extent& x) {
        return (x.flags & Platform::FileExtents::sharedFlag) != 0;
    });
    if (own) return identity;
    const auto theirs = FileSystem::extents(e.keeper, e.size);
    return theirs && FileSystem::sharesStorage(*mine, *theirs) ? identity : std::nullopt;
}

}  // namespace

Run::UndoResult Run::undo(const DedupContext& context,
                          const std::function<void(std::int64_t, std::int64_t)>& progress) const {
    UndoResult result;
    const bool supportReady = context.ensurePrivateSupportFolder();
    auto lock = supportReady ? RunLock::acquire(context) : std::nullopt;
    if (!lock) {
        result.error = supportReady ? "busy" : "support folder unavailable";
        return result;
    }
    Safety::cleanUpInterrupted(context);
    Journal file(journal);
    const auto lines = file.read();
    if (!lines) {
        // A run undone to its last file has no record left: undone again, say that, not
        // that a record which is not there could not be read.
        std::error_code ec;
        const bool gone =
            std::filesystem::symlink_status(journal, ec).type() == std::filesystem::file_type::not_found;
        result.error = gone ? "record gone" : "journal unreadable";
        return result;
    }
    const auto entries = Journal::effective(*lines);
    const auto n = static_cast<std::int64_t>(entries.size());
    // Every volume the run's files lie on, each once.
    std::vector<std::string> measured;
    for (const auto& e : entries)
        if (FileSystem::stat(e.path)) measured.push_back(detail::parentPath(e.path));
    result.freeBefore = FileSystem::settledFreeSpace(measured);
    result.dataBefore = FileSystem::dataSpaceUsed(measured);
    std::unordered_set<std::string> pending;
    for (const auto& e : entries) pending.insert(e.path);
    std::vector<FoldResult> kept, settled;
    auto openFiles = std::make_shared<OpenFiles>(context.policy.checksOpenFiles);
    const Reclaimer refolder(context, std::nullopt, nullptr, {}, openFiles);

    // The record keeps exactly the files still to restore. Where it cannot be replaced
    // (a full disk, a folder that refuses new files) the restored ones are withdrawn by
    // lines appended to it, which only the file itself must allow.
    // What a restore took is the storage the file holds now and did not before, each
    // place counted once over the undo: a file shared again with a copy restored
    // earlier takes nothing more. Read from the file's own extents, not from the
    // volume's free space, which other programs move as well.
    std::map<std::uint64_t, std::uint64_t> takenPlaces;  // physical start to end
    // Restored files with where their data lay before, measured once the volume has
    // committed the restores: reading a file's extents forces its writeback, and one
    // by one that would wait for every file in turn.
    std::vector<std::pair<FoldResult, std::optional<std::vector<FileSystem::Extent>>>> restoredFiles;
    auto countTaken = [&](const FoldResult& e, const std::optional<std::vector<FileSystem::Extent>>& before) {
        const auto now = before ? FileSystem::extents(e.path, e.size) : std::nullopt;
        if (!now) {
            // Unread, the most it can have taken stands in: what it had before the share,
            // never what the share released (a snapshot may have kept that).
            result.taken += e.undoBytes();
            result.takenEstimated = true;
            return;
        }
        // Where an extent lies on disk: a compressed one takes its stored size there,
        // not its data's length, which would reach over its neighbours.
        const auto endOf = [](const FileSystem::Extent& x) {
            const std::uint64_t onDisk = (x.flags & Platform::FileExtents::encodedFlag) ? x.stored : x.length;
            return x.physical + std::max<std::uint64_t>(onDisk, 1);
        };
        const auto overlaps = [&](const FileSystem::Extent& x, std::uint64_t b, std::uint64_t end) {
            return x.physical < end && b < endOf(x);
        };
        // Space set aside counts as well: where the share had shared it (btrfs does), the
        // restore sets it aside anew for the file, and the volume has that much less free.
        std::vector<FileSystem::Extent> fresh;
        for (const auto& x : *now) {
            const std::uint64_t end = endOf(x);
            if (std::any_of(before->begin(), before->end(),
                            [&](const FileSystem::Extent& y) { return overlaps(y, x.physical, end); }) ||
                [&] {
                    auto it = takenPlaces.lower_bound(end);
                    return it != takenPlaces.begin() && std::prev(it)->second > x.physical;
                }())
                continue;
            fresh.push_back(x);
            takenPlaces.emplace(x.physical, end);
            result.takenEstimated |= (x.flags & Platform::FileExtents::encodedFlag) && !x.storedMeasured;
        }
        result.taken += FileSystem::storedBytes(fresh);
    };
    auto finishRecord = [&](const std::vector<FoldResult>& remaining) {
        // The restores are committed before the record stops listing them: a power cut
        // must not leave a file still shared that no record can undo. Every volume the
        // restored files lie on, once.
        std::set<std::int64_t> committed;
        for (const auto& [e, before] : restoredFiles)
            if (const auto st = FileSystem::stat(e.path); st && committed.insert(st->device).second)
                FileSystem::settledFreeSpace(detail::parentPath(e.path));
        result.freeAfter = FileSystem::settledFreeSpace(measured);
        result.dataAfter = FileSystem::dataSpaceUsed(measured);
        for (const auto& [e, before] : restoredFiles) countTaken(e, before);
        if (settled.empty()) return;  // nothing changed: the record is as true as before
        bool updated;
        if (remaining.empty()) {
            std::error_code ec;
            updated = std::filesystem::remove(journal, ec) || !ec;
        } else {
            updated = file.rewrite(remaining);
        }
        if (!updated) {
            std::vector<FoldResult> withdrawn;
            for (auto e : settled) {
                e.outcome = FoldResult::Outcome::skipped;
                e.reason = "undone";
                withdrawn.push_back(std::move(e));
            }
            updated = file.append(withdrawn);
        }
        result.recordNotUpdated = !updated;
        if (updated && !remaining.empty())
            file.append(RunTally{RunTally::Kind::undo, result.promised, -result.measuredTaken()});
    };

    detail::FoldedFileFinder finder;
    // Where each restored file is now, by the name its line records: a partner or a copy
    // it shared with that was renamed is reached at its new name.
    std::unordered_map<std::string, std::string> restoredAt;
    const auto nowAt = [&](const std::string& recorded) {
        const auto it = restoredAt.find(recorded);
        return it == restoredAt.end() ? recorded : it->second;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        const FoldResult& line = entries[static_cast<std::size_t>(i)];
        // The line as it applies now: at the name where its very file is found.
        FoldResult e = line;
        const auto found = finder.find(line);
        if (found) e.path = *found;
        const auto here = FileSystem::stat(e.path);
        const auto keeper = here ? FileSystem::stat(e.keeper) : std::nullopt;
        if (!here && hiddenByMount(line)) {
            // The file the run folded lies beneath a mount made since, out of reach until
            // it is unmounted, and stays in the record for then.
            ++result.failed;
            ++result.failures["different volume"];
            kept.push_back(line);
        } else if (!here) {
            // Moved out of reach or deleted: nothing to restore, and the name says which.
            ++result.gone;
            result.goneNames.push_back(line.path);
            pending.erase(line.path);
            settled.push_back(line);
        } else if (here->mountRoot || (keeper && !FileSystem::sameMount(*here, *keeper))) {
            // A mount now covers the name: the file the run folded lies beneath it, out
            // of reach until it is unmounted, and stays in the record for then.
            ++result.failed;
            ++result.failures["different volume"];
            kept.push_back(line);
        } else if (line.identity && !found) {
            // Another file has the name now (moved in, copied over): the one the share
            // acted on is elsewhere or gone, and this one is the user's own. Both stay as
            // they are; the line stays for when the folded file is back at its name.
            ++result.failed;
            ++result.failures["replaced since the share"];
            result.replacedNames.push_back(line.path);
            kept.push_back(line);
        } else if (!line.identity && !(e.identity = sharedFileAt(e))) {
            // A line that names no file by its identity (written by an older version, or
            // damaged): another file at its name is the user's own, left as it is.
            ++result.failed;
            ++result.failures["not the shared file"];
            kept.push_back(line);
        } else {
            bool done = false;
            const auto held = FileSystem::extents(e.path, e.size);
            if (e.partner && !pending.count(*e.partner) && FileSystem::stat(nowAt(*e.partner))) {
                // Sharing with the partner again costs no space; it is what the run found.
                if (refolder.fold(e.path, nowAt(*e.partner), e.size, std::nullopt, false).outcome ==
                    FoldResult::Outcome::folded)
                    done = true;
            }
            if (!done && (holdsOwnStorage(e) || sharedWithKeeperBefore(e))) {
                ++result.alreadyPrivate;
                pending.erase(line.path);
                settled.push_back(line);
                if (progress) progress(i + 1, n);
                continue;
            }
            if (!done) {
                // The restore writes the file's own data again, whatever the share
                // released: a snapshot holding it freed nothing, yet takes nothing back.
                if (FileSystem::availableSpace(e.path) < e.undoBytes() + context.policy.undoReserveBytes) {
                    std::vector<FoldResult> remaining = kept;
                    remaining.insert(remaining.end(), entries.begin() + i, entries.end());
                    result.stoppedForSpace = true;
                    // The failed ones are counted as failed already.
                    result.remaining = n - i;
                    result.remainingBytes = undoTakes(remaining);
                    finishRecord(remaining);
                    if (progress) progress(i + 1, n);
                    return result;
                }
                // What it shared with another copy before the run, it shares with that
                // copy again once that one has its own storage back.
                std::optional<Unfolder::SharedBefore> sharedBefore;
                if (e.sharedWith && !pending.count(*e.sharedWith))
                    sharedBefore = Unfolder::SharedBefore{nowAt(*e.sharedWith), e.sharedRanges};
                const auto unfolded =
                    Unfolder::unfold(e.path, context, openFiles, e.holes, e.identity, sharedBefore);
                if (unfolded) {
                    done = true;
                } else {
                    ++result.failed;
                    ++result.failures[unfolded.reason];
                    kept.push_back(line);
                }
            }
            if (done) {
                restoredFiles.emplace_back(e, held);
                ++result.restored;
                result.promised += e.creditedBytes();
                if (e.path != line.path) {
                    result.restoredElsewhere.emplace_back(line.path, e.path);
                    restoredAt.emplace(line.path, e.path);
                }
                pending.erase(line.path);
                settled.push_back(line);
            }
        }
        if (progress) progress(i + 1, n);
    }
    finishRecord(kept);
    return result;
}

}  // namespace DedupKit
