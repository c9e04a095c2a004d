/*
 * Finds duplicate files under a folder, keeps the user's selection of copies, folds the selected
 * ones and undoes earlier runs. Scan, fold and undo share one pattern: the GUI thread checks that
 * the model is idle, begin() issues a token, the engine works on the executor with captured
 * values, and a second callback applies the outcome on the GUI thread. Progress travels
 * separately, through one locked slot that a timer reads. The token ties progress to the operation
 * it belongs to. Copy ids are positions in one breakdown, so a selection is meaningful only
 * together with that breakdown.
 */
#include "DuplicateFoldModel.hpp"

#include <BaseKit/PathContainment.hpp>
#include <BaseKit/PathWhitelist.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <DedupKit/FileSystem.hpp>
#include <DedupKit/ScreenTexts.hpp>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

namespace ZelkorPro {

using DedupKit::Copy;
using DedupKit::Kind;

// Binds the hooks to the real DedupKit calls. The model calls them on the executor, so they get
// what they need as arguments and hold no reference to the model.
DuplicateEngine DuplicateEngine::standard() {
    DuplicateEngine engine;
    engine.scan = [](const DedupKit::ScanOptions& options, std::shared_ptr<DedupKit::DedupCancellation> cancel,
                     DedupKit::Scanner::Progress progress) {
        return DedupKit::Scanner(options, std::move(cancel), std::move(progress)).run();
    };
    engine.canShare = [](const std::string& root) { return DedupKit::FileSystem::supportsClones(root); };
    engine.fold = [](const DedupKit::DedupContext& context, const std::vector<DedupKit::DuplicateGroup>& groups,
                     std::shared_ptr<DedupKit::DedupCancellation> cancel, DedupKit::Reclaimer::Progress progress) {
        return DedupKit::Reclaimer::standard(context, std::move(cancel), std::move(progress)).reclaim(groups);
    };
    engine.undo = [](const DedupKit::DedupContext& context, const DedupKit::Run& run,
                     std::function<void(std::int64_t, std::int64_t)> progress) { return run.undo(context, progress); };
    engine.recover = [](const DedupKit::DedupContext& context) { DedupKit::Run::recoverInterrupted(context); };
    engine.runs = [](const DedupKit::DedupContext& context) { return DedupKit::Run::all(context); };
    engine.executor = &BaseKit::WorkerPool::shared();
    return engine;
}

DuplicateFoldModel& DuplicateFoldModel::shared() {
    // Not deleted at exit, since the automatic scheduler keeps a reference to this object and is
    // not deleted either.
    static DuplicateFoldModel* model = new DuplicateFoldModel(DedupKit::DedupContext::standard(),
                                                              DuplicateEngine::standard());
    return *model;
}

DuplicateFoldModel::DuplicateFoldModel(DedupKit::DedupContext context, DuplicateEngine engine, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_engine(std::move(engine)), m_gate(GuiGate::make(this)) {
    // Polling every 100 ms limits the screen to about ten progress updates a second, however fast
    // the engine reports.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &DuplicateFoldModel::applyProgress);
    // The list is asked for at once and again when recovery has ended, so it also reflects what
    // the recovery did.
    reloadRuns();
    recoverRuns();
}

DuplicateFoldModel::~DuplicateFoldModel() { m_gate->close(); }

// Runs work on the executor and hands its result to then through the gate. The model may be
// destroyed while work runs, so work must not touch it and captures what it needs by value or
// shared pointer; then may use the model.
template <typename T>
void DuplicateFoldModel::runDetached(std::function<T()> work, std::function<void(T)> then) {
    m_engine.executor->post([work = std::move(work), then = std::move(then), gate = m_gate]() mutable {
        // The closure's captures are const, so the result sits behind a shared pointer, from which
        // it can still be moved out rather than copied.
        auto value = std::make_shared<T>(work());
        gate->post([then = std::move(then), value] { then(std::move(*value)); });
    });
}

// Callers must have checked isIdle() first, as nothing here stops a second operation from taking
// over the token of a running one.
std::pair<std::int64_t, std::shared_ptr<DedupKit::DedupCancellation>> DuplicateFoldModel::begin(Activity activity) {
    ++m_token;
    m_cancellation = std::make_shared<DedupKit::DedupCancellation>();
    {
        // The slot gets the new token before the work is posted, so a late report from an earlier
        // operation no longer matches and is not shown as progress of this one.
        std::lock_guard lock(m_progress->mutex);
        m_progress->token = m_token;
        m_progress->fresh = false;
    }
    setActivity(activity);
    setLastUndo(std::nullopt);
    updateProgressTimer();
    return {m_token, m_cancellation};
}

// A default Activity means idle, so setActivity({}) is how an operation ends; it also stops the
// polling. An equal activity emits nothing.
void DuplicateFoldModel::setActivity(const Activity& activity) {
    if (m_activity == activity) return;
    m_activity = activity;
    updateProgressTimer();
    emit activityChanged();
}

// Counts the viewers, so calls with true and false have to pair up. The floor at 0 keeps a surplus
// false from cancelling the next true: from 0, false stays at 0 and true then gives 1. The first
// viewer gets the newest progress at once instead of waiting for the timer.
void DuplicateFoldModel::watch(bool seen) {
    const bool watchedBefore = m_watchers > 0;
    m_watchers = std::max(0, m_watchers + (seen ? 1 : -1));
    if (!watchedBefore && m_watchers > 0) applyProgress();
    updateProgressTimer();
}

void DuplicateFoldModel::updateProgressTimer() {
    // With nobody watching, the engine still overwrites the slot but no signal is sent for it.
    if (!isIdle() && m_watchers > 0) {
        if (!m_progressTimer.isActive()) m_progressTimer.start();
    } else {
        m_progressTimer.stop();
    }
}

void DuplicateFoldModel::setSelectedSet(std::set<std::int64_t> selected) {
    if (m_selected == selected) return;
    m_selected = std::move(selected);
    // Recounted before the signal, so a handler that reads the totals finds them matching the new
    // selection.
    recountSelection();
    emit selectedChanged();
}

void DuplicateFoldModel::setLastUndo(std::optional<DedupKit::Run::UndoResult> result) {
    if (m_lastUndo == result) return;
    m_lastUndo = std::move(result);
    emit lastUndoChanged();
}

void DuplicateFoldModel::publishProgress(std::int64_t token, const Activity& activity) {
    // Engine threads only overwrite one slot; the GUI timer takes the newest value, so a
    // flood of reports never queues up behind the screen.
    std::lock_guard lock(m_progress->mutex);
    if (m_progress->token != token) return;
    m_progress->activity = activity;
    m_progress->fresh = true;
}

void DuplicateFoldModel::applyProgress() {
    Activity next;
    {
        // The value is copied out and the lock released before setActivity() emits. A handler may
        // start an operation, and begin() takes this same lock.
        std::lock_guard lock(m_progress->mutex);
        if (!m_progress->fresh || m_progress->token != m_token) return;
        m_progress->fresh = false;
        next = m_progress->activity;
    }
    // The token stays current after an operation ends, so a last report can still be waiting in
    // the slot. Applying it would show finished work as running again.
    if (isIdle() || next.kind != m_activity.kind) return;
    setActivity(next);
}

// Reads the sections rather than the breakdown, so copies that were folded or left out are not
// among them.
std::vector<Copy> DuplicateFoldModel::allCopies() const {
    std::vector<Copy> all;
    for (const auto& section : m_sections) all.insert(all.end(), section.copies.begin(), section.copies.end());
    return all;
}

void DuplicateFoldModel::recountSelection() {
    // Counted once per change of the selection or the sections: the screen asks for
    // these several times on each change of state, over every listed copy.
    m_selectedCount = m_selectedBytes = m_selectedFiles = 0;
    m_selectedEstimated = false;
    // Selected ids without a listed copy add nothing. With two copies selected that free 10 and 5
    // bytes, the second an estimate, the result is 2 copies and 15 bytes, and the total counts as
    // estimated.
    for (const auto& section : m_sections)
        for (const auto& copy : section.copies)
            if (m_selected.count(copy.id)) {
                ++m_selectedCount, m_selectedBytes += copy.freed, m_selectedFiles += copy.files;
                m_selectedEstimated |= copy.estimated;
            }
}

bool DuplicateFoldModel::isAllSelected(const std::vector<Copy>& copies) const {
    // An empty list counts as fully selected, because all_of is true when there is nothing to
    // test.
    return std::all_of(copies.begin(), copies.end(), [&](const Copy& c) { return m_selected.count(c.id) > 0; });
}

void DuplicateFoldModel::setSelected(const std::vector<Copy>& copies, bool on) {
    // The change is made on a copy and handed over once, so ticking a whole section costs one
    // recount and at most one signal.
    auto next = m_selected;
    if (on) {
        for (const auto& copy : copies) next.insert(copy.id);
    } else if (!next.empty()) {
        for (const auto& copy : copies) next.erase(copy.id);
    }
    setSelectedSet(std::move(next));
}

void DuplicateFoldModel::toggle(std::int64_t id) {
    auto next = m_selected;
    // erase() returns the number of ids removed: 0 means the copy was not selected, so it is added
    // instead.
    if (!next.erase(id)) next.insert(id);
    setSelectedSet(std::move(next));
}

void DuplicateFoldModel::reloadRuns() {
    // Every journal is read and parsed: never on the GUI thread. Only the newest
    // request's answer is taken, so a slow read cannot put an older list back.
    const auto generation = ++m_runsGeneration;
    auto runs = m_engine.runs;
    const auto context = m_context;
    runDetached<std::vector<DedupKit::Run>>([runs, context] { return runs(context); },
                                            [this, generation](std::vector<DedupKit::Run> list) {
                                                // With requests 1 and 2 under way the counter stands
                                                // at 2, so the answer to request 1 is dropped
                                                // whenever it arrives.
                                                if (generation != m_runsGeneration) return;
                                                // An unchanged list is not replaced and emits
                                                // nothing. A field that matters to the screen has to
                                                // be compared here, or a change in that field alone
                                                // would go unnoticed.
                                                auto same = [](const DedupKit::Run& a,
                                                               const DedupKit::Run& b) {
                                                    return a.journal == b.journal && a.date == b.date &&
                                                           a.files == b.files && a.bytes == b.bytes &&
                                                           a.undoBytes == b.undoBytes &&
                                                           a.undoEstimated == b.undoEstimated &&
                                                           a.heldSeen == b.heldSeen && a.measured == b.measured;
                                                };
                                                if (std::equal(list.begin(), list.end(), m_runs.begin(), m_runs.end(),
                                                               same))
                                                    return;
                                                m_runs = std::move(list);
                                                emit runsChanged();
                                            });
}

void DuplicateFoldModel::recoverRuns() {
    if (!m_engine.recover) return;
    auto recover = m_engine.recover;
    const auto context = m_context;
    runDetached<bool>(
        [recover, context] {
            // The true that follows carries no meaning: runDetached() stores the result of work,
            // so its type cannot be void.
            recover(context);
            return true;
        },
        [this](bool) { reloadRuns(); });
}

void DuplicateFoldModel::setRootCannotShare(bool cannot) {
    if (m_rootCannotShare == cannot) return;
    m_rootCannotShare = cannot;
    emit rootCannotShareChanged();
}

void DuplicateFoldModel::checkRoot(const std::filesystem::path& root) {
    if (!m_engine.canShare) return;
    auto canShare = m_engine.canShare;
    const std::string path = root.string();
    // The hook answers whether the folder can share, while the property says that it cannot, so
    // the answer is negated on the way.
    runDetached<bool>([canShare, path] { return !canShare(path); }, [this](bool cannot) { setRootCannotShare(cannot); });
}

// Tells whether a refusal should be remembered across scans. The listed reasons describe a passing
// state, so they are not kept; a reason the list does not know counts as lasting. The texts are
// compared letter for letter, so rewording one in the engine alone would turn a passing refusal
// into a lasting one.
bool DuplicateFoldModel::refusalLasts(const DedupKit::FoldResult& result) {
    if (!result.reason) return false;
    static const std::set<std::string> passing{
        "changed in the last few minutes", "open in another app", "disk full", "could not write the journal",
        "on the never-clean list", "cancelled", "busy", "file is gone", "could not read metadata",
    };
    // A change found during the share is the pair's own news: its next look compares anew.
    if (result.outcome == DedupKit::FoldResult::Outcome::changed) return false;
    return !passing.count(*result.reason);
}

// Picks the copies a new scan should leave out. A copy qualifies only if its group still has the
// same keeper path and both files have the identities stored at the refusal. If either file has
// changed or cannot be identified, the copy is offered again.
std::set<std::string> DuplicateFoldModel::stillRefused(const DedupKit::Breakdown& breakdown,
                                                       const RefusedPairs& refused) {
    std::set<std::string> out;
    if (refused.empty()) return out;
    for (const auto& copy : breakdown.copies) {
        const auto it = refused.find(copy.path);
        if (it == refused.end()) continue;
        const auto& group = breakdown.groups[std::size_t(copy.group)];
        if (group.keeper() != it->second.keeper) continue;
        // The disk is asked last, and only for remembered pairs whose keeper is still the same.
        const auto now = DedupKit::FileSystem::identity(copy.path);
        const auto keeper = DedupKit::FileSystem::identity(it->second.keeper);
        if (now && keeper && it->second.copy == *now && it->second.keeperIdentity == *keeper) out.insert(copy.path);
    }
    return out;
}

std::vector<DuplicateFoldModel::KindSection> DuplicateFoldModel::sectionsOf(const DedupKit::Breakdown* breakdown,
                                                                          const std::set<std::string>& folded) {
    std::vector<KindSection> sections;
    if (!breakdown) return sections;
    std::map<Kind, KindSection> byKind;
    for (const auto& copy : breakdown->copies) {
        // Despite its name, this set also holds copies that a share left alone or an earlier
        // refusal rules out; none of them is offered.
        if (folded.count(copy.path)) continue;
        auto& section = byKind[copy.kind];
        section.kind = copy.kind;
        section.copies.push_back(copy);
        section.bytes += copy.freed;
        section.estimated |= copy.estimated;
    }
    for (auto& [kind, section] : byKind) sections.push_back(std::move(section));
    // The map yields the sections in Kind order and the stable sort keeps that order among equals:
    // sizes 5, 9 and 5 become 9, 5, 5 with the two fives in Kind order.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const KindSection& a, const KindSection& b) { return a.bytes > b.bytes; });
    return sections;
}

void DuplicateFoldModel::setSections(std::vector<KindSection> sections) {
    m_sections = std::move(sections);
    std::vector<std::int64_t> remaining;
    for (const auto& section : m_sections)
        for (const auto& copy : section.copies) remaining.push_back(copy.id);
    // set_intersection needs both inputs sorted. The selection is a std::set and already is, but
    // ids gathered section by section are not.
    std::sort(remaining.begin(), remaining.end());
    // Counted here so that handlers of sectionsChanged see totals without the copies just removed;
    // setSelectedSet() recounts only if the selection differs. With 2, 5 and 7 selected and 2, 3
    // and 7 remaining, 2 and 7 stay selected.
    recountSelection();
    emit sectionsChanged();
    std::set<std::int64_t> kept;
    std::set_intersection(m_selected.begin(), m_selected.end(), remaining.begin(), remaining.end(),
                          std::inserter(kept, kept.end()));
    setSelectedSet(std::move(kept));
}

void DuplicateFoldModel::releaseScanPages() {
    if (!m_pagesHeld || !m_breakdown) return;
    // Cleared before the work is posted, so a second call does not drop the same pages again. The
    // closure shares ownership of the breakdown, which a new scan may replace in the meantime.
    m_pagesHeld = false;
    runDetached<bool>(
        [breakdown = m_breakdown] {
            DedupKit::Scanner::dropKeptPages(breakdown->groups);
            return true;
        },
        [](bool) {});
}

// Returns false without calling done when the model is busy. Otherwise done receives true only if
// the scan produced a report; without one, the previous report, sections and selection stay as
// they are.
bool DuplicateFoldModel::scan(const std::filesystem::path& root, std::vector<std::string> excludes,
                              std::function<void(bool)> done, bool shareFollows) {
    if (!isIdle()) return false;
    // Done first, while m_breakdown still names the files whose pages were kept.
    releaseScanPages();
    const auto [token, cancel] = begin({Activity::Kind::scanning, DedupKit::ScanPhase::walking, 0, 0});
    DedupKit::ScanOptions options({root.string()});
    options.excludes = std::move(excludes);
    options.policy = m_context.policy;
    options.keepsPagesForShare = shareFollows;
    struct Outcome {
        std::optional<DedupKit::ScanReport> report;
        std::shared_ptr<const DedupKit::Breakdown> breakdown;
        std::vector<KindSection> sections;
        std::set<std::string> leftOut;
        bool cannotShare = false;
    };
    // The progress callback holds the slot itself instead of the model, so a report that comes
    // after the model is gone still writes to valid memory.
    auto slot = m_progress;
    auto engine = m_engine;
    auto progress = [slot, token](DedupKit::ScanPhase phase, std::int64_t d, std::int64_t t) {
        std::lock_guard lock(slot->mutex);
        if (slot->token != token) return;
        slot->activity = {Activity::Kind::scanning, phase, d, t};
        slot->fresh = true;
    };
    const std::string rootPath = root.string();
    // The worker reads the refused pairs without a lock. That works because fold() builds a new
    // map and swaps the pointer instead of changing the map others may be reading.
    runDetached<Outcome>(
        [engine, options, cancel, progress, rootPath, refused = m_refused] {
            Outcome outcome;
            // Asked before the scan, so a folder that cannot share costs no walk through its
            // files. The outcome then has no report and counts as not succeeded.
            if (engine.canShare && !engine.canShare(rootPath)) {
                outcome.cannotShare = true;
                return outcome;
            }
            outcome.report = engine.scan(options, cancel, progress);
            if (outcome.report) {
                outcome.breakdown = std::make_shared<const DedupKit::Breakdown>(*outcome.report, rootPath);
                // A pair a share refused for good is not offered again while both files
                // are as they were then.
                outcome.leftOut = stillRefused(*outcome.breakdown, *refused);
                outcome.sections = sectionsOf(outcome.breakdown.get(), outcome.leftOut);
            }
            return outcome;
        },
        [this, token, shareFollows, done = std::move(done)](Outcome outcome) {
            // An outcome whose token is no longer current is dropped here, before it can replace
            // newer state.
            if (token != m_token) return;
            const bool succeeded = outcome.report.has_value();
            setRootCannotShare(outcome.cannotShare);
            if (succeeded) {
                // Report, breakdown and left-out paths change together before the first signal, so
                // a handler does not find the new report paired with the old breakdown.
                m_report = std::move(outcome.report);
                m_breakdown = std::move(outcome.breakdown);
                m_folded = std::make_shared<const std::set<std::string>>(std::move(outcome.leftOut));
                m_lastFold.reset();
                m_lastScanDate = std::chrono::system_clock::now();
                emit reportChanged();
                emit lastFoldChanged();
                setSections(std::move(outcome.sections));
                // setSections() may have kept ids that occur in both reports, but an id is only a
                // position: number 4 in the old breakdown is another copy in the new one. The
                // selection is therefore emptied.
                setSelectedSet({});
                // Kept pages are meant for a share that follows soon. The timer below allows it
                // one minute and then releases them; as the model is the timer's context, it does
                // not fire after the model is destroyed.
                m_pagesHeld = shareFollows;
                // A share begun meanwhile takes its own turn (a new token) and lets the
                // pages go itself.
                if (shareFollows)
                    QTimer::singleShot(std::chrono::minutes(1), this, [this, token] {
                        if (token == m_token && isIdle()) releaseScanPages();
                    });
            }
            // The model turns idle before done is called, so done can start the next operation, as
            // the automatic run does with fold().
            setActivity({});
            if (done) done(succeeded);
        });
    return true;
}

// Folds what is selected at the moment of the call. Unlike scan(), it calls done even when it
// refuses, without a summary and before returning false.
bool DuplicateFoldModel::fold(std::function<void(std::optional<DedupKit::ReclaimSummary>)> done,
                              std::vector<std::string> neverClean) {
    if (!m_breakdown || !isIdle() || m_selectedCount == 0) {
        if (done) done(std::nullopt);
        return false;
    }
    // The share lets them go group by group, and the rest once it is done.
    const bool pagesHeld = std::exchange(m_pagesHeld, false);
    // The selection is turned into groups on the executor: for a large report that is
    // tens of milliseconds the screen would otherwise hang for.
    const auto [token, cancel] = begin({Activity::Kind::folding, DedupKit::ScanPhase::walking, 0, m_selectedFiles});
    auto slot = m_progress;
    auto engine = m_engine;
    const auto context = m_context;
    auto progress = [slot, token](std::int64_t d, std::int64_t t, const std::string&) {
        std::lock_guard lock(slot->mutex);
        if (slot->token != token) return;
        slot->activity = {Activity::Kind::folding, DedupKit::ScanPhase::walking, d, t};
        slot->fresh = true;
    };
    // done itself moves into the second callback, so the worker needs this flag to know whether to
    // make a separate copy of the summary for it.
    const bool copyForDone = bool(done);
    runDetached<FoldOutcome>(
        [engine, context, breakdown = m_breakdown, folded = m_folded, refused = m_refused, selected = m_selected,
         neverClean = std::move(neverClean), cancel, progress, copyForDone, pagesHeld]() mutable {
            std::vector<Copy> chosen;
            // Ids index the breakdown's copies directly, hence the range test. A path already
            // folded or left alone in this report is not handed to the engine again.
            for (const auto id : selected)
                if (id >= 0 && id < std::int64_t(breakdown->copies.size()) &&
                    !folded->count(breakdown->copies[std::size_t(id)].path))
                    chosen.push_back(breakdown->copies[std::size_t(id)]);
            auto groups = breakdown->groupsToFold(chosen);
            // The list may have grown since the scan; each copy is resolved against it
            // here, where looking at the disk costs the screen nothing.
            std::vector<DedupKit::FoldResult> excluded;
            if (!neverClean.empty()) {
                std::vector<std::filesystem::path> entries;
                for (const auto& path : neverClean) entries.emplace_back(BaseKit::standardizedPath(path));
                // The resolved forms are added to the standardized ones and do not replace them,
                // so a copy is tested against both.
                for (auto& resolved : BaseKit::canonicalWhitelistEntries(entries))
                    entries.push_back(std::move(resolved));
                for (auto& group : groups) {
                    auto& clusters = group.clusters;
                    std::vector<std::int64_t> freed;
                    // The first cluster belongs to the keeper and stays in the group untested;
                    // only the clusters after it would be folded and are checked against the list.
                    std::vector<std::vector<std::string>> kept{clusters.front()};
                    for (std::size_t c = 1; c < clusters.size(); ++c) {
                        // One listed path is enough to hold back its whole cluster, which is then
                        // reported once, under its first path.
                        const bool listed = std::any_of(
                            clusters[c].begin(), clusters[c].end(),
                            [&](const auto& p) { return BaseKit::isProtectedByWhitelist(p, entries); });
                        if (listed) {
                            excluded.push_back({clusters[c].front(), group.keeper(), group.size,
                                                DedupKit::FoldResult::Outcome::skipped, "on the never-clean list",
                                                std::nullopt, std::nullopt});
                            continue;
                        }
                        kept.push_back(std::move(clusters[c]));
                        freed.push_back(group.freedBy(c));
                    }
                    // freed runs parallel to clusters when it is filled, and must still do so
                    // after the removal. With clusters K, A and B and A on the list, the new freed
                    // holds B's amount alone, and the 0 put in front for K brings it back in step
                    // with K and B. A freed of any other length is emptied.
                    if (group.freed.size() == clusters.size()) {
                        freed.insert(freed.begin(), 0);
                        group.freed = std::move(freed);
                    } else {
                        group.freed.clear();
                    }
                    clusters = std::move(kept);
                }
                // A group reduced to its first cluster has nothing left to fold onto the keeper.
                std::erase_if(groups, [](const auto& g) { return g.clusters.size() < 2; });
            }
            FoldOutcome outcome;
            // When the list rules out every group, the engine is not called and the summary holds
            // only the excluded copies.
            if (!groups.empty()) outcome.summary = engine.fold(context, groups, cancel, progress);
            // The share let go of the pages of the files it worked on; those the scan kept
            // for files it did not (copies not ticked or on the never-clean list, the
            // keeper's own clones) go now.
            if (pagesHeld) {
                std::unordered_set<std::string> handled;
                for (const auto& group : groups) {
                    // The keeper goes in by its own path, without the rest of its cluster, so the
                    // pages of its clones are still released below.
                    handled.insert(group.keeper());
                    for (std::size_t c = 1; c < group.clusters.size(); ++c)
                        handled.insert(group.clusters[c].begin(), group.clusters[c].end());
                }
                DedupKit::Scanner::dropKeptPages(breakdown->groups, handled);
            }
            // Joined to the engine's results, the excluded copies pass through the loop below and
            // reach the user like other refusals.
            outcome.summary.results.insert(outcome.summary.results.end(), excluded.begin(), excluded.end());
            // What the GUI thread takes over is made here: the caller's copy of the
            // summary, the folded paths and the sections left.
            // A copy the share left alone is not offered again in this report: sharing it
            // again would do nothing again. Where the refusal lasts, the pair is kept with
            // both files' identities, so a later scan leaves it out too until one changes.
            auto nowFolded = std::make_shared<std::set<std::string>>(*folded);
            auto nowRefused = std::make_shared<RefusedPairs>(*refused);
            for (const auto& result : outcome.summary.results) {
                if (result.outcome == DedupKit::FoldResult::Outcome::folded) {
                    nowFolded->insert(result.path);
                    // A pair that has now been folded must not stay remembered as refused, or a
                    // later scan could leave it out.
                    nowRefused->erase(result.path);
                    continue;
                }
                if (result.reason == "on the never-clean list") outcome.unchecked.insert(result.path);
                // A copy shared in part is recorded with the run; the rest may share later.
                if (result.reason && result.reason->starts_with("partly shared: ")) continue;
                nowFolded->insert(result.path);
                if (!refusalLasts(result)) continue;
                // Both identities are read after the attempt and describe the files as they were
                // refused. If one cannot be read the pair is not remembered, and a later scan may
                // offer the copy again.
                const auto copy = DedupKit::FileSystem::identity(result.path);
                const auto keeper = DedupKit::FileSystem::identity(result.keeper);
                if (copy && keeper) (*nowRefused)[result.path] = {result.keeper, *copy, *keeper};
            }
            outcome.refused = std::move(nowRefused);
            outcome.sections = sectionsOf(breakdown.get(), *nowFolded);
            outcome.folded = std::move(nowFolded);
            outcome.breakdown = std::move(breakdown);
            if (copyForDone) outcome.forDone = outcome.summary;
            return outcome;
        },
        [this, token, done = std::move(done)](FoldOutcome outcome) {
            // The outcome is kept whatever happened since: the files really changed.
            m_lastFold = std::move(outcome.summary);
            const auto& unchecked = outcome.unchecked;
            // The folded paths and the sections fit only the report they were made from, so they
            // are taken over only if that same breakdown is still current. Refusals rest on paths
            // and file identities and hold for any report.
            if (outcome.breakdown == m_breakdown) m_folded = std::move(outcome.folded);
            m_refused = std::move(outcome.refused);
            emit lastFoldChanged();
            if (outcome.breakdown == m_breakdown) setSections(std::move(outcome.sections));
            if (!unchecked.empty()) {
                auto next = m_selected;
                // The excluded copies were collected by path and are matched with the ids listed
                // now, since an id from another breakdown would untick the wrong copy.
                for (const auto& copy : allCopies())
                    if (unchecked.count(copy.path)) next.erase(copy.id);
                setSelectedSet(std::move(next));
            }
            // The runs are read again so that the share just made appears in the list, even if its
            // token is no longer current.
            reloadRuns();
            if (token == m_token) setActivity({});
            if (done) done(std::move(outcome.forDone));
        });
    return true;
}

bool DuplicateFoldModel::undo(const DedupKit::Run& run, std::function<void(DedupKit::Run::UndoResult)> done) {
    if (!isIdle()) return false;
    // The engine's undo takes no cancellation object, so the one begin() made is not passed on.
    // Progress counts up to the number of files in the run.
    const auto [token, cancel] = begin({Activity::Kind::undoing, DedupKit::ScanPhase::walking, 0, run.files});
    (void)cancel;
    auto slot = m_progress;
    auto engine = m_engine;
    const auto context = m_context;
    auto progress = [slot, token](std::int64_t d, std::int64_t t) {
        std::lock_guard lock(slot->mutex);
        if (slot->token != token) return;
        slot->activity = {Activity::Kind::undoing, DedupKit::ScanPhase::walking, d, t};
        slot->fresh = true;
    };
    // The run is captured by value: the caller's reference may point into m_runs, which
    // reloadRuns() can replace while the undo is still working.
    runDetached<DedupKit::Run::UndoResult>(
        [engine, context, run, progress] { return engine.undo(context, run, progress); },
        [this, token, done = std::move(done)](DedupKit::Run::UndoResult result) {
            // Set whatever the token says, because the files have been worked on either way;
            // begin() cleared the previous result when this undo started.
            setLastUndo(result);
            reloadRuns();
            if (token == m_token) setActivity({});
            if (done) done(std::move(result));
        });
    return true;
}

namespace {

// The screen's label for a reason's English display text.
QString labelOf(const std::string& text) {
    // Keys have to match DedupKit's English display texts exactly. The values are only marked for
    // translation and looked up at each call, so the static map does not fix the language at first
    // use.
    static const std::map<std::string, const char*> labels{
        {"No longer exists", QT_TRANSLATE_NOOP("DuplicateFold", "文件已不存在")},
        {"On a different disk", QT_TRANSLATE_NOOP("DuplicateFold", "位于其他磁盘")},
        {"Protected or locked", QT_TRANSLATE_NOOP("DuplicateFold", "受保护或已锁定")},
        {"Changed while sharing", QT_TRANSLATE_NOOP("DuplicateFold", "共享时发生了变化")},
        {"Modified recently", QT_TRANSLATE_NOOP("DuplicateFold", "最近修改过")},
        {"Open in another app", QT_TRANSLATE_NOOP("DuplicateFold", "正被其他应用打开")},
        {"Its attributes can't be kept exactly", QT_TRANSLATE_NOOP("DuplicateFold", "属性无法完全保留")},
        {"Couldn't be shared", QT_TRANSLATE_NOOP("DuplicateFold", "无法共享")},
        {"Its folder can't be written to", QT_TRANSLATE_NOOP("DuplicateFold", "所在文件夹不可写入，之后无法撤销")},
        {"The disk is full", QT_TRANSLATE_NOOP("DuplicateFold", "磁盘空间已满")},
        {"Changed during the undo", QT_TRANSLATE_NOOP("DuplicateFold", "撤销时文件正被修改")},
        {"The share record couldn't be written", QT_TRANSLATE_NOOP("DuplicateFold", "无法写入共享记录")},
        {"On the never-clean list", QT_TRANSLATE_NOOP("DuplicateFold", "在永不清理列表中，已取消勾选")},
        {"Too small to free space by sharing",
         QT_TRANSLATE_NOOP("DuplicateFold", "文件太小，数据存放在文件系统的记录里，共享不能释放空间")},
        {"Holds no data to share",
         QT_TRANSLATE_NOOP("DuplicateFold", "只有预留的空间、没有数据，这个磁盘不共享预留空间，共享不能释放空间")},
        {"Replaced since the share",
         QT_TRANSLATE_NOOP("DuplicateFold", "共享后这个位置已换成另一个文件，两者都保持原样")},
        {"Already shares its keeper's storage",
         QT_TRANSLATE_NOOP("DuplicateFold", "已与保留的文件共享存储（另一次共享已处理），这次未做改动")},
        {"Shared in part", QT_TRANSLATE_NOOP("DuplicateFold", "共享到一半时文件有变化，已共享的部分记入共享记录，可撤销")},
        {"Couldn't be restored", QT_TRANSLATE_NOOP("DuplicateFold", "无法恢复")},
        {"Its folder can't be written to now", QT_TRANSLATE_NOOP("DuplicateFold", "所在文件夹现在不可写入")},
        {"Not the file that was shared",
         QT_TRANSLATE_NOOP("DuplicateFold", "无法确认这个位置的文件是共享时的那一个，保持原样")},
        {"Something is mounted over it",
         QT_TRANSLATE_NOOP("DuplicateFold", "它的位置上现在挂载着别的内容，其下的文件保持原样，记录保留")},
    };
    const auto it = labels.find(text);
    // A text without a label is shown in English as it is, so a new reason remains readable before
    // it gets a translation.
    return it != labels.end() ? QCoreApplication::translate("DuplicateFold", it->second) : QString::fromStdString(text);
}

}  // namespace

// A raw reason first becomes DedupKit's English text and then a label, so raw reasons with the
// same English text get the same label. undoReasonLabel() uses the undo's own first step and ends
// in the same table.
QString DuplicateFoldModel::reasonLabel(const std::string& reason) {
    return labelOf(DedupKit::reasonDisplayText(reason));
}

QString DuplicateFoldModel::undoReasonLabel(const std::string& reason) {
    return labelOf(DedupKit::undoReasonDisplayText(reason));
}

std::vector<std::pair<QString, std::int64_t>> DuplicateFoldModel::leftAloneLines(
    const DedupKit::ReclaimSummary& summary) {
    std::vector<std::pair<QString, std::int64_t>> lines;
    for (const auto& [reason, count] : summary.leftAlone()) {
        const QString label = reasonLabel(reason);
        // Different reasons can end in one label, and the user should see one line for it: counts
        // of 3 and 2 under the same label become a single line with 5.
        auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == label; });
        if (same == lines.end())
            lines.emplace_back(label, count);
        else
            same->second += count;
    }
    // The largest count comes first; lines with equal counts keep the order in which their labels
    // first appeared.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return lines;
}

