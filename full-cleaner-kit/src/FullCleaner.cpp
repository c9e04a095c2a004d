/*
 * Runs scans and cleans for an observer, which is told of each change of state, results, selection
 * and running tool. Slow work goes through offload in two halves: the first works on captured
 * copies, the second receives the outcome and alone touches the members. A scan starts a job per
 * category and merges each result as it arrives. A clean first plans the selection, then runs tool
 * groups one after another, then Trash batches, and ends in finishClean, each callback starting
 * the next step. The selection holds item ids apart from the results, so code that drops an item
 * must drop its id too.
 */
#include "FullCleanerKit/FullCleaner.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "BaseKit/PathContainment.hpp"
#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "FullCleanerKit/FullCleanScanner.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "PathRules.hpp"
#include "Platform/Xdg.hpp"

namespace FullCleanerKit {

namespace {

namespace fs = std::filesystem;
using namespace FullCleanStates;

// Progress is reported after each batch: 40 items go as 16, 16 and 8.
constexpr std::size_t kTrashBatchSize = 16;

// What became of one row. moved and gone are never both true. Both false means that the row was
// skipped or that something of it stayed, and bytes can still be above 0 because other parts of it
// went.
struct TrashOutcome {
    bool moved = false;
    // Measured right before the move.
    std::int64_t bytes = 0;
    // The row had vanished before this clean could move anything of it.
    bool gone = false;
    // Why the row or a part of it stayed. A protected path is skipped without a reason.
    std::optional<BaseKit::Sentence> reason;
};

// The arguments name no folder, so a tool cannot be told to spare one: the checks in runToolGroup
// have to pass for all its folders first. An unknown tool gives nothing, and its group then counts
// as not succeeded.
std::optional<std::vector<std::string>> cleanupArguments(const std::string& tool) {
    if (tool == "brew") return std::vector<std::string>{"cleanup", "--prune=all"};
    if (tool == "go") return std::vector<std::string>{"clean", "-cache"};
    return std::nullopt;
}

}  // namespace

// Shared by the callbacks of one scan, which keep it alive until the last category has reported.
struct FullCleaner::ScanRun {
    // Place of each category in the request. Jobs may finish in another order, and the results are
    // sorted back by this.
    std::map<FullCleanCategory, std::size_t> positions;
    std::size_t total = 0;
    std::size_t finished = 0;
    std::function<void()> done;
};

// State of one clean, passed from step to step. riders, toolGroups and trashItems hold indices
// into items, so items must not be reordered or shortened once they are filled.
struct FullCleaner::CleanRun {
    std::vector<FullCleanItem> items;            // cleanable, in results order
    // What is installed, read once for the clean when the first app leftover is moved.
    std::shared_ptr<std::optional<InstalledAppsKit::InstalledSet>> installed =
        std::make_shared<std::optional<InstalledAppsKit::InstalledSet>>();
    std::vector<std::vector<std::size_t>> riders;  // per item: items inside it that go with it
    // Tool name with the items it empties, so a tool runs once even if several items need it.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> toolGroups;
    // Items moved by themselves: riders and items handled by a tool are not among them.
    std::vector<std::size_t> trashItems;
    // Ids, not indices, because finishClean matches them against m_results, whose order and
    // contents differ from items.
    std::unordered_set<Uuid> cleaned;
    // Rows of which some units went while others stayed: counted as cleaned, still listed.
    std::unordered_set<Uuid> partly;
    // Removed since the scan by someone else: dropped from the results, not counted.
    std::unordered_set<Uuid> gone;
    std::int64_t toolBytesFreed = 0;
    std::int64_t trashBytes = 0;
    std::vector<std::pair<fs::path, BaseKit::Sentence>> failures;
    // Counts riders and failed items as well, so it reaches total at the end whatever the outcome.
    int processed = 0;
    int total = 0;
    std::function<void(std::optional<FullCleanSummary>)> done;
};

FullCleaner::FullCleaner(BaseKit::Executor& owner, BaseKit::Executor& workers, ScannerEnvironment environment)
    : m_handoff(owner, workers), m_environment(std::move(environment)) {}

// The callbacks given to offload hold a plain this, so the handoff is closed here, while the
// members they use still exist.
FullCleaner::~FullCleaner() { m_handoff.close(); }

void FullCleaner::notify(Property property) {
    if (m_observer) m_observer(property);
}

// An equal state causes no notification, so observers hear only of real changes.
void FullCleaner::setState(FullCleanState state) {
    if (m_state == state) return;
    m_state = std::move(state);
    notify(Property::state);
}

void FullCleaner::setRunningTool(std::optional<std::string> tool) {
    if (m_runningTool == tool) return;
    m_runningTool = std::move(tool);
    notify(Property::runningTool);
}

// Notifies without comparing, unlike the setters above, so observers may be told of results that
// are empty as before.
void FullCleaner::setResults(std::vector<FullCleanScanResult> results) {
    m_results = std::move(results);
    notify(Property::results);
}

// The caller copies the selection before changing it and passes the copy here. Several changes
// thus lead to one notification, and none if the selection ends up as it was.
void FullCleaner::selectionChanged(const std::unordered_set<Uuid>& before) {
    if (before != m_selectedItems) notify(Property::selectedItems);
}

void FullCleaner::setHomeURL(const fs::path& home) {
    if (m_homeURL == home) return;
    m_homeURL = home;
    notify(Property::homeURL);
}

// Read again at the start of a clean, before each tool group and before each Trash batch, so a
// change during a clean applies from the next of these on.
void FullCleaner::setWhitelist(std::vector<fs::path> paths) { m_whitelist = std::move(paths); }

// Each scanner takes its own copy of the environment, so this reaches only scanners made
// afterwards.
void FullCleaner::setLinkTargets(std::vector<fs::path> targets) { m_environment.linkTargets = std::move(targets); }

// Needs m_homeURL to be set. scan checks that, and a clean gets here only with items that a scan
// has found.
std::shared_ptr<const FullCleanScanner> FullCleaner::makeScanner() const {
    const fs::path& home = *m_homeURL;
    // The XDG variables describe the running user's home. Applied to another home they would lead
    // back to this user's folders, so any other home gets the plain layout.
    Platform::HomeLayout layout =
        home == Platform::Xdg::homeDir() ? Platform::HomeLayout::fromEnvironment(home) : Platform::HomeLayout(home);
    // The 7 is the age limit in days: anything changed more recently is still listed but not
    // recommended.
    return std::make_shared<const FullCleanScanner>(std::move(layout), 7, m_environment);
}

// Drops the old results and starts one job per category. The callback is called once the last
// category is in; the early returns do not call it.
void FullCleaner::scan(const std::vector<FullCleanCategory>& categories, std::function<void()> finished) {
    if (!m_homeURL) {
        setState({Failed{"No home directory set"}});
        return;
    }
    // A second scan while busy would mix the results of two runs. The test for an empty list also
    // protects the front() call below.
    if (m_state.isBusy() || categories.empty()) return;
    const auto selectedBefore = m_selectedItems;
    setResults({});
    // The ids belong to items just dropped, so a selection left over from them would match
    // nothing.
    m_selectedItems.clear();
    selectionChanged(selectedBefore);

    auto run = std::make_shared<ScanRun>();
    run->total = categories.size();
    run->done = std::move(finished);
    for (std::size_t i = 0; i < categories.size(); ++i) run->positions.emplace(categories[i], i);
    setState({Scanning{0, static_cast<int>(categories.size()), categories.front()}});

    const auto scanner = makeScanner();
    for (FullCleanCategory category : categories) {
        // The jobs share one const scanner and capture no this; the members are touched only in
        // the second function.
        offload([scanner, category] { return scanner->scan(category); },
                [this, run, category](std::vector<FullCleanItem> items) {
                    categoryFinished(run, category, std::move(items));
                });
    }
}

void FullCleaner::categoryFinished(const std::shared_ptr<ScanRun>& run, FullCleanCategory category,
                                   std::vector<FullCleanItem> items) {
    // Counted even when the category found nothing, otherwise finished would never reach total and
    // the scan would not complete.
    run->finished += 1;
    if (!items.empty()) {
        const auto selectedBefore = m_selectedItems;
        m_results.push_back(FullCleanScanResult::make(category, std::move(items)));
        // A reference into m_results, valid only up to applyClaims, which may erase elements and
        // shift the rest.
        const std::vector<FullCleanItem>& arrived = m_results.back().items;
        for (const FullCleanItem& item : arrived)
            if (item.isRecommended) m_selectedItems.insert(item.id);
        // Runs on each arrival, because the claiming category may come in before or after the
        // caches sweep. It follows the preselection so that a duplicate just ticked is unticked
        // again.
        applyClaims();
        // If caches and Homebrew were requested in that order and Homebrew arrives first, the
        // caches are put back in front here.
        std::stable_sort(m_results.begin(), m_results.end(), [&](const auto& a, const auto& b) {
            return run->positions[a.category] < run->positions[b.category];
        });
        notify(Property::results);
        selectionChanged(selectedBefore);
    }
    if (run->finished < run->total) {
        // The category reported is the one that has just finished, not one still running.
        setState({Scanning{static_cast<int>(run->finished), static_cast<int>(run->total), category}});
        return;
    }
    m_lastScanDate = std::chrono::system_clock::now();
    notify(Property::lastScanDate);
    // Set after the date and the results, so an observer reacting to completion finds both up to
    // date.
    setState({Completed{}});
    if (run->done) run->done();
}

// Tool caches and app leftovers name exact folders; the caches sweep lists every
// child of the cache folder and would offer the same folder a second time.
void FullCleaner::applyClaims() {
    // Only equal paths are dealt with here, compared in normal form. A claimed folder deeper
    // inside a listed cache stays in both places, and the totals leave it out through
    // containedInAnother.
    std::set<std::string> claimed;
    for (const FullCleanScanResult& result : m_results) {
        if (result.category == FullCleanCategory::userSystemCaches) continue;
        if (result.category == FullCleanCategory::homebrewCache || result.category == FullCleanCategory::goBuildCache ||
            result.category == FullCleanCategory::appLeftovers) {
            for (const FullCleanItem& item : result.items) claimed.insert(item.url.lexically_normal().native());
        }
    }
    if (claimed.empty()) return;
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (it->category != FullCleanCategory::userSystemCaches) {
            ++it;
            continue;
        }
        auto& items = it->items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const FullCleanItem& item) {
                                       if (!claimed.count(item.url.lexically_normal().native())) return false;
                                       // The id goes together with the row; otherwise the
                                       // selection would hold an item that no list shows.
                                       m_selectedItems.erase(item.id);
                                       return true;
                                   }),
                    items.end());
        // A category left without items disappears. erase invalidates the old iterator, so the
        // loop goes on with the one it returns.
        it = items.empty() ? m_results.erase(it) : it + 1;
    }
}

