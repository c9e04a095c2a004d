/*
 * Runs the scan and the clean of AI tool data and keeps the lists, selection and state an observer
 * watches. A scan replaces the item list and preselects what is recommended; a clean copies the
 * selected items into one shared CleanRun and works through them in consecutive batches. The slow
 * part of both goes through offload as a closure holding copies, and its completion callback
 * writes the results back into the members. Because the disk may change between scan and clean,
 * each batch asks again about protected paths, user data and uncommitted work right before it
 * moves anything.
 */
#include "AICleanKit/AICleaner.hpp"

#include <algorithm>
#include <map>

#include "AICleanKit/AICleanScanner.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "EngineSupport.hpp"
#include "FullCleanerKit/KeptUserData.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;
using namespace AICleanStates;

namespace {

// Why an item stayed when the Trash function told no more than that it did.
BaseKit::Sentence notMoved() {
    return BaseKit::RunTimeText::marked("not moved to the Trash");
}

// Why a worktree picked for what the scan saw must stay: git now reports uncommitted
// work the scan did not see (or cannot tell), or the user's data came into it. Runs git.
std::optional<BaseKit::Sentence> worktreeChangedSinceScan(const AICleanItem& item,
                                                          const FullCleanerKit::Survey& now,
                                                          const std::string& git) {
    const auto status = worktreeStatus(item.url, git);
    // No status at all counts as changed, and an empty one as nothing to lose. A worktree that was
    // already dirty may still go if its report equals the scanned one; worktreeStatus adds each
    // file's length and change time, so a second edit of the same file makes the reports differ.
    if (!status || (!status->empty() && status != item.scannedStatus))
        return BaseKit::Sentence(
            BaseKit::RunTimeText::marked("Left in place: it holds uncommitted work made since the scan: %1"),
            {item.url.string()});
    // Findings already in scannedKept were shown to the user before the choice was made, so only a
    // path missing from that list holds the worktree back.
    for (const FullCleanerKit::Finding& found : now.kept)
        if (std::find(item.scannedKept.begin(), item.scannedKept.end(), found.path) == item.scannedKept.end())
            return BaseKit::Sentence(
                BaseKit::RunTimeText::marked("Left in place: it now holds the user's own data: %1"),
                {found.path});
    return std::nullopt;
}

}  // namespace

// State of one clean, shared by its batches through a shared_ptr. Batches address work by index,
// so it must not be reordered or shortened before finishClean.
struct AICleaner::CleanRun : EngineSupport::TrashRun<AICleanItem> {
    std::vector<AICleanFailure> failures;
    std::vector<fs::path> gone;
};

AICleaner::AICleaner(BaseKit::Executor& owner, BaseKit::Executor& workers) : m_handoff(owner, workers) {}

// The callbacks handed to offload capture a raw this, so the handoff is closed here, before any
// member is destroyed.
AICleaner::~AICleaner() { m_handoff.close(); }

void AICleaner::notify(Property property) {
    if (m_observer) m_observer(property);
}

// A state equal to the current one is dropped without notification, unlike setGroups, which
// notifies on each call.
void AICleaner::setState(AICleanState state) {
    if (m_state == state) return;
    m_state = std::move(state);
    notify(Property::state);
}

void AICleaner::setGroups(std::vector<AICleanToolGroup> groups) {
    m_groups = std::move(groups);
    notify(Property::groups);
}

void AICleaner::setHomeURL(const fs::path& home) {
    if (m_homeURL == home) return;
    m_homeURL = home;
    notify(Property::homeURL);
}

std::int64_t AICleaner::totalCleanable() const { return EngineSupport::totalSize(m_allItems); }

std::int64_t AICleaner::selectedCleanable() const { return EngineSupport::selectedSize(m_allItems, m_selectedItems); }

// erase returns how many ids it removed, so 0 means the id was not selected and is inserted
// instead.
void AICleaner::toggleSelection(const Uuid& id) {
    if (!m_selectedItems.erase(id)) m_selectedItems.insert(id);
    notify(Property::selectedItems);
}

