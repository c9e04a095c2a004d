#pragma once

#include <BaseKit/Executor.hpp>
#include <DedupKit/Breakdown.hpp>
#include <DedupKit/DedupContext.hpp>
#include <DedupKit/Reclaimer.hpp>
#include <DedupKit/Run.hpp>
#include <DedupKit/Scanner.hpp>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GuiGate.hpp"

namespace ZelkorPro {

/// The engine calls the duplicate model makes; tests replace them. Every call but
/// `runs` runs on `executor` and blocks it.
struct DuplicateEngine {
    /// A finished scan, or absent when it was cancelled or the folder cannot share storage.
    std::function<std::optional<DedupKit::ScanReport>(const DedupKit::ScanOptions&,
                                                      std::shared_ptr<DedupKit::DedupCancellation>,
                                                      DedupKit::Scanner::Progress)>
        scan;
    /// Whether the volume holding the folder can share storage at all.
    std::function<bool(const std::string& root)> canShare;
    std::function<DedupKit::ReclaimSummary(const DedupKit::DedupContext&, const std::vector<DedupKit::DuplicateGroup>&,
                                           std::shared_ptr<DedupKit::DedupCancellation>, DedupKit::Reclaimer::Progress)>
        fold;
    std::function<DedupKit::Run::UndoResult(const DedupKit::DedupContext&, const DedupKit::Run&,
                                            std::function<void(std::int64_t, std::int64_t)>)>
        undo;
    /// Finishes the records of runs that were cut short (a crash, a kill), so the run
    /// list tells only what the disk shows; runs on `executor`. May be empty.
    std::function<void(const DedupKit::DedupContext&)> recover;
    /// The recorded runs, newest first; runs on `executor`.
    std::function<std::vector<DedupKit::Run>(const DedupKit::DedupContext&)> runs;
    BaseKit::Executor* executor = nullptr;

    /// The real engine on the process's worker pool.
    static DuplicateEngine standard();
};

/// The one model behind duplicate sharing, shared by the duplicate screen and the
/// automatic scheduler: it scans a folder, folds the selected copies into shared
/// storage, undoes a recorded run and keeps the run list. One operation at a time:
/// each starts only while the model is idle. Engine work runs on the engine's
/// executor; progress is latest-value-wins, applied at most ten times a second, and
/// any report or completion of an operation that is no longer the current one is
/// dropped. GUI thread only.
class DuplicateFoldModel : public QObject {
    Q_OBJECT

public:
    struct Activity {
        enum class Kind { scanning, folding, undoing, idle };
        Kind kind = Kind::idle;
        DedupKit::ScanPhase phase = DedupKit::ScanPhase::walking;
        std::int64_t done = 0;
        std::int64_t total = 0;
        bool operator==(const Activity&) const = default;
    };
    struct KindSection {
        DedupKit::Kind kind = DedupKit::Kind::other;
        std::vector<DedupKit::Copy> copies;
        std::int64_t bytes = 0;
        bool estimated = false;  ///< some copy's figure is an estimate
    };

    /// The process-wide model over $XDG_DATA_HOME/ZelkorPro/Dedup, created on first use.
    static DuplicateFoldModel& shared();

    DuplicateFoldModel(DedupKit::DedupContext context, DuplicateEngine engine, QObject* parent = nullptr);
    ~DuplicateFoldModel() override;

    const DedupKit::DedupContext& context() const { return m_context; }
    const Activity& activity() const { return m_activity; }
    bool isIdle() const { return m_activity.kind == Activity::Kind::idle; }
    const std::optional<DedupKit::ScanReport>& report() const { return m_report; }
    /// Shared with the engine's work, which reads it off the GUI thread; never changed
    /// once made (a new scan makes a new one).
    const std::shared_ptr<const DedupKit::Breakdown>& breakdown() const { return m_breakdown; }
    const std::vector<KindSection>& sections() const { return m_sections; }
    const std::optional<std::chrono::system_clock::time_point>& lastScanDate() const { return m_lastScanDate; }
    const std::optional<DedupKit::ReclaimSummary>& lastFold() const { return m_lastFold; }
    const std::optional<DedupKit::Run::UndoResult>& lastUndo() const { return m_lastUndo; }
    const std::vector<DedupKit::Run>& runs() const { return m_runs; }
    const std::set<std::int64_t>& selected() const { return m_selected; }
    /// Paths of the report no longer offered: folded, or refused by a share since the scan.
    const std::set<std::string>& folded() const { return *m_folded; }
    std::shared_ptr<DedupKit::DedupCancellation> cancellation() const { return m_cancellation; }
    std::int64_t token() const { return m_token; }
    /// The folder's file system cannot share storage: found by `checkRoot` or by a scan
    /// that was refused for it; cleared when a check or scan finds it can.
    bool rootCannotShare() const { return m_rootCannotShare; }

