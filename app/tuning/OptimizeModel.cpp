/*
 * Plans maintenance tasks against the current risks and takes a run from button press to results.
 * start() probes, collects options and previews Trash moves on the shared pool; the GUI thread
 * then launches at once or parks the prepared run until confirmTrash() or cancelTrash(). Each
 * probe takes a serial, so only the newest one is published. runnerChanged() combines the
 * preparing, confirming and executing phases into the single running flag.
 */
#include "OptimizeModel.hpp"

#include <QCoreApplication>

#include "BaseKit/Executor.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "GuiGate.hpp"
#include "OptimizeKit/OptimizeDecision.hpp"
#include "OptimizeKit/OptimizePlanner.hpp"
#include "OptimizeKit/OptimizeTasks.hpp"
#include "RunTimeText.hpp"

namespace ZelkorPro {
namespace {

using OptimizeKit::OptimizeDecision;

// Texts are looked up under this context rather than the class name; it has to match the one in
// the translation files.
constexpr const char* kContext = "OptimizeView";

QString tr(const char* text) {
    return QCoreApplication::translate(kContext, text);
}
// Runs posted work on the GUI thread. Process-wide, so it outlives every runner; work
// posted after the application object is gone is dropped.
// A maintenance run waits on commands (and the daemon) for minutes: it gets a thread of
// its own rather than holding the shared pool; runs are one at a time anyway. Never
// joined, like the shared pool: quitting does not wait for a run the screen has left.
BaseKit::WorkerPool& maintenanceThread() {
    static auto* pool = new BaseKit::WorkerPool(1, "zp-maintenance");
    return *pool;
}

QString stateText(const OptimizeDecision& decision) {
    switch (decision.kind) {
        case OptimizeDecision::Kind::run:
            return tr("就绪");
        case OptimizeDecision::Kind::needsHelper:
            return tr("需特权助手");
        case OptimizeDecision::Kind::unavailable:
            return tr("不可用");
        case OptimizeDecision::Kind::skipped:
            // A skipped decision that names no risk has no state text to show.
            if (!decision.risk) return {};
            return RunTimeText::fixed(decision.riskUnknown ? OptimizeKit::unknownStateName(*decision.risk)
                                                           : OptimizeKit::displayName(*decision.risk));
    }
    return {};
}

}  // namespace

// The environment and options of one run, kept together so that what executes is based on the same
// probe as the Trash preview.
struct OptimizeModel::Prepared {
    OptimizeKit::RiskEnvironment env;
    OptimizeKit::ExecutionOptions options;
};

OptimizeModel::Sources OptimizeModel::liveSources() {
    Sources sources;
    // The probe and the options are stored as functions and called afresh on a worker, while the
    // task list is taken once here.
    sources.probe = [] { return OptimizeKit::RiskEnvironment::probe(); };
    sources.tasks = OptimizeKit::OptimizeTasks::all();
    sources.options = [] { return OptimizeKit::ExecutionOptions::standard(); };
    return sources;
}

OptimizeModel::OptimizeModel(QObject* parent) : OptimizeModel(liveSources(), parent) {}

// The runner holds a reference to the executor, which is built from the gate. Members are
// initialised in declaration order and destroyed in reverse, so gate, executor and runner must
// stay declared in that order.
OptimizeModel::OptimizeModel(Sources sources, QObject* parent)
    : QObject(parent),
      m_sources(std::move(sources)),
      m_gate(GuiGate::make(this)),
      m_gui(std::make_unique<GuiGateExecutor>(m_gate)),
      m_runner(std::make_unique<OptimizeKit::OptimizeRunner>(maintenanceThread(), *m_gui)) {
    m_runner->setChangeHandler([this] { runnerChanged(); });
}

// Probes still in flight share ownership of the gate, so it can outlive the model and has to be
// closed here.
OptimizeModel::~OptimizeModel() { m_gate->close(); }

QVariantMap OptimizeModel::decisionLook(const OptimizeDecision& decision) {
    QString icon;
    QString tone;
    switch (decision.kind) {
        case OptimizeDecision::Kind::run:
            icon = QStringLiteral("play_circle_outline");
            tone = QStringLiteral("pink");
            break;
        case OptimizeDecision::Kind::needsHelper:
            icon = QStringLiteral("lock");
            tone = QStringLiteral("secondary");
            break;
        case OptimizeDecision::Kind::skipped:
            icon = QStringLiteral("warning_amber");
            tone = QStringLiteral("red");
            break;
        case OptimizeDecision::Kind::unavailable:
            icon = QStringLiteral("block");
            tone = QStringLiteral("secondary");
            break;
    }
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("tone"), tone},
            {QStringLiteral("stateText"), stateText(decision)}};
}

