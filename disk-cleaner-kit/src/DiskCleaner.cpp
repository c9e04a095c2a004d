/*
 * Drives scanning and cleaning as two chains of asynchronous steps and keeps the results,
 * selection and state that an observer watches. A scan handles one category per step and publishes
 * its results together at the end; cleaning handles one selected item per step and updates the
 * lists after the last. The slow part of a step goes through offload as a function that holds
 * copies, while its completion function updates the run and starts the next step. Items are judged
 * again right before they move, because the disk may have changed since the scan.
 */
#include "DiskCleanerKit/DiskCleaner.hpp"

#include <algorithm>
#include <set>

#include "DiskAnalyzerKit/BatchTrash.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "DiskCleanerKit/ProjectArtifacts.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/Xdg.hpp"

namespace DiskCleanerKit {

namespace {
namespace fs = std::filesystem;
using namespace CleanStates;
}  // namespace

// Shared by the steps of one scan. Finds collect here, so m_results stays empty until the last
// category is done.
struct DiskCleaner::ScanRun {
    std::shared_ptr<const CleanScanner> scanner;
    std::vector<CleanScanResult> found;
    std::function<void()> done;
};

struct DiskCleaner::CleanRun {
    // Copies taken when cleaning starts; a later change of selection doesn't alter what this run
    // works on.
    std::vector<CleanItem> work;
    std::unordered_set<Uuid> moved;
    // Rows of which some units went while others stayed: counted, still listed.
    std::size_t partly = 0;
    std::int64_t bytes = 0;
    // A set, so a category with several cleaned items is named once in the summary.
    std::set<std::string> categories;
    std::function<void(std::optional<CleanSummary>)> done;
};

DiskCleaner::DiskCleaner(BaseKit::Executor& owner, BaseKit::Executor& workers, ArtifactEnvironment artifacts,
                         Clock clock)
    : m_handoff(owner, workers), m_artifacts(std::move(artifacts)), m_clock(std::move(clock)) {
    // An empty clock is replaced here because scan calls m_clock without checking it.
    if (!m_clock) m_clock = [] { return std::chrono::system_clock::now(); };
}

// Completion functions capture this, so the handoff is closed while the members still exist.
DiskCleaner::~DiskCleaner() { m_handoff.close(); }

void DiskCleaner::notify(Property property) {
    if (m_observer) m_observer(property);
}

// Setting an equal state is silent, so observers hear of real changes only.
void DiskCleaner::setState(CleanState state) {
    if (m_state == state) return;
    m_state = std::move(state);
    notify(Property::state);
}

// Existing results and selection stay as they are; the next scan picks up the new folder.
void DiskCleaner::setHomeURL(const fs::path& home) {
    if (m_homeURL == home) return;
    m_homeURL = home;
    notify(Property::homeURL);
}

// Starts a new scan after clearing the previous results and selection. Without a home folder it
// just reports the Failed state, and finished is not called.
void DiskCleaner::scan(std::function<void()> finished) {
    if (!m_homeURL) {
        setState({Failed{"No home directory set"}});
        return;
    }
    const fs::path& home = *m_homeURL;
    // The environment describes the current user's folders, so it is consulted just when the home
    // being scanned is that user's own. Another home gets a layout built from its path alone.
    Platform::HomeLayout layout =
        home == Platform::Xdg::homeDir() ? Platform::HomeLayout::fromEnvironment(home) : Platform::HomeLayout(home);
    ArtifactEnvironment artifacts = m_artifacts;
    // Read once per scan, so all categories measure age from the same moment.
    artifacts.now = m_clock();
    auto run = std::make_shared<ScanRun>();
    run->scanner = std::make_shared<const CleanScanner>(std::move(layout), artifacts);
    run->done = std::move(finished);
    const auto& all = allCleanCategories();
    setState({Scanning{0, static_cast<int>(all.size()), all.front()}});
    m_results.clear();
    notify(Property::results);
    if (!m_selectedItems.empty()) {
        m_selectedItems.clear();
        notify(Property::selectedItems);
    }
    scanStep(run, 0);
}

// Handles the category at index and calls itself for the next from the completion function, so
// categories run one after another. An index equal to the number of categories ends the chain.
void DiskCleaner::scanStep(const std::shared_ptr<ScanRun>& run, std::size_t index) {
    const auto& all = allCleanCategories();
    if (index == all.size()) {
        // Results and preselection are published before Completed, so an observer that reacts to
        // that state finds both in place.
        m_results = std::move(run->found);
        notify(Property::results);
        for (const CleanScanResult& result : m_results)
            for (const CleanItem& item : result.items)
                if (item.isRecommended && m_selectedItems.insert(item.id).second) notify(Property::selectedItems);
        setState({Completed{}});
        if (run->done) run->done();
        return;
    }
    const CleanCategory category = all[index];
    setState({Scanning{static_cast<int>(index), static_cast<int>(all.size()), category}});
    const auto scanner = run->scanner;
    // The work function holds the scanner by shared pointer and doesn't touch this object.
    offload([scanner, category] { return scanner->scan(category); },
            [this, run, index, category](std::vector<CleanItem> items) {
                // A category without finds gets no entry in the results.
                if (!items.empty()) run->found.push_back(CleanScanResult::make(category, std::move(items)));
                scanStep(run, index + 1);
            });
}

// Cleans the ticked items in the order of the results, leaving out report-only ones even if
// ticked. With nothing to do, finished receives nullopt and the state doesn't change.
void DiskCleaner::clean(std::function<void(std::optional<CleanSummary>)> finished) {
    auto run = std::make_shared<CleanRun>();
    run->done = std::move(finished);
    for (const CleanScanResult& result : m_results)
        for (const CleanItem& item : result.items)
            if (m_selectedItems.count(item.id) && !isReportOnly(item.category)) run->work.push_back(item);
    if (run->work.empty()) {
        if (run->done) run->done(std::nullopt);
        return;
    }
    setState({Cleaning{0, static_cast<int>(run->work.size())}});
    cleanStep(run, 0);
}

namespace {

// What of one listed item went: its bytes, and whether all it stood for went.
struct Moved {
    std::int64_t bytes = 0;
    bool whole = true;
};

}  // namespace

// Moves one item, then goes on with the next whether or not it worked. An item of which nothing
// moved stays listed and ticked, and adds nothing to the summary.
void DiskCleaner::cleanStep(const std::shared_ptr<CleanRun>& run, std::size_t index) {
    const int total = static_cast<int>(run->work.size());
    if (index == run->work.size()) {
        // Partly moved rows count as cleaned but remain listed: with 3 whole and 1 partial, the
        // summary says 4 and the list loses 3.
        CleanSummary summary{run->bytes, static_cast<std::int64_t>(run->moved.size() + run->partly),
                             std::vector<std::string>(run->categories.begin(), run->categories.end()),
                             std::chrono::system_clock::now()};
        m_lastSummary = summary;
        notify(Property::lastSummary);
        std::vector<CleanScanResult> rebuilt;
        for (const CleanScanResult& result : m_results) {
            std::vector<CleanItem> remaining;
            for (const CleanItem& item : result.items)
                if (!run->moved.count(item.id)) remaining.push_back(item);
            if (!remaining.empty()) rebuilt.push_back(CleanScanResult::make(result.category, std::move(remaining)));
        }
        m_results = std::move(rebuilt);
        notify(Property::results);
        std::size_t before = m_selectedItems.size();
        // Partly moved items aren't in this set, so they also stay ticked.
        for (const Uuid& id : run->moved) m_selectedItems.erase(id);
        if (before != m_selectedItems.size()) notify(Property::selectedItems);
        setState({Cleaned{summary.bytesFreed, summary.itemsCleaned}});
        if (run->done) run->done(summary);
        return;
    }
    setState({Cleaning{static_cast<int>(index) + 1, total}});
    // Copied out of the run, so the work function below shares nothing with it.
    const fs::path url = run->work[index].url;
    const std::optional<Platform::FileIdentity> listed = run->work[index].identity;
    const std::vector<FullCleanerKit::CacheUnit> units = run->work[index].units;
    const bool trashed = run->work[index].category == CleanCategory::trash;
    const bool artifact = run->work[index].category == CleanCategory::projectArtifacts;
    const fs::path home = m_homeURL.value_or(fs::path());
    offload(
        [url, listed, units, trashed, artifact, home]() -> std::optional<Moved> {
            // A build folder may have been committed to, or have got a repository or
            // a key file, since the scan: its own rules are asked again as well.
            if (artifact) {
                // A new cache for each item, so nothing read for an earlier one is reused here.
                IndexCache cache;
                if (isProtectedArtifact(url, cache)) return std::nullopt;
            }
            // The user's data may have come into the item since the scan: judged once
            // more right before it moves (what the user already threw away excepted).
            // The walk that judges it also measures it: what is reported freed is
            // what moved, not what the scan saw.
            FullCleanerKit::MovePlan plan;
            if (trashed) {
                plan.moves.push_back({url, listed, FullCleanerKit::freedByMoving(url).bytes});
            } else {
                // Chosen by the same test as in scan, so the item is judged against the same
                // folders that led to it.
                const Platform::HomeLayout layout = home == Platform::Xdg::homeDir()
                                                        ? Platform::HomeLayout::fromEnvironment(home)
                                                        : Platform::HomeLayout(home);
                // A cache of which some units stay moves only its other units.
                plan = FullCleanerKit::planMove(FullCleanerKit::KeptUserData(layout), url, listed, units);
                if (plan.moves.empty()) return std::nullopt;
            }
            // Only the item the scan listed goes: another one at its name stays.
            std::vector<fs::path> paths;
            // Filled in step with the paths. The loop over reasons below relies on the same index
            // meaning the same move in all these lists.
            std::vector<std::optional<Platform::FileIdentity>> identities;
            for (const auto& move : plan.moves) {
                paths.push_back(move.path);
                identities.push_back(move.identity);
            }
            const auto reasons = DiskAnalyzerKit::BatchTrash::trashReadableReporting(paths, identities);
            Moved out;
            // An empty reason means the move succeeded. If moves of 10 and 5 bytes are planned and
            // the second fails, the result is 10 bytes and not whole.
            for (std::size_t k = 0; k < reasons.size(); ++k) {
                if (!reasons[k])
                    out.bytes += plan.moves[k].bytes;
                else
                    out.whole = false;
            }
            // A cache's units that went count, also where another one stayed.
            if (!out.whole && out.bytes == 0) return std::nullopt;
            // Units the plan itself refused keep the row listed even when all planned moves
            // succeeded. This comes after the check above, so a refusal alone doesn't turn a
            // successful move into nothing.
            out.whole = out.whole && !plan.refused;
            return out;
        },
        [this, run, index](std::optional<Moved> moved) {
            if (moved) {
                const CleanItem& item = run->work[index];
                if (moved->whole)
                    run->moved.insert(item.id);
                else
                    ++run->partly;
                run->bytes += moved->bytes;
                run->categories.insert(std::string(displayName(item.category)));
            }
            cleanStep(run, index + 1);
        });
}

// erase returns 0 when the id wasn't selected, and then it is inserted. The id isn't checked
// against the results.
void DiskCleaner::toggleSelection(const Uuid& id) {
    if (!m_selectedItems.erase(id)) m_selectedItems.insert(id);
    notify(Property::selectedItems);
}

// Ticks all items of the category, including those the scan didn't recommend. It can stop at the
// first match because a scan adds at most one result per category.
void DiskCleaner::selectAllInCategory(CleanCategory category) {
    for (const CleanScanResult& result : m_results) {
        if (result.category != category) continue;
        for (const CleanItem& item : result.items)
            if (m_selectedItems.insert(item.id).second) notify(Property::selectedItems);
        return;
    }
}

void DiskCleaner::deselectAllInCategory(CleanCategory category) {
    for (const CleanScanResult& result : m_results) {
        if (result.category != category) continue;
        for (const CleanItem& item : result.items)
            if (m_selectedItems.erase(item.id)) notify(Property::selectedItems);
        return;
    }
}

// Report-only items are ticked as well; clean filters them out.
void DiskCleaner::selectAll() {
    for (const CleanScanResult& result : m_results)
        for (const CleanItem& item : result.items)
            if (m_selectedItems.insert(item.id).second) notify(Property::selectedItems);
}

// Notifies even when nothing was selected, unlike scan and reset.
void DiskCleaner::deselectAll() {
    m_selectedItems.clear();
    notify(Property::selectedItems);
}

// A category without a result is not fully selected, so an empty category gives false.
bool DiskCleaner::isCategoryFullySelected(CleanCategory category) const {
    for (const CleanScanResult& result : m_results) {
        if (result.category != category) continue;
        return std::all_of(result.items.begin(), result.items.end(),
                           [&](const CleanItem& item) { return m_selectedItems.count(item.id) > 0; });
    }
    return false;
}

// The home folder and the last summary are kept.
void DiskCleaner::reset() {
    setState({Idle{}});
    m_results.clear();
    notify(Property::results);
    if (!m_selectedItems.empty()) {
        m_selectedItems.clear();
        notify(Property::selectedItems);
    }
}

// Covers all listed items, ticked or not, report-only ones included.
std::int64_t DiskCleaner::totalCleanable() const {
    std::int64_t total = 0;
    for (const CleanScanResult& result : m_results) total += result.totalSize();
    return total;
}

// Adds up the sizes from the scan. The bytes reported after cleaning are measured again at the
// move and may differ.
std::int64_t DiskCleaner::selectedCleanable() const {
    std::int64_t total = 0;
    for (const CleanScanResult& result : m_results)
        for (const CleanItem& item : result.items)
            if (m_selectedItems.count(item.id)) total += item.sizeBytes;
    return total;
}

}  // namespace DiskCleanerKit