// Plans the whole clean before anything is removed: filter the selection, attach items that leave
// with another one, then divide the rest between tools and Trash. The callback receives nothing if
// no item is left to clean, and the state then stays unchanged.
void FullCleaner::clean(std::function<void(std::optional<FullCleanSummary>)> finished) {
    auto run = std::make_shared<CleanRun>();
    run->done = std::move(finished);
    const std::vector<fs::path> whitelist = canonicalEntries(m_whitelist);
    for (const FullCleanScanResult& result : m_results) {
        for (const FullCleanItem& item : result.items) {
            // Report-only categories are never cleaned, even when their items are selected.
            if (!m_selectedItems.count(item.id) || isReportOnly(item.category)) continue;
            // A protected item is passed over without a failure and stays in the results.
            if (isProtected(item.url, whitelist)) continue;
            run->items.push_back(item);
        }
    }
    if (run->items.empty()) {
        if (run->done) run->done(std::nullopt);
        return;
    }
    // An item inside another selected item leaves with it; a tool's folder inside a
    // selected Trash item likewise (running the tool as well would count it twice).
    std::vector<fs::path> paths;
    for (const FullCleanItem& item : run->items) paths.push_back(item.url);
    // Says only that a path lies inside another selected one. nested starts as a copy and ends up
    // true just for items that another item really takes along; the loop still needs the unchanged
    // answer for its test of j.
    const std::vector<bool> insideAnother = containedInAnother(paths);
    std::vector<bool> nested = insideAnother;
    run->riders.resize(run->items.size());
    for (std::size_t i = 0; i < run->items.size(); ++i) {
        if (!nested[i]) continue;
        // Only a Trash move takes what is inside along; below a tool's folder the item
        // is handled on its own.
        nested[i] = false;
        const std::string inner = BaseKit::standardizedPath(run->items[i].url);
        for (std::size_t j = 0; j < run->items.size(); ++j) {
            // Only an outermost item may carry others, so riders never hang on riders: with /a,
            // /a/b and /a/b/c selected, both inner ones go to /a. A tool's item carries nothing.
            if (j == i || insideAnother[j] || requiresTool(run->items[j].category)) continue;
            // A cache that keeps some of its units moves only the others: what lies
            // outside them (a kept unit ticked by hand) goes on its own.
            const auto& units = run->items[j].units;
            // Example: a cache /c whose only movable unit is /c/u1 carries /c/u1/x, but /c/u2 is
            // not carried and becomes an item of its own.
            const bool carried =
                units.empty() ? BaseKit::isSameOrInside(inner, BaseKit::standardizedPath(run->items[j].url))
                              : std::any_of(units.begin(), units.end(), [&](const CacheUnit& unit) {
                                    return BaseKit::isSameOrInside(inner, BaseKit::standardizedPath(unit.path));
                                });
            if (carried) {
                run->riders[j].push_back(i);
                nested[i] = true;
                // Stopping at the first carrier keeps a rider from being counted twice in the
                // progress.
                break;
            }
        }
    }
    for (std::size_t i = 0; i < run->items.size(); ++i) {
        if (nested[i]) continue;
        if (const auto tool = requiresTool(run->items[i].category)) {
            // A linear search keeps the tools in the order in which their items appear in the
            // results.
            auto group = std::find_if(run->toolGroups.begin(), run->toolGroups.end(),
                                      [&](const auto& g) { return g.first == *tool; });
            if (group == run->toolGroups.end()) {
                run->toolGroups.emplace_back(std::string(*tool), std::vector<std::size_t>{});
                group = std::prev(run->toolGroups.end());
            }
            group->second.push_back(i);
        } else {
            run->trashItems.push_back(i);
        }
    }
    run->total = static_cast<int>(run->items.size());
    setState({Cleaning{0, run->total}});
    runToolGroup(run, 0);
}