QVariantList OptimizeModel::guards() const {
    QVariantList lines;
    for (const auto risk : m_env.active) {
        lines.append(QVariantMap{{QStringLiteral("text"), RunTimeText::fixed(OptimizeKit::displayName(risk))},
                                 {QStringLiteral("unknown"), false}});
    }
    for (const auto risk : m_env.unknown) {
        // A risk found in both sets is listed once, as active.
        if (m_env.active.count(risk) != 0) continue;
        lines.append(
            QVariantMap{{QStringLiteral("text"), RunTimeText::fixed(OptimizeKit::unknownStateName(risk))},
                        {QStringLiteral("unknown"), true}});
    }
    return lines;
}

QVariantList OptimizeModel::taskRows() const {
    QVariantList rows;
    for (const auto& task : m_sources.tasks) {
        // Decided anew on each read, so the rows follow m_env without a cache; before the first
        // probe that is a default environment, hence the replaced state text below.
        const auto decision = OptimizeKit::OptimizePlanner::decide(task, m_env);
        QVariantMap row = decisionLook(decision);
        // Ready or held back is the environment's to say, and it has not said yet.
        if (!m_environmentKnown && (decision.kind == OptimizeDecision::Kind::run ||
                                    decision.kind == OptimizeDecision::Kind::skipped))
            row.insert(QStringLiteral("stateText"), tr("正在检查"));
        row.insert(QStringLiteral("id"), QString::fromStdString(task.id));
        row.insert(QStringLiteral("title"), RunTimeText::fixed(task.title));
        row.insert(QStringLiteral("detail"), RunTimeText::fixed(task.detail));
        row.insert(QStringLiteral("reason"), RunTimeText::shown(decision.reason));
        rows.append(row);
    }
    return rows;
}

QVariantList OptimizeModel::resultRows() const {
    QVariantList rows;
    // A result's own note takes precedence; the decision's reason fills in when there is none.
    for (const auto& result : m_runner->results()) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(result.task.id)},
            {QStringLiteral("title"), RunTimeText::fixed(result.task.title)},
            {QStringLiteral("succeeded"), result.succeeded},
            {QStringLiteral("stateText"), stateText(result.decision)},
            {QStringLiteral("note"), RunTimeText::shown(result.note.value_or(result.decision.reason))},
        });
    }
    return rows;
}

QVariantList OptimizeModel::trashItems() const {
    QVariantList items;
    for (const auto& item : m_trashItems) {
        QStringList paths;
        for (const auto& path : item.paths) paths.append(QString::fromStdString(path.string()));
        items.append(QVariantMap{{QStringLiteral("title"), RunTimeText::fixed(item.taskTitle)},
                                 {QStringLiteral("paths"), paths}});
    }
    return items;
}

void OptimizeModel::setEnvironment(const OptimizeKit::RiskEnvironment& env) {
    // The first probe must be announced even when it equals the default environment, because
    // environmentKnown changes with it.
    if (env == m_env && m_environmentKnown) return;
    m_env = env;
    m_environmentKnown = true;
    emit environmentChanged();
}

void OptimizeModel::setRunning(bool running) {
    if (running == m_running) return;
    m_running = running;
    emit runningChanged();
}