    std::vector<DedupKit::Copy> allCopies() const;
    std::int64_t selectedBytes() const { return m_selectedBytes; }
    /// Some selected copy's figure is an estimate (Copy::estimated).
    bool selectedEstimated() const { return m_selectedEstimated; }
    std::int64_t selectedCount() const { return m_selectedCount; }
    bool isAllSelected(const std::vector<DedupKit::Copy>& copies) const;
    void setSelected(const std::vector<DedupKit::Copy>& copies, bool on);
    void toggle(std::int64_t id);
    /// Reloads the run list from the support folder on the executor; `runs` changes
    /// when the answer arrives.
    void reloadRuns();
    /// A scan made for a share that follows keeps what it read cached for it; when the
    /// share does not come (within a minute, before another scan, or the screen is left),
    /// the pages go, on the executor.
    void releaseScanPages();
    /// Finishes, on the executor, the records of runs that were cut short or could not
    /// be finished (engine `recover`), then reloads the run list; does nothing without
    /// `recover`. A run going on keeps its record: the engine leaves it alone.
    void recoverRuns();
    /// Asks on the executor whether `root`'s volume can share storage and sets
    /// `rootCannotShare` from the answer, so the screen can say so before any scan.
    void checkRoot(const std::filesystem::path& root);

    /// Scans `root` (no-op unless idle). `excludes` are folders never entered. A new
    /// report starts with nothing selected: what to share is the user's choice. `done`
    /// runs on the GUI thread when the scan has ended, with whether it produced a new
    /// report; it is not called when the request was ignored. Returns whether it started.
    /// `shareFollows`: a share of what it finds is what comes next (the automatic run,
    /// the screen's scan), so the pages the scan reads stay cached for it.
    bool scan(const std::filesystem::path& root, std::vector<std::string> excludes = {},
              std::function<void(bool succeeded)> done = {}, bool shareFollows = false);
    /// Folds the selected copies, except those that `neverClean` (the never-clean list
    /// as it stands now) protects: they are checked on the executor right before the
    /// fold, left alone with the reason "on the never-clean list" and unchecked.
    /// Refused (returns false, `done` called at once with nothing) while busy, before
    /// any scan or with no listed copy selected.
    bool fold(std::function<void(std::optional<DedupKit::ReclaimSummary>)> done = {},
              std::vector<std::string> neverClean = {});
    /// Undoes one recorded run (no-op unless idle); `done` as for scan.
    bool undo(const DedupKit::Run& run, std::function<void(DedupKit::Run::UndoResult)> done = {});

    /// Applies the latest progress report if it belongs to the running operation; the
    /// model's own timer calls this ten times a second while a screen that shows it is
    /// seen (see `watch`).
    void applyProgress();
    /// Counts one more (`seen` true) or one fewer screen in sight that shows this model's
    /// progress. Nothing else reads the progress of a running scan, share or undo: with no
    /// screen in sight (the window closed or minimised, another screen chosen, an automatic
    /// share in the background) the operation goes on and its progress stays in its slot;
    /// the first screen that comes into sight gets the newest progress at once.
    void watch(bool seen);
    /// Whether the ten-times-a-second progress timer runs.
    bool progressTicking() const { return m_progressTimer.isActive(); }

    /// Short labels of what a fold left alone, equal labels merged, largest count first.
    static std::vector<std::pair<QString, std::int64_t>> leftAloneLines(const DedupKit::ReclaimSummary& summary);
    /// The screen's words for one reason a file was left alone or not restored.
    static QString reasonLabel(const std::string& reason);
    /// The label of why an undo did not restore a file.
    static QString undoReasonLabel(const std::string& reason);
    static QString kindTitle(DedupKit::Kind kind);
    static QString kindSymbol(DedupKit::Kind kind);

signals:
    void activityChanged();
    void reportChanged();
    void sectionsChanged();
    void selectedChanged();
    void lastFoldChanged();
    void lastUndoChanged();
    void runsChanged();
    void rootCannotShareChanged();

private:
    struct ProgressSlot {
        std::mutex mutex;
        std::int64_t token = 0;
        bool fresh = false;
        Activity activity;
    };