// Handles one group, then calls itself from the callback for the next, so tools never run side by
// side. After the last group the Trash batches begin. A group that fails leaves its items listed
// and selected and adds nothing to failures.
void FullCleaner::runToolGroup(const std::shared_ptr<CleanRun>& run, std::size_t group) {
    if (group >= run->toolGroups.size()) {
        runTrashBatch(run, 0);
        return;
    }
    const std::string tool = run->toolGroups[group].first;
    std::vector<fs::path> folders;
    // Copied out so that the worker has no need to read run, which the callback changes.
    for (std::size_t index : run->toolGroups[group].second) folders.push_back(run->items[index].url);
    setRunningTool(tool);
    struct Outcome {
        bool succeeded = false;
        std::int64_t freed = 0;
    };
    const auto scanner = makeScanner();
    const std::vector<fs::path> whitelist = canonicalEntries(m_whitelist);
    offload(
        [scanner, tool, folders, whitelist] {
            Outcome outcome;
            // The tool empties its whole folder: nothing of the user's may have come into it since the scan.
            const KeptUserData kept(scanner->layout);
            // One folder that is protected or no longer fully offerable stops the whole group
            // before anything is measured or run.
            for (const fs::path& folder : folders)
                if (isProtected(folder, whitelist) || kept.judge(folder) != SweepVerdict::offer) return outcome;
            const auto executable = scanner->findTool(tool);
            const auto arguments = cleanupArguments(tool);
            if (!executable || !arguments) return outcome;
            // What the tool really removed, not what the scan saw: measure around the run.
            std::int64_t before = 0;
            for (const fs::path& folder : folders) before += freedByMoving(folder).bytes;
            outcome.succeeded =
                scanner->runTool(*executable, *arguments, scanner->environment.toolCleanupTimeout).has_value();
            std::int64_t after = 0;
            for (const fs::path& folder : folders) after += freedByMoving(folder).bytes;
            // If the folder grew meanwhile, say from 100 to 120 bytes, the result is 0 and not
            // -20. A failed run reports 0 even if the tool had already removed something.
            outcome.freed = outcome.succeeded ? std::max<std::int64_t>(0, before - after) : 0;
            return outcome;
        },
        [this, run, group](Outcome outcome) {
            const auto& indices = run->toolGroups[group].second;
            if (outcome.succeeded) {
                for (std::size_t index : indices) run->cleaned.insert(run->items[index].id);
                run->toolBytesFreed += outcome.freed;
            }
            setRunningTool(std::nullopt);
            // Failed items count as processed too, since no later step tries them again.
            run->processed += static_cast<int>(indices.size());
            setState({Cleaning{run->processed, run->total}});
            runToolGroup(run, group + 1);
        });
}

