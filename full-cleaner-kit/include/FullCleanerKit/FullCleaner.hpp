#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"
#include "BaseKit/Sentence.hpp"
#include "FullCleanerKit/FullCleanModel.hpp"
#include "FullCleanerKit/FullCleanScanner.hpp"

namespace FullCleanerKit {

/// The full-system cleaner: scans categories under the home folder, keeps results and
/// the user's selection, and cleans the selection (tool categories through the tool's
/// own cleanup, everything else into the Trash through BatchTrash).
///
/// Confined to its owner thread: construct it there and call every member there. File
/// work (scans, tool runs, Trash batches) is posted to `workers`; outcomes come back
/// through `owner`, where properties change and the observer is called. The engine may
/// be destroyed while work is in flight: late outcomes are then dropped.
class FullCleaner {
public:
    enum class Property { state, results, lastSummary, selectedItems, runningTool, homeURL, lastScanDate };
    using Observer = std::function<void(Property)>;

    FullCleaner(BaseKit::Executor& owner, BaseKit::Executor& workers, ScannerEnvironment environment = {});
    ~FullCleaner();
    FullCleaner(const FullCleaner&) = delete;
    FullCleaner& operator=(const FullCleaner&) = delete;

    /// Called after a property changed: `state`, `selectedItems`, `runningTool`,
    /// `homeURL` and `lastScanDate` only when the value differs; `results` and
    /// `lastSummary` on every assignment.
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    /// The home folder to scan. For the user's real home the XDG variables are
    /// honoured; any other folder (a fixture) uses the XDG defaults below it.
    void setHomeURL(const std::filesystem::path& home);
    /// Paths that are never cleaned: an item equal to, below or above an entry is left
    /// alone. Compared on canonical paths, checked again right before every move.
    void setWhitelist(std::vector<std::filesystem::path> paths);
    /// Bundles that are the targets of links whose link went (the uninstaller knows
    /// them): still installed, so their leftovers are not offered. From the next scan on.
    void setLinkTargets(std::vector<std::filesystem::path> targets);

    /// Scans `categories` (non-empty, distinct) concurrently and replaces the results;
    /// `finished` runs on the owner thread when the scan is over. Without a home folder
    /// the state becomes failed("No home directory set"); while busy nothing happens
    /// (and `finished` is not called).
    void scan(const std::vector<FullCleanCategory>& categories, std::function<void()> finished = {});

    /// Cleans the selected items; `finished` gets the summary, or absent (at once)
    /// when nothing selected can be cleaned. Start it only while not busy.
    void clean(std::function<void(std::optional<FullCleanSummary>)> finished);

    void reset();
    void toggleSelection(const Uuid& id);
    void selectAllInCategory(FullCleanCategory category);
    void deselectAllInCategory(FullCleanCategory category);
    void selectAllRecommended();
    void deselectAll();
    bool isCategoryFullySelected(FullCleanCategory category) const;

    /// Sums over the results; an item inside another listed (selected) item is part of
    /// that item's size and not counted again.
    std::int64_t totalCleanable() const;
    std::int64_t selectedCleanable() const;
    std::size_t selectedCount() const { return m_selectedItems.size(); }
    bool hasResults() const { return !m_results.empty(); }

    const FullCleanState& state() const { return m_state; }
    const std::vector<FullCleanScanResult>& results() const { return m_results; }
    const std::optional<FullCleanSummary>& lastSummary() const { return m_lastSummary; }
    const std::unordered_set<Uuid>& selectedItems() const { return m_selectedItems; }
    const std::optional<std::string>& runningTool() const { return m_runningTool; }
    const std::optional<std::chrono::system_clock::time_point>& lastScanDate() const { return m_lastScanDate; }
    /// The items the latest clean could not move to the Trash, with the reason each
    /// stayed; set when `lastSummary` is.
    const std::vector<std::pair<std::filesystem::path, BaseKit::Sentence>>& lastCleanFailures() const {
        return m_lastFailures;
    }

private:
    struct ScanRun;
    struct CleanRun;

    void setState(FullCleanState state);
    void setRunningTool(std::optional<std::string> tool);
    void setResults(std::vector<FullCleanScanResult> results);
    void notify(Property property);
    void selectionChanged(const std::unordered_set<Uuid>& before);
    void categoryFinished(const std::shared_ptr<ScanRun>& run, FullCleanCategory category,
                          std::vector<FullCleanItem> items);
    void applyClaims();
    void runToolGroup(const std::shared_ptr<CleanRun>& run, std::size_t group);
    void runTrashBatch(const std::shared_ptr<CleanRun>& run, std::size_t batch);
    void finishClean(const std::shared_ptr<CleanRun>& run);
    std::shared_ptr<const FullCleanScanner> makeScanner() const;
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_handoff.offload(std::move(work), std::move(done));
    }

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    ScannerEnvironment m_environment;
    Observer m_observer;

    FullCleanState m_state;
    std::vector<FullCleanScanResult> m_results;
    std::optional<FullCleanSummary> m_lastSummary;
    std::unordered_set<Uuid> m_selectedItems;
    std::optional<std::string> m_runningTool;
    std::optional<std::filesystem::path> m_homeURL;
    std::optional<std::chrono::system_clock::time_point> m_lastScanDate;
    std::vector<std::filesystem::path> m_whitelist;
    std::vector<std::pair<std::filesystem::path, BaseKit::Sentence>> m_lastFailures;
};

}  // namespace FullCleanerKit
