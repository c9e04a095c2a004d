#pragma once

#include "DuplicateFoldModel.hpp"

#include <DedupKit/AutoRun.hpp>

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace ZelkorPro {

class GuiGate;

class Defaults;

/// What the scheduler reaches outside itself; tests replace each piece.
struct AutoShareSeams {
    /// Reads idle time and power state; called on `executor`.
    std::function<DedupKit::AutoRun::Conditions()> conditions;
    BaseKit::Executor* executor = nullptr;
    std::function<std::chrono::system_clock::time_point()> now;
    /// Runs `task` on the GUI thread after `delay` (monotonic).
    std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
    std::function<std::filesystem::path()> home;
    /// Folders the user never wants touched: an automatic scan does not enter them, and
    /// the list is asked again, as it stands then, right before the share.
    std::function<std::vector<std::string>()> excludes;
    /// Raise and (3 s later) lower the storage watcher's suppression around a fold.
    std::function<void()> beginSuppression;
    std::function<void(std::vector<std::string> changed)> endSuppression;
    /// Shows the outcome of a run that folded files (when the user allows notifications).
    std::function<void(const DedupKit::ReclaimSummary&)> notify;

    static AutoShareSeams standard();
};

/// Runs duplicate sharing by itself: daily or weekly, while the user is idle and the
/// machine on power, it scans the home folder with the shared model, folds every copy
/// that scan found and tells the user. Once started it checks at once and then 900 s
/// after each check ends; it also checks at once when the schedule changes. A run folds
/// only what its own scan found: a scan that fails or is cancelled ends the run without
/// a fold, and the last run is stamped once the fold has ended. GUI thread only.
class DuplicateAutoShare : public QObject {
    Q_OBJECT

public:
    static constexpr const char* frequencyKey = "pro.dedup.frequency";
    static constexpr const char* lastRunKey = "pro.dedup.lastRun";
    static constexpr std::chrono::seconds checkInterval{900};

    /// The process-wide scheduler over the standard defaults and the shared model.
    static DuplicateAutoShare& shared();

    DuplicateAutoShare(Defaults& defaults, DuplicateFoldModel& model, AutoShareSeams seams, QObject* parent = nullptr);
    ~DuplicateAutoShare() override;

    /// Starts the periodic check once; the first check runs at once.
    void start();
    bool started() const { return m_started; }

    DedupKit::AutoRun::Frequency frequency() const { return m_frequency; }
    /// Stores the schedule; a changed value starts a check at once.
    void setFrequency(DedupKit::AutoRun::Frequency frequency);
    const std::optional<std::chrono::system_clock::time_point>& lastRun() const { return m_lastRun; }
    bool isRunning() const { return m_isRunning; }

    /// One check and, when due, one run; `done` runs on the GUI thread when the check has
    /// ended (at once when it returns early).
    void tick(std::function<void()> done = {});

    /// "重复文件已自动共享" and its body for a run that folded `files` files freeing `bytes`;
    /// `recordNotUpdated`: the run's record could not be finished, so it cannot be undone yet;
    /// `estimated`: `bytes` is an estimate, said as "约 …".
    static QString notificationTitle();
    static QString notificationBody(std::int64_t files, std::int64_t bytes, bool recordNotUpdated = false,
                                    bool estimated = false);
    /// "pro.dedup." followed by a new random UUID: each run's notification its own.
    static QString notificationIdentifier();

signals:
    void frequencyChanged();
    void lastRunChanged();
    void isRunningChanged();

private:
    void loopStep();
    void setLastRun(std::optional<std::chrono::system_clock::time_point> when);
    void setRunning(bool running);
    void run(std::function<void()> done);

    Defaults& m_defaults;
    DuplicateFoldModel& m_model;
    AutoShareSeams m_seams;
    bool m_started = false;
    DedupKit::AutoRun::Frequency m_frequency = DedupKit::AutoRun::Frequency::off;
    std::optional<std::chrono::system_clock::time_point> m_lastRun;
    bool m_isRunning = false;
    /// Closed first thing in the destructor: a condition read on a worker, a timer or
    /// the model's answer that comes later finds it closed and leaves this alone.
    std::shared_ptr<GuiGate> m_gate;
};

}  // namespace ZelkorPro