// Takes the next slice of trashItems and continues from its callback. With 20 items batch 0 covers
// 0 to 15 and batch 1 covers 16 to 19; batch 2 would start at 32, beyond the end, and finishes the
// clean.
void FullCleaner::runTrashBatch(const std::shared_ptr<CleanRun>& run, std::size_t batch) {
    const std::size_t first = batch * kTrashBatchSize;
    if (first >= run->trashItems.size()) {
        finishClean(run);
        return;
    }
    const std::size_t last = std::min(first + kTrashBatchSize, run->trashItems.size());
    // These lists run in parallel: position k - first in each belongs to the same row, and the
    // outcome comes back in that order.
    std::vector<fs::path> urls;
    std::vector<std::optional<Platform::FileIdentity>> identities;
    std::vector<std::vector<CacheUnit>> units;
    std::vector<bool> appLeftover;
    for (std::size_t k = first; k < last; ++k) {
        appLeftover.push_back(run->items[run->trashItems[k]].category == FullCleanCategory::appLeftovers);
        urls.push_back(run->items[run->trashItems[k]].url);
        identities.push_back(run->items[run->trashItems[k]].identity);
        units.push_back(run->items[run->trashItems[k]].units);
    }
    const std::vector<fs::path> whitelist = canonicalEntries(m_whitelist);
    offload(
        [urls, identities, units, appLeftover, whitelist, scanner = makeScanner(), installed = run->installed] {
            // The whitelist may have changed, a folder been renamed onto a protected
            // path, or the user's data come into an item since the scan: check once
            // more right before moving.
            // The walk that judges an item also measures it, so what is counted is what moved.
            const KeptUserData kept(scanner->layout);
            // A default outcome means skipped: not moved, not gone, no reason. Protected rows stay
            // that way.
            std::vector<TrashOutcome> outcome(urls.size());
            // One entry per single move, not per row, again in parallel lists. positions leads
            // back to the row: a row with two units followed by a plain row gives 0, 0, 1.
            std::vector<fs::path> allowed;
            std::vector<std::optional<Platform::FileIdentity>> allowedIdentities;
            std::vector<std::size_t> positions;
            std::vector<std::int64_t> sizes;
            // Cleared as soon as any part of the row is refused or protected, so such a row cannot
            // be reported as done.
            std::vector<bool> whole(urls.size(), true);
            // An application installed since the scan owns what was its leftover: asked
            // by the scan's rule of what is installed now, read once for the whole clean
            // (the batches run one after another).
            std::optional<InstalledAppsKit::OrphanRule> rule;
            if (std::find(appLeftover.begin(), appLeftover.end(), true) != appLeftover.end()) {
                if (!*installed) *installed = InstalledAppsKit::readInstalledSet(scanner->installedPlaces());
                rule.emplace(**installed, std::set<std::string>{});
            }
            for (std::size_t i = 0; i < urls.size(); ++i) {
                if (isProtected(urls[i], whitelist)) continue;
                if (rule && appLeftover[i] &&
                    !offeredAsAppLeftover(urls[i].filename().string(), *rule, **installed)) {
                    outcome[i].reason = BaseKit::RunTimeText::marked("Kept: its application is installed now");
                    continue;
                }
                // One row can turn into several moves, or into none if everything is refused.
                MovePlan plan = planMove(kept, urls[i], identities[i], units[i]);
                if (plan.gone) {
                    outcome[i] = {false, 0, true, std::nullopt};
                    continue;
                }
                // Part of a cache may move while a unit of it stays: the row stays listed, with why.
                outcome[i].reason = plan.refused;
                whole[i] = !plan.refused;
                for (MovePlan::Move& move : plan.moves) {
                    // The row itself may be allowed while one of its units is on the whitelist.
                    // That unit alone stays; the others still move.
                    if (isProtected(move.path, whitelist)) {
                        whole[i] = false;
                        continue;
                    }
                    allowed.push_back(std::move(move.path));
                    allowedIdentities.push_back(move.identity);
                    positions.push_back(i);
                    sizes.push_back(move.bytes);
                }
            }
            // The answers line up with allowed: an empty one means that move succeeded.
            const auto reasons = DiskAnalyzerKit::BatchTrash::trashReadableReporting(allowed, allowedIdentities);
            // Protected items are skipped on purpose and carry no reason; an item removed
            // meanwhile by someone else is already gone, which is no failure.
            std::vector<std::size_t> moves(urls.size(), 0), went(urls.size(), 0), trashed(urls.size(), 0);
            for (std::size_t k = 0; k < positions.size(); ++k) {
                TrashOutcome& o = outcome[positions[k]];
                ++moves[positions[k]];
                const bool gone = reasons[k] && DiskAnalyzerKit::BatchTrash::alreadyGone(allowed[k]);
                // went counts what is no longer there, trashed only what this clean moved. With
                // three moves of which one path had already vanished, went is 3 and trashed 2, and
                // the row still counts as done.
                if (!reasons[k] || gone) ++went[positions[k]];
                if (!reasons[k]) {
                    ++trashed[positions[k]];
                    o.bytes += sizes[k];
                }
                // The first reason stays, so a refusal from the plan is not replaced by a later
                // move error.
                if (reasons[k] && !gone && !o.reason) o.reason = reasons[k];
            }
            for (std::size_t i = 0; i < urls.size(); ++i) {
                // A row without moves must stop here. For a protected one whole is still true and
                // 0 equals 0, so it would pass for done, be marked gone and vanish from the
                // results.
                if (outcome[i].gone || moves[i] == 0) continue;
                // Everything it stood for went (or had already gone): the row is done.
                const bool done = whole[i] && went[i] == moves[i];
                // A finished row counts as moved if this clean trashed at least one part of it; if
                // others had removed all of it, it is gone instead.
                outcome[i].moved = done && trashed[i] > 0;
                outcome[i].gone = done && trashed[i] == 0;
            }
            return outcome;
        },
        [this, run, batch, first, last](std::vector<TrashOutcome> outcome) {
            int riders = 0;
            for (std::size_t k = first; k < last; ++k) {
                const std::size_t index = run->trashItems[k];
                // Riders have no outcome of their own; they are added here so that the progress
                // includes them.
                riders += static_cast<int>(run->riders[index].size());
                if (outcome[k - first].gone) {
                    run->gone.insert(run->items[index].id);
                    // Whatever lay inside a vanished folder vanished with it, so the riders leave
                    // the results uncounted as well.
                    for (std::size_t rider : run->riders[index]) run->gone.insert(run->items[rider].id);
                    continue;
                }
                if (const auto& reason = outcome[k - first].reason)
                    run->failures.emplace_back(run->items[index].url, *reason);
                // What moved counts, also where a unit of the row stayed: the result says
                // that something of the row was cleaned, the row stays listed for the rest.
                run->trashBytes += outcome[k - first].bytes;
                if (!outcome[k - first].moved) {
                    if (outcome[k - first].bytes > 0) run->partly.insert(run->items[index].id);
                    continue;
                }
                // Riders are cleaned along with their carrier. Their sizes are not added, because
                // the bytes measured for the carrier already include them.
                run->cleaned.insert(run->items[index].id);
                for (std::size_t rider : run->riders[index]) run->cleaned.insert(run->items[rider].id);
            }
            run->processed += static_cast<int>(last - first) + riders;
            setState({Cleaning{run->processed, run->total}});
            runTrashBatch(run, batch + 1);
        });
}

