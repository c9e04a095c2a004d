#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"
#include "DiskCleanerKit/CleanModel.hpp"
#include "DiskCleanerKit/CleanScanner.hpp"

namespace DiskCleanerKit {

/// The disk cleaner: scans the ten categories one after another, keeps results and
/// selection, and moves the selected items to the Trash one at a time.
///
/// Confined to its owner thread; every scan and every move runs on `workers`, and
/// outcomes come back through `owner`. Items that could not be moved stay listed and
/// selected; items of the Trash category are only reported.
class DiskCleaner {
public:
    enum class Property { state, results, lastSummary, selectedItems, homeURL };
    using Observer = std::function<void(Property)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// `clock` is read at the start of every scan for the age cut-offs (the engine
    /// lives as long as the app); empty means the system clock. It replaces
    /// `artifacts.now`.
    DiskCleaner(BaseKit::Executor& owner, BaseKit::Executor& workers, ArtifactEnvironment artifacts = {},
                Clock clock = {});
    ~DiskCleaner();
    DiskCleaner(const DiskCleaner&) = delete;
    DiskCleaner& operator=(const DiskCleaner&) = delete;

    void setObserver(Observer observer) { m_observer = std::move(observer); }
    /// For the user's real home the XDG variables are honoured; a fixture home uses
    /// the XDG defaults below it.
    void setHomeURL(const std::filesystem::path& home);

    /// Scans all categories in order and publishes the results once at the end.
    void scan(std::function<void()> finished = {});
    /// Moves the selected items; `finished` gets the summary, or absent (at once)
    /// when nothing selected can be moved.
    void clean(std::function<void(std::optional<CleanSummary>)> finished);

    void toggleSelection(const Uuid& id);
    void selectAllInCategory(CleanCategory category);
    void deselectAllInCategory(CleanCategory category);
    void selectAll();
    void deselectAll();
    bool isCategoryFullySelected(CleanCategory category) const;
    void reset();

    std::int64_t totalCleanable() const;
    std::int64_t selectedCleanable() const;
    std::size_t selectedCount() const { return m_selectedItems.size(); }
    bool hasResults() const { return !m_results.empty(); }

    const CleanState& state() const { return m_state; }
    const std::vector<CleanScanResult>& results() const { return m_results; }
    const std::optional<CleanSummary>& lastSummary() const { return m_lastSummary; }
    const std::unordered_set<Uuid>& selectedItems() const { return m_selectedItems; }

private:
    struct ScanRun;
    struct CleanRun;
    void setState(CleanState state);
    void notify(Property property);
    void scanStep(const std::shared_ptr<ScanRun>& run, std::size_t index);
    void cleanStep(const std::shared_ptr<CleanRun>& run, std::size_t index);
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_handoff.offload(std::move(work), std::move(done));
    }

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    ArtifactEnvironment m_artifacts;
    Clock m_clock;
    Observer m_observer;

    CleanState m_state;
    std::vector<CleanScanResult> m_results;
    std::optional<CleanSummary> m_lastSummary;
    std::unordered_set<Uuid> m_selectedItems;
    std::optional<std::filesystem::path> m_homeURL;
};

}  // namespace DiskCleanerKit