    /// A copy a share refused for a reason that stays until the copy or its keeper
    /// changes (protected, on another volume, attributes that cannot be kept...): the two
    /// files as they were at the refusal.
    struct RefusedPair {
        std::string keeper;
        DedupKit::FileIdentity copy, keeperIdentity;
    };
    using RefusedPairs = std::map<std::string, RefusedPair>;
    /// Whether a share's refusal of a copy says something of the pair itself, which a
    /// later look finds again unless one of them changed; else it is of the moment (a
    /// recent change, an open writer, a full disk, the never-clean list, a cancel).
    static bool refusalLasts(const DedupKit::FoldResult& result);
    /// The copies of `breakdown` still refused for the same two files, read from the disk.
    static std::set<std::string> stillRefused(const DedupKit::Breakdown& breakdown, const RefusedPairs& refused);

    struct FoldOutcome {
        DedupKit::ReclaimSummary summary;
        std::optional<DedupKit::ReclaimSummary> forDone;
        std::shared_ptr<const DedupKit::Breakdown> breakdown;
        /// Paths no longer offered in this report: folded, or refused by this share.
        std::shared_ptr<const std::set<std::string>> folded;
        std::shared_ptr<const RefusedPairs> refused;
        std::vector<KindSection> sections;
        std::set<std::string> unchecked;
    };

    std::pair<std::int64_t, std::shared_ptr<DedupKit::DedupCancellation>> begin(Activity activity);
    void setActivity(const Activity& activity);
    /// Runs the progress timer exactly while an operation runs and a screen watches.
    void updateProgressTimer();
    void setSelectedSet(std::set<std::int64_t> selected);
    void setLastUndo(std::optional<DedupKit::Run::UndoResult> result);
    void setRootCannotShare(bool cannot);
    /// The copies of `breakdown` not yet folded, by kind, largest first; built on the
    /// executor, so a large report costs the GUI thread only their hand-over.
    static std::vector<KindSection> sectionsOf(const DedupKit::Breakdown* breakdown,
                                               const std::set<std::string>& folded);
    void setSections(std::vector<KindSection> sections);
    void recountSelection();
    /// Runs `work` on the executor and `then` on the GUI thread, through the model's
    /// gate, while this model lives.
    template <typename T>
    void runDetached(std::function<T()> work, std::function<void(T)> then);
    void publishProgress(std::int64_t token, const Activity& activity);

    const DedupKit::DedupContext m_context;
    DuplicateEngine m_engine;
    Activity m_activity;
    std::optional<DedupKit::ScanReport> m_report;
    std::vector<KindSection> m_sections;
    std::optional<std::chrono::system_clock::time_point> m_lastScanDate;
    std::optional<DedupKit::ReclaimSummary> m_lastFold;
    std::optional<DedupKit::Run::UndoResult> m_lastUndo;
    std::vector<DedupKit::Run> m_runs;
    std::set<std::int64_t> m_selected;
    std::int64_t m_selectedCount = 0;
    std::int64_t m_selectedBytes = 0;
    bool m_selectedEstimated = false;
    std::int64_t m_selectedFiles = 0;  // of the selected copies' clusters
    std::shared_ptr<const DedupKit::Breakdown> m_breakdown;
    /// The report's files are still cached for a share that was to follow.
    bool m_pagesHeld = false;
    /// Paths of the report no longer offered: folded, or refused by a share since the scan.
    std::shared_ptr<const std::set<std::string>> m_folded = std::make_shared<const std::set<std::string>>();
    /// Refusals that last, over scans: such a pair is not offered again until it changes.
    std::shared_ptr<const RefusedPairs> m_refused = std::make_shared<const RefusedPairs>();
    std::shared_ptr<DedupKit::DedupCancellation> m_cancellation;
    std::int64_t m_token = 0;
    std::int64_t m_runsGeneration = 0;
    bool m_rootCannotShare = false;
    std::shared_ptr<ProgressSlot> m_progress = std::make_shared<ProgressSlot>();
    QTimer m_progressTimer;
    int m_watchers = 0;
    GuiGatePtr m_gate;
};

}  // namespace ZelkorPro