// Publishes the outcome in a fixed order: summary, results, selection, state, then the callback.
// Whoever reacts to the final state or the callback finds the lists already updated.
void FullCleaner::finishClean(const std::shared_ptr<CleanRun>& run) {
    std::int64_t itemsCleaned = 0;
    // A set names each category once, in alphabetical order, however many of its items were
    // cleaned.
    std::set<std::string> categories;
    for (const FullCleanItem& item : run->items) {
        if (!run->cleaned.count(item.id) && !run->partly.count(item.id)) continue;
        // Counts rows, riders included, not single moves: a row of which five units went adds one.
        itemsCleaned += 1;
        categories.insert(std::string(displayName(item.category)));
    }
    FullCleanSummary summary;
    // Includes what went to the Trash: with 300 bytes freed by tools and 200 trashed this is 500,
    // and bytesMovedToTrash holds the 200.
    summary.bytesFreed = run->toolBytesFreed + run->trashBytes;
    summary.bytesMovedToTrash = run->trashBytes;
    summary.itemsCleaned = itemsCleaned;
    summary.categoriesCleaned.assign(categories.begin(), categories.end());
    summary.timestamp = std::chrono::system_clock::now();
    // Replaced before the summary is announced, so an observer of the summary can already read the
    // failures that belong to it.
    m_lastFailures = std::move(run->failures);
    m_lastSummary = summary;
    notify(Property::lastSummary);

    // Rows only partly cleaned are in neither set tested below, so they remain for what is left of
    // them. Categories without remaining items are dropped.
    std::vector<FullCleanScanResult> rebuilt;
    for (const FullCleanScanResult& result : m_results) {
        std::vector<FullCleanItem> remaining;
        for (const FullCleanItem& item : result.items)
            if (!run->cleaned.count(item.id) && !run->gone.count(item.id)) remaining.push_back(item);
        if (!remaining.empty()) rebuilt.push_back(FullCleanScanResult::make(result.category, std::move(remaining)));
    }
    setResults(std::move(rebuilt));
    const auto selectedBefore = m_selectedItems;
    // Skipped, failed and partly cleaned rows keep their tick, as they are still listed.
    for (const Uuid& id : run->cleaned) m_selectedItems.erase(id);
    for (const Uuid& id : run->gone) m_selectedItems.erase(id);
    selectionChanged(selectedBefore);
    setRunningTool(std::nullopt);
    setState({Cleaned{summary.bytesFreed, summary.itemsCleaned}});
    if (run->done) run->done(summary);
}

