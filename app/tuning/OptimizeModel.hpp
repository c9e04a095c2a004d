#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "OptimizeKit/OptimizeRunner.hpp"
#include "OptimizeKit/RiskEnvironment.hpp"
#include "OptimizeKit/TaskExecution.hpp"

namespace ZelkorPro {

class GuiGate;
class GuiGateExecutor;

/// The maintenance screen's model: the risks that hold now, the catalogue with the
/// planner's decision for each task, the last run's results and the Trash
/// confirmation asked before a run. Probes run on the shared worker pool and the run's
/// tasks on a maintenance thread of their own; everything is published on the GUI
/// thread. A run goes on to its end when the screen is left, but its results then go
/// nowhere. GUI thread only.
class OptimizeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int taskCount READ taskCount CONSTANT)
    /// True from the press of the run button until the results are in, including the
    /// probe before the run and an open Trash confirmation.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    /// False until the first probe of the environment has come back: until then nothing
    /// is said of the guards, nor of a task being ready.
    Q_PROPERTY(bool environmentKnown READ environmentKnown NOTIFY environmentChanged)
    /// The guard lines: {text, unknown} per active risk, then per risk that could not be checked.
    Q_PROPERTY(QVariantList guards READ guards NOTIFY environmentChanged)
    /// One row per catalogue task: {id, title, detail, icon, tone, stateText, reason}.
    Q_PROPERTY(QVariantList taskRows READ taskRows NOTIFY environmentChanged)
    /// One row per result of the last run: {id, title, succeeded, stateText, note}.
    Q_PROPERTY(QVariantList resultRows READ resultRows NOTIFY resultsChanged)
    /// While a confirmation is pending: {title, paths} per task that would move files to the Trash.
    Q_PROPERTY(QVariantList trashItems READ trashItems NOTIFY confirmationChanged)
    Q_PROPERTY(bool confirmationPending READ confirmationPending NOTIFY confirmationChanged)

  public:
    /// What the model probes, which tasks it plans and runs, and how. Tests replace it.
    struct Sources {
        std::function<OptimizeKit::RiskEnvironment()> probe;
        std::vector<OptimizeKit::OptimizeTask> tasks;
        /// Called on a worker thread before each run.
        std::function<OptimizeKit::ExecutionOptions()> options;
    };

    /// The live sources: RiskEnvironment::probe(), OptimizeTasks::all(), the home folder
    /// from the password database. Root tasks are only reported as needing the helper:
    /// the maintenance run never sends anything to the daemon.
    static Sources liveSources();

    explicit OptimizeModel(QObject* parent = nullptr);
    OptimizeModel(Sources sources, QObject* parent = nullptr);
    ~OptimizeModel() override;

    int taskCount() const { return static_cast<int>(m_sources.tasks.size()); }
    bool running() const { return m_running; }
    QVariantList guards() const;
    QVariantList taskRows() const;
    QVariantList resultRows() const;
    QVariantList trashItems() const;
    bool confirmationPending() const { return m_confirmationPending; }
    const OptimizeKit::RiskEnvironment& environment() const { return m_env; }
    bool environmentKnown() const { return m_environmentKnown; }

    /// Probes the risks again; the screen calls it each time it is shown.
    Q_INVOKABLE void refresh();
    /// Probes, then runs the whole catalogue under the fresh risks. When tasks would
    /// move files to the Trash, asks first (confirmationPending) and waits for
    /// confirmTrash() or cancelTrash(). Ignored while running.
    Q_INVOKABLE void start();
    /// Runs, moving exactly the listed items to the Trash.
    Q_INVOKABLE void confirmTrash();
    /// Drops the pending run; nothing is executed.
    Q_INVOKABLE void cancelTrash();

    /// How a decision looks in a task row: {icon (Material Icons ligature),
    /// tone ("pink", "red" or "secondary"), stateText}.
    static QVariantMap decisionLook(const OptimizeKit::OptimizeDecision& decision);

  signals:
    void runningChanged();
    void environmentChanged();
    void resultsChanged();
    void confirmationChanged();

  private:
    struct Prepared;
    void setEnvironment(const OptimizeKit::RiskEnvironment& env);
    void setRunning(bool running);
    void setConfirmation(bool pending, std::vector<OptimizeKit::TrashPreviewItem> items);
    void launch(OptimizeKit::RiskEnvironment env, OptimizeKit::ExecutionOptions options);
    void runnerChanged();

    Sources m_sources;
    OptimizeKit::RiskEnvironment m_env;
    bool m_environmentKnown = false;
    std::shared_ptr<GuiGate> m_gate;
    std::unique_ptr<GuiGateExecutor> m_gui;
    std::unique_ptr<OptimizeKit::OptimizeRunner> m_runner;
    bool m_running = false;
    bool m_preparing = false;
    bool m_confirmationPending = false;
    std::vector<OptimizeKit::TrashPreviewItem> m_trashItems;
    std::unique_ptr<Prepared> m_prepared;
    std::uint64_t m_probeSerial = 0;
};

}  // namespace ZelkorPro
