#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "AICleanKit/AICleanModel.hpp"
#include "AICleanKit/AICleanScanner.hpp"
#include "AICleanKit/SessionBackup.hpp"
#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"
#include "BaseKit/Sentence.hpp"

namespace AICleanKit {

/// What a clean reports: bytes moved to the Trash (freed once the Trash is emptied)
/// and the number of items moved.
struct AICleanOutcome {
    std::int64_t bytesFreed = 0;
    int count = 0;
    bool operator==(const AICleanOutcome&) const = default;
};

/// An item the latest clean left in place, and why.
struct AICleanFailure {
    enum class Cause {
        /// A chat session whose copy could not be made: it was not handed to the Trash.
        backupFailed,
        /// The move to the Trash failed; `detail` says why.
        trashFailed,
    };
    std::filesystem::path url;
    std::string tool;
    Cause cause = Cause::trashFailed;
    BaseKit::Sentence detail;
    bool operator==(const AICleanFailure&) const = default;
};

/// The AI tool cache cleaner: scans the cache rules below the home folder, keeps the
/// result grouped by tool with the user's selection, and moves the selection to the
/// Trash in batches of 16, backing chat sessions up first.
///
/// Confined to its owner thread: construct it and call every member there. File work
/// goes to `workers`; outcomes come back through `owner`, where properties change and
/// the observer runs. Late outcomes after destruction are dropped.
class AICleaner {
public:
    enum class Property { state, groups, selectedItems, homeURL, lastScanDate };
    using Observer = std::function<void(Property)>;
    /// Moves a batch to the Trash; one flag per path. BatchTrash by default.
    using TrashFunction = std::function<std::vector<bool>(const std::vector<std::filesystem::path>&)>;
    /// The same, with the reason for each item that stayed (absent where it went).
    using ReportingTrashFunction = std::function<std::vector<std::optional<BaseKit::Sentence>>(
        const std::vector<std::filesystem::path>&)>;

    static constexpr std::size_t trashBatchSize = 16;

    AICleaner(BaseKit::Executor& owner, BaseKit::Executor& workers);
    ~AICleaner();
    AICleaner(const AICleaner&) = delete;
    AICleaner& operator=(const AICleaner&) = delete;

    /// `state`, `selectedItems`, `homeURL` and `lastScanDate` are reported only when
    /// they change; `groups` on every assignment.
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    /// For the user's real home the XDG variables are honoured; any other folder (a
    /// fixture) uses the XDG defaults below it.
    void setHomeURL(const std::filesystem::path& home);
    /// Test hooks: the scanner's clock and git, the backup place and the Trash.
    void setScannerClock(std::function<std::chrono::system_clock::time_point()> now) { m_now = std::move(now); }
    void setGitExecutable(std::string git) { m_git = std::move(git); }
    void setSessionBackup(SessionBackup backup) { m_backup = std::move(backup); }
    void setTrash(TrashFunction trash) { m_trash = std::move(trash); }
    /// The never-clean list: an item that is on it, lies below an entry or holds one is
    /// never moved (checked again right before each batch moves) and stays listed.
    void setWhitelist(std::vector<std::filesystem::path> paths) { m_whitelist = std::move(paths); }
    void setReportingTrash(ReportingTrashFunction trash) { m_reportingTrash = std::move(trash); }

    const AICleanState& state() const { return m_state; }
    const std::vector<AICleanToolGroup>& groups() const { return m_groups; }
    const std::unordered_set<Uuid>& selectedItems() const { return m_selectedItems; }
    const std::optional<std::chrono::system_clock::time_point>& lastScanDate() const { return m_lastScanDate; }

    std::int64_t totalCleanable() const;
    std::int64_t selectedCleanable() const;
    std::size_t selectedCount() const { return m_selectedItems.size(); }
    void toggleSelection(const Uuid& id);
    /// What the latest clean could not remove, in work order; emptied when a clean starts.
    const std::vector<AICleanFailure>& lastCleanFailures() const { return m_lastCleanFailures; }
    /// Items of the last clean that were already gone when their turn came (removed
    /// meanwhile by someone else): dropped from the list, neither counted nor failed.
    const std::vector<std::filesystem::path>& lastCleanGone() const { return m_lastCleanGone; }

    /// Replaces the result; `finished` runs on the owner thread once it is published.
    /// Without a home folder: failed("No home directory set"), `finished` at once.
    /// While a scan runs nothing happens (and `finished` is not called).
    void scan(std::function<void()> finished = {});
    /// Cleans the selected items; `finished` gets the outcome, or absent (at once) when
    /// nothing listed is selected. A session item whose backup fails is not moved: it
    /// stays listed and selected.
    void clean(std::function<void(std::optional<AICleanOutcome>)> finished);

private:
    struct CleanRun;
    void setState(AICleanState state);
    void setGroups(std::vector<AICleanToolGroup> groups);
    void notify(Property property);
    void runBatch(const std::shared_ptr<CleanRun>& run, std::size_t start);
    void finishClean(const std::shared_ptr<CleanRun>& run);
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_handoff.offload(std::move(work), std::move(done));
    }

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    Observer m_observer;
    std::function<std::chrono::system_clock::time_point()> m_now;
    std::string m_git = "/usr/bin/git";
    std::optional<SessionBackup> m_backup;
    TrashFunction m_trash;
    std::vector<std::filesystem::path> m_whitelist;
    ReportingTrashFunction m_reportingTrash;
    std::vector<AICleanFailure> m_lastCleanFailures;
    std::vector<std::filesystem::path> m_lastCleanGone;

    AICleanState m_state;
    std::vector<AICleanToolGroup> m_groups;
    std::unordered_set<Uuid> m_selectedItems;
    std::optional<std::filesystem::path> m_homeURL;
    std::vector<AICleanItem> m_allItems;
    std::optional<std::chrono::system_clock::time_point> m_lastScanDate;
};

}  // namespace AICleanKit