// Returns to the state before a scan but keeps the home folder, the whitelist, and the last
// summary with its failures.
void FullCleaner::reset() {
    setState({Idle{}});
    setResults({});
    const auto selectedBefore = m_selectedItems;
    m_selectedItems.clear();
    selectionChanged(selectedBefore);
    if (m_lastScanDate) {
        m_lastScanDate.reset();
        notify(Property::lastScanDate);
    }
    setRunningTool(std::nullopt);
}

void FullCleaner::toggleSelection(const Uuid& id) {
    // erase returns 0 if the id was not selected, and then it is inserted. The selection changes
    // either way, so no comparison is needed before notifying.
    if (!m_selectedItems.erase(id)) m_selectedItems.insert(id);
    notify(Property::selectedItems);
}

// Takes every item of the category, including those not recommended; the clean still applies its
// own checks to them.
void FullCleaner::selectAllInCategory(FullCleanCategory category) {
    const auto result = std::find_if(m_results.begin(), m_results.end(),
                                     [&](const FullCleanScanResult& r) { return r.category == category; });
    if (result == m_results.end()) return;
    const auto before = m_selectedItems;
    for (const FullCleanItem& item : result->items) m_selectedItems.insert(item.id);
    selectionChanged(before);
}

void FullCleaner::deselectAllInCategory(FullCleanCategory category) {
    const auto result = std::find_if(m_results.begin(), m_results.end(),
                                     [&](const FullCleanScanResult& r) { return r.category == category; });
    if (result == m_results.end()) return;
    const auto before = m_selectedItems;
    for (const FullCleanItem& item : result->items) m_selectedItems.erase(item.id);
    selectionChanged(before);
}