// finished is called when the scan ends and also when no home is set, but a call made while a scan
// is running returns without calling it.
void AICleaner::scan(std::function<void()> finished) {
    if (!m_homeURL) {
        setState({Failed{"No home directory set"}});
        if (finished) finished();
        return;
    }
    if (m_state.isScanning()) return;
    setState({Scanning{}});
    setGroups({});
    if (!m_selectedItems.empty()) {
        m_selectedItems.clear();
        notify(Property::selectedItems);
    }
    // With the old items gone, a clean requested during the scan finds no work and reports nullopt
    // instead of moving things from the previous list.
    m_allItems.clear();

    // The scanner gets all its settings here and is copied into the closure, so the background
    // work reads no member of this object.
    AICleanScanner scanner(EngineSupport::layoutFor(*m_homeURL));
    if (m_now) scanner.now = m_now;
    scanner.gitExecutable = m_git;
    offload([scanner] { return scanner.scan(); },
            [this, finished = std::move(finished)](std::vector<AICleanItem> items) {
                // The items are stored first because groups and selection are derived from them.
                // Completed is set last, so an observer that reacts to it finds all lists filled.
                m_allItems = std::move(items);
                setGroups(EngineSupport::groupByTool<AICleanToolGroup>(m_allItems));
                if (EngineSupport::selectRecommended(m_allItems, m_selectedItems)) notify(Property::selectedItems);
                const auto now = std::chrono::system_clock::now();
                if (m_lastScanDate != now) {
                    m_lastScanDate = now;
                    notify(Property::lastScanDate);
                }
                setState({Completed{}});
                if (finished) finished();
            });
}

// With nothing selected, finished gets nullopt and the failures of the previous clean stay as they
// were. Otherwise the outcome arrives from finishClean after the last batch.
void AICleaner::clean(std::function<void(std::optional<AICleanOutcome>)> finished) {
    auto run = std::make_shared<CleanRun>();
    run->work = EngineSupport::selectedOf(m_allItems, m_selectedItems);
    if (run->work.empty()) {
        if (finished) finished(std::nullopt);
        return;
    }
    run->finished = std::move(finished);
    m_lastCleanFailures.clear();
    m_lastCleanGone.clear();
    setState({Cleaning{0, static_cast<int>(run->work.size())}});
    runBatch(run, 0);
}