void OptimizeModel::setConfirmation(bool pending, std::vector<OptimizeKit::TrashPreviewItem> items) {
    // Items and flag are both stored before the signal, since the two properties share it.
    m_trashItems = std::move(items);
    m_confirmationPending = pending;
    emit confirmationChanged();
}

void OptimizeModel::refresh() {
    // If this takes serial 4 and a start() then takes 5, the reply to 4 is dropped whichever
    // arrives first.
    const auto serial = ++m_probeSerial;
    BaseKit::WorkerPool::shared().post([gate = m_gate, serial, probe = m_sources.probe] {
        auto env = probe();
        gate->post([serial, env = std::move(env)](OptimizeModel& self) {
            // A later probe (another refresh, or the one before a run) wins.
            if (serial == self.m_probeSerial) self.setEnvironment(env);
        });
    });
}

void OptimizeModel::start() {
    if (m_running) return;
    // Stays true through an open confirmation until launch() or cancelTrash(), so running holds
    // although the runner has not begun.
    m_preparing = true;
    setRunning(true);
    const auto serial = ++m_probeSerial;
    BaseKit::WorkerPool::shared().post(
        [gate = m_gate, serial, probe = m_sources.probe, optionsOf = m_sources.options,
         tasks = m_sources.tasks] {
            // Shared so that the preview can read the environment here before the GUI thread takes
            // the contents over.
            auto prepared = std::make_shared<Prepared>(Prepared{probe(), optionsOf()});
            auto preview = OptimizeKit::previewTrash(tasks, prepared->env, prepared->options.home);
            gate->post([serial, prepared, preview = std::move(preview)](OptimizeModel& self) mutable {
                // A newer probe only stops this one from being published; the run goes ahead with
                // the environment it was prepared with.
                if (serial == self.m_probeSerial) self.setEnvironment(prepared->env);
                if (preview.empty()) {
                    self.launch(std::move(prepared->env), std::move(prepared->options));
                    return;
                }
                // Stored before the confirmation is announced, because confirmTrash() does nothing
                // without it.
                self.m_prepared = std::make_unique<Prepared>(std::move(*prepared));
                self.setConfirmation(true, std::move(preview));
            });
        });
}

void OptimizeModel::confirmTrash() {
    if (!m_confirmationPending || !m_prepared) return;
    // Taken out of the member, so a second confirmation finds nothing to launch.
    auto prepared = std::move(m_prepared);
    // Must read the items before setConfirmation() below clears them.
    for (const auto& item : m_trashItems) {
        auto& approved = prepared->options.approvedTrash[item.taskId];
        // Each path is approved together with the identity at the same position, up to the shorter
        // list: three paths with two identities approve two.
        for (std::size_t i = 0; i < item.paths.size() && i < item.identities.size(); ++i)
            approved.emplace(item.paths[i], item.identities[i]);
    }
    setConfirmation(false, {});
    launch(std::move(prepared->env), std::move(prepared->options));
}

void OptimizeModel::cancelTrash() {
    if (!m_confirmationPending) return;
    m_prepared.reset();
    setConfirmation(false, {});
    // No run was launched, so no runner change will follow to lower the flag; it is recomputed
    // here.
    m_preparing = false;
    setRunning(m_runner->isRunning());
}

void OptimizeModel::launch(OptimizeKit::RiskEnvironment env, OptimizeKit::ExecutionOptions options) {
    // Cleared before the run starts: left true, it would keep running true in runnerChanged()
    // after the runner has finished.
    m_preparing = false;
    m_runner->run(m_sources.tasks, std::move(env), std::move(options));
}

void OptimizeModel::runnerChanged() {
    setRunning(m_preparing || m_confirmationPending || m_runner->isRunning());
    // Changes during a run update only the running flag; the result rows are announced once the
    // runner is no longer running.
    if (!m_runner->isRunning()) emit resultsChanged();
}

}  // namespace ZelkorPro