// Adds to the selection: items ticked by hand stay ticked.
void FullCleaner::selectAllRecommended() {
    const auto before = m_selectedItems;
    for (const FullCleanScanResult& result : m_results)
        for (const FullCleanItem& item : result.items)
            if (item.isRecommended) m_selectedItems.insert(item.id);
    selectionChanged(before);
}

void FullCleaner::deselectAll() {
    m_selectedItems.clear();
    notify(Property::selectedItems);
}

bool FullCleaner::isCategoryFullySelected(FullCleanCategory category) const {
    const auto result = std::find_if(m_results.begin(), m_results.end(),
                                     [&](const FullCleanScanResult& r) { return r.category == category; });
    // An absent or empty category counts as not selected, whereas all_of on an empty list would
    // return true.
    if (result == m_results.end() || result->items.empty()) return false;
    return std::all_of(result->items.begin(), result->items.end(),
                       [&](const FullCleanItem& item) { return m_selectedItems.count(item.id) > 0; });
}

// Leaves out items that lie inside another listed one, as the outer size already contains them: a
// 100-byte folder with a listed 40-byte child gives 100, not 140.
std::int64_t FullCleaner::totalCleanable() const {
    std::vector<fs::path> paths;
    std::vector<std::int64_t> sizes;
    for (const FullCleanScanResult& result : m_results)
        for (const FullCleanItem& item : result.items) {
            paths.push_back(item.url);
            sizes.push_back(item.sizeBytes);
        }
    const std::vector<bool> nested = containedInAnother(paths);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!nested[i]) total += sizes[i];
    return total;
}

// Nesting is judged among the selected items only. In the same example the child counts its 40
// bytes when ticked alone, and nothing extra once the outer folder is ticked too.
std::int64_t FullCleaner::selectedCleanable() const {
    std::vector<fs::path> paths;
    std::vector<std::int64_t> sizes;
    for (const FullCleanScanResult& result : m_results)
        for (const FullCleanItem& item : result.items)
            if (m_selectedItems.count(item.id)) {
                paths.push_back(item.url);
                sizes.push_back(item.sizeBytes);
            }
    const std::vector<bool> nested = containedInAnother(paths);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (!nested[i]) total += sizes[i];
    return total;
}

}  // namespace FullCleanerKit