QString DuplicateFoldModel::kindTitle(Kind kind) {
    // The numeric value of Kind is the index, so the titles must stay in the order of the
    // enumerators. A value past the end gets the last title, at index 9.
    static const char* const titles[] = {
        QT_TRANSLATE_NOOP("DuplicateFold", "Node 依赖包"), QT_TRANSLATE_NOOP("DuplicateFold", "Python 包"),
        QT_TRANSLATE_NOOP("DuplicateFold", "构建产物"),    QT_TRANSLATE_NOOP("DuplicateFold", "应用"),
        QT_TRANSLATE_NOOP("DuplicateFold", "图片"),        QT_TRANSLATE_NOOP("DuplicateFold", "视频"),
        QT_TRANSLATE_NOOP("DuplicateFold", "音频"),        QT_TRANSLATE_NOOP("DuplicateFold", "压缩包"),
        QT_TRANSLATE_NOOP("DuplicateFold", "文档"),        QT_TRANSLATE_NOOP("DuplicateFold", "其他"),
    };
    const auto index = std::size_t(kind);
    return QCoreApplication::translate("DuplicateFold", index < std::size(titles) ? titles[index] : titles[9]);
}

QString DuplicateFoldModel::kindSymbol(Kind kind) {
    // There is no default case, so a compiler that checks switches over enums can point out a Kind
    // added later; until it has a case, it gets the plain document symbol.
    switch (kind) {
    case Kind::node:
    case Kind::python: return QStringLiteral("shippingbox");
    case Kind::build: return QStringLiteral("hammer");
    case Kind::apps: return QStringLiteral("app.badge");
    case Kind::images: return QStringLiteral("photo");
    case Kind::video: return QStringLiteral("film");
    case Kind::audio: return QStringLiteral("waveform");
    case Kind::archives: return QStringLiteral("archivebox");
    case Kind::documents: return QStringLiteral("doc.text");
    case Kind::other: break;
    }
    return QStringLiteral("doc");
}

}  // namespace ZelkorPro