// Handles the items from start up to end, then calls itself from the completion with end as the
// new start, so batches never overlap. If trashBatchSize were 20, 45 items would run as 0 to 20,
// 20 to 40 and 40 to 45, and the call with start 45 finishes the clean.
void AICleaner::runBatch(const std::shared_ptr<CleanRun>& run, std::size_t start) {
    if (start >= run->work.size()) {
        finishClean(run);
        return;
    }
    const std::size_t end = std::min(start + trashBatchSize, run->work.size());
    std::vector<std::pair<AICleanItem, bool>> pairs;
    for (std::size_t i = start; i < end; ++i)
        pairs.emplace_back(run->work[i], keepsRestoreCopy(run->work[i].kind));
    SessionBackup backup = m_backup ? *m_backup : SessionBackup();
    // Three sources are tried in order: a reporting function, a plain one wrapped to report as
    // well, and the system Trash. Each answers with one entry per path, where an empty entry means
    // the path was moved.
    ReportingTrashFunction trash = m_reportingTrash;
    if (!trash && m_trash)
        trash = [plain = m_trash](const std::vector<fs::path>& paths) {
            const std::vector<bool> moved = plain(paths);
            // Everything starts as not moved and is cleared one by one, so a reply shorter than
            // the path list leaves the rest as failures.
            std::vector<std::optional<BaseKit::Sentence>> reasons(paths.size(), notMoved());
            for (std::size_t i = 0; i < moved.size() && i < reasons.size(); ++i)
                if (moved[i]) reasons[i].reset();
            return reasons;
        };
    if (!trash) {
        // Each item goes only while its name still leads to what the scan listed.
        std::map<fs::path, std::optional<Platform::FileIdentity>> listed;
        for (const auto& [item, copy] : pairs) {
            // emplace keeps the first entry for a path, so where a unit has the same path as its
            // item, the item's identity stands.
            listed.emplace(item.url, item.identity);
            for (const FullCleanerKit::CacheUnit& unit : item.units) listed.emplace(unit.path, unit.identity);
        }
        trash = [listed = std::move(listed)](const std::vector<std::filesystem::path>& paths) {
            // Must stay index-aligned with paths, so a path that was not listed still gets an
            // empty entry.
            std::vector<std::optional<Platform::FileIdentity>> identities;
            for (const fs::path& path : paths) {
                const auto found = listed.find(path);
                identities.push_back(found == listed.end() ? std::nullopt : found->second);
            }
            return DiskAnalyzerKit::BatchTrash::trashReadableReporting(paths, identities);
        };
    }
    // moved, gone and bytes have one entry per item of the batch, index 0 being the item at start;
    // failures is a list of its own length.
    struct Results {
        std::vector<bool> moved;
        std::vector<bool> gone;
        std::vector<AICleanFailure> failures;
        std::vector<std::int64_t> bytes;
    };
    offload(
        [pairs, backup, trash, whitelist = m_whitelist, home = m_homeURL.value_or(fs::path()),
         git = m_git]() -> Results {
            std::vector<fs::path> all;
            for (const auto& pair : pairs) all.push_back(pair.first.url);
            const FullCleanerKit::KeptUserData kept(EngineSupport::layoutFor(home));
            // The list may have grown since the scan, or a folder been renamed onto a
            // protected path: ask right before moving. Protected items stay, with no reason.
            const std::vector<bool> locked = EngineSupport::protectedByWhitelist(all, whitelist);
            // Every backup of the batch is taken before anything of it moves; an item
            // whose copy could not be made stays where it is.
            std::vector<bool> results(pairs.size(), false);
            std::vector<bool> gone(pairs.size(), false);
            // Measured right before the move: what is counted is what moved.
            std::vector<std::int64_t> measured(pairs.size(), 0);
            std::vector<AICleanFailure> failures;
            std::vector<fs::path> urls;
            // urls, positions and sizes run in parallel: entry k is a path to move, the item it
            // belongs to and its bytes. One item can fill several entries.
            std::vector<std::size_t> positions;
            std::vector<std::int64_t> sizes;
            // Per item: whether all it stands for may go, and how many of its moves went.
            std::vector<bool> whole(pairs.size(), true);
            // went also counts paths that vanished by other means, while trashed counts only what
            // the Trash function took. The difference later separates moved items from gone ones.
            std::vector<std::size_t> moves(pairs.size(), 0), went(pairs.size(), 0), trashed(pairs.size(), 0);
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                if (locked[i]) continue;
                const AICleanItem& item = pairs[i].first;
                // The user's data may have come into it since the scan. A worktree was
                // judged whole and shown with its reasons; the user picked it knowingly,
                // for what it held then: work committed or data come since keeps it.
                FullCleanerKit::MovePlan plan;
                if (item.kind == AICleanDataKind::worktrees) {
                    // Removed meanwhile, from another screen or by the tool itself.
                    if (DiskAnalyzerKit::BatchTrash::alreadyGone(item.url)) {
                        gone[i] = true;
                        continue;
                    }
                    // One walk serves twice: its findings are compared with those of the scan, and
                    // its usage becomes the size of the move.
                    const FullCleanerKit::Survey now = kept.survey(item.url);
                    if (auto reason = worktreeChangedSinceScan(item, now, git)) {
                        failures.push_back(
                            {item.url, item.tool, AICleanFailure::Cause::trashFailed, std::move(*reason)});
                        continue;
                    }
                    plan.moves.push_back({item.url, item.identity, now.usage.bytes});
                } else {
                    plan = FullCleanerKit::planMove(kept, item.url, item.identity, item.units, item.wholeCache);
                }
                if (plan.gone) {
                    gone[i] = true;
                    continue;
                }
                // Part of a cache may go while a unit of it stays: the row stays, with why.
                if (plan.refused) {
                    // There is no continue here: the moves the plan still holds go ahead, and
                    // whole only keeps the item from being reported as completely moved.
                    whole[i] = false;
                    failures.push_back({item.url, item.tool, AICleanFailure::Cause::trashFailed, *plan.refused});
                }
                std::vector<fs::path> paths;
                for (const auto& move : plan.moves) paths.push_back(move.path);
                // The first check covered the items' own paths. A plan may name units inside an
                // item, and one of those can be protected although the item is not.
                const std::vector<bool> lockedNow = EngineSupport::protectedByWhitelist(paths, whitelist);
                for (std::size_t m = 0; m < plan.moves.size(); ++m) {
                    if (lockedNow[m]) {
                        whole[i] = false;
                        continue;
                    }
                    // A failed copy holds back this path alone; other paths of the same item may
                    // still go.
                    if (pairs[i].second && !backup.backup(plan.moves[m].path, item.tool)) {
                        whole[i] = false;
                        failures.push_back({plan.moves[m].path, item.tool, AICleanFailure::Cause::backupFailed, {}});
                        continue;
                    }
                    urls.push_back(plan.moves[m].path);
                    positions.push_back(i);
                    sizes.push_back(plan.moves[m].bytes);
                    ++moves[i];
                }
            }
            const auto reasons = urls.empty() ? std::vector<std::optional<BaseKit::Sentence>>{} : trash(urls);
            for (std::size_t k = 0; k < positions.size(); ++k) {
                const std::size_t i = positions[k];
                const AICleanItem& item = pairs[i].first;
                // An index beyond the end of the reply counts as not moved, unless the path turns
                // out to be absent from the disk.
                if (k < reasons.size() && !reasons[k]) {
                    ++went[i];
                    ++trashed[i];
                    measured[i] += sizes[k];
                } else if (DiskAnalyzerKit::BatchTrash::alreadyGone(urls[k])) {
                    ++went[i];
                } else {
                    failures.push_back({urls[k], item.tool, AICleanFailure::Cause::trashFailed,
                                        k < reasons.size() ? *reasons[k] : notMoved()});
                }
            }
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                // An item is done only if nothing was held back and all its moves went. With three
                // moves, two trashed and one already absent, it counts as moved; with all three
                // already absent, it counts as gone.
                if (moves[i] == 0 || !whole[i] || went[i] != moves[i]) continue;
                if (trashed[i] > 0)
                    results[i] = true;
                else
                    gone[i] = true;
            }
            return {std::move(results), std::move(gone), std::move(failures), std::move(measured)};
        },
        [this, run, start, end](Results results) {
            run->record(results.moved, start, end, results.bytes);
            // Units of a cache that went while another unit of it stayed count as freed,
            // and the row as cleaned: the result says what happened; the row stays listed.
            for (std::size_t i = 0; i < results.moved.size() && i < results.bytes.size(); ++i)
                if (!results.moved[i] && results.bytes[i] > 0) {
                    // If a cache has units of 300 and 200 bytes and only the first went, moved is
                    // false and bytes is 300, so the run gains 300 bytes and one row.
                    run->bytesFreed += results.bytes[i];
                    run->count += 1;
                }
            for (std::size_t i = 0; i < results.gone.size(); ++i)
                if (results.gone[i]) {
                    // Results are indexed within the batch, so start is added to reach the item in
                    // work.
                    run->recordGone(start + i);
                    run->gone.push_back(run->work[start + i].url);
                }
            for (auto& failure : results.failures) run->failures.push_back(std::move(failure));
            // Progress counts items handled, including those that stayed.
            setState({Cleaning{static_cast<int>(end), static_cast<int>(run->work.size())}});
            runBatch(run, end);
        });
}

// Failures, lists, groups and selection are all updated before Cleaned is set and finished is
// called, so both see the result of this run and not the lists from before it.
void AICleaner::finishClean(const std::shared_ptr<CleanRun>& run) {
    m_lastCleanFailures = std::move(run->failures);
    m_lastCleanGone = std::move(run->gone);
    EngineSupport::dropRemoved(m_allItems, run->removed);
    setGroups(EngineSupport::withoutRemoved(m_groups, run->removed));
    if (EngineSupport::deselectRemoved(m_selectedItems, run->removed)) notify(Property::selectedItems);
    setState({Cleaned{run->bytesFreed, run->count}});
    if (run->finished) run->finished(AICleanOutcome{run->bytesFreed, run->count});
}

}  // namespace AICleanKit
