#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "AICleanKit/AICleaner.hpp"
#include "AICleanKit/AIModelModel.hpp"
#include "AICleanKit/AIModelScanner.hpp"
#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"

namespace AICleanKit {

/// The model-weight slimmer: lists the weights of local AI tools grouped by tool,
/// preselects what can be downloaded again, and moves the selection to the Trash in
/// batches of 8. Threading as for AICleaner: owner-thread confined, file work on
/// `workers`.
class AIModelSlimmer {
public:
    enum class Property { state, groups, selectedItems, homeURL, lastScanDate };
    using Observer = std::function<void(Property)>;
    using TrashFunction = AICleaner::TrashFunction;

    static constexpr std::size_t trashBatchSize = 8;

    AIModelSlimmer(BaseKit::Executor& owner, BaseKit::Executor& workers);
    ~AIModelSlimmer();
    AIModelSlimmer(const AIModelSlimmer&) = delete;
    AIModelSlimmer& operator=(const AIModelSlimmer&) = delete;

    void setObserver(Observer observer) { m_observer = std::move(observer); }
    void setHomeURL(const std::filesystem::path& home);
    void setTrash(TrashFunction trash) { m_trash = std::move(trash); }
    /// The never-clean list: a weight (or a companion file) that is on it, lies below an
    /// entry or holds one is never moved; a protected weight stays listed.
    void setWhitelist(std::vector<std::filesystem::path> paths) { m_whitelist = std::move(paths); }

    const AIModelSlimState& state() const { return m_state; }
    const std::vector<AIModelToolGroup>& groups() const { return m_groups; }
    const std::unordered_set<Uuid>& selectedItems() const { return m_selectedItems; }
    const std::optional<std::chrono::system_clock::time_point>& lastScanDate() const { return m_lastScanDate; }

    std::int64_t totalReclaimable() const;
    std::int64_t selectedReclaimable() const;
    std::size_t selectedCount() const { return m_selectedItems.size(); }
    void toggleSelection(const Uuid& id);

    /// As AICleaner::scan.
    void scan(std::function<void()> finished = {});
    /// Moves the selected items to the Trash; absent (at once) when nothing listed is
    /// selected. An item counts as moved when its main path went; the blobs only it
    /// used follow it.
    void deleteSelected(std::function<void(std::optional<AICleanOutcome>)> finished);

private:
    struct DeleteRun;
    void setState(AIModelSlimState state);
    void setGroups(std::vector<AIModelToolGroup> groups);
    void notify(Property property);
    void runBatch(const std::shared_ptr<DeleteRun>& run, std::size_t start);
    void finishDelete(const std::shared_ptr<DeleteRun>& run);

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    Observer m_observer;
    TrashFunction m_trash;
    std::vector<std::filesystem::path> m_whitelist;

    AIModelSlimState m_state;
    std::vector<AIModelToolGroup> m_groups;
    std::unordered_set<Uuid> m_selectedItems;
    std::optional<std::filesystem::path> m_homeURL;
    std::vector<AIModelItem> m_allItems;
    std::optional<std::chrono::system_clock::time_point> m_lastScanDate;
};

}  // namespace AICleanKit
